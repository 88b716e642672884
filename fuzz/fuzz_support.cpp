#include "fuzz_support.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <fcntl.h>
#include <sanitizer/allocator_interface.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "decoders/decoder_choice.h"
#include "decoders/sndfile/sndfile_library.h"
#include "runtime/staging_buffer.h"

// LeakSanitizer reads this hook. Each entry is a leak inside a library that
// no caller can release, found by these fuzzers and reported; without the
// entries every run would stop at the first of them. The patterns name the
// library where its own frames have no symbols (the sanitizer's fast
// unwinder stops at them); our own leaks still show, since everything a
// library allocates for a caller (the FILE of a stream, a decoder) has our
// frames on its stack.
//  - libvorbisfile, libvorbis: when a later link of a chained file fails,
//    _bisect_forward_serialno returns without freeing that link's list of
//    serial numbers (8 bytes), nor, once its headers have been read, its
//    vorbis_info and comments (kilobytes); ov_open has cleared the rest.
//    libsndfile 1.2.0 leaves the codec setup of an Ogg Vorbis stream it
//    refuses as malformed (5784 bytes, from vorbis_info_init).
//    The decoders remember such refusals (decoders/refused_files.h), so a
//    file retried costs nothing more; every new input still loses it once.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbisfile.so\n"
           "leak:libvorbis.so\n";
}

namespace ostrel::fuzz {

namespace {

// --- heap watch --------------------------------------------------------------
// The sanitizer's allocator calls these on every allocation and release in
// the process, so the peak of what is held can be followed for one input.
// libFuzzer's -malloc_limit_mb sees single allocations only; a decoder that
// takes 2 GB in a thousand pieces is caught here.

std::atomic<long long> heldBytes{0};
std::atomic<long long> peakBytes{0};

void OnAllocate(const volatile void*, std::size_t size) {
    const long long held = heldBytes.fetch_add(static_cast<long long>(size),
                                               std::memory_order_relaxed) +
                           static_cast<long long>(size);
    long long peak = peakBytes.load(std::memory_order_relaxed);
    while (held > peak && !peakBytes.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

void OnRelease(const volatile void* pointer) {
    if (pointer == nullptr) return;
    // The hook runs before the block is released, so its size is still known.
    const auto size =
        static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer)));
    heldBytes.fetch_sub(size, std::memory_order_relaxed);
}

// --- the process ---------------------------------------------------------------

// OpenAL Soft on its null backend with a current context, ten buffers and a
// source, for the whole process; released when the process exits.
class ProcessAl {
public:
    ProcessAl() {
        // OpenAL Soft reads these when the first device opens: no
        // configuration file of the machine's, and the backend that renders
        // nowhere.
        setenv("ALSOFT_CONF", "/dev/null", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        device_ = alcOpenDevice(nullptr);
        if (device_ == nullptr) Broken("OpenAL Soft's null backend does not open");
        context_ = alcCreateContext(device_, nullptr);
        if (context_ == nullptr || alcMakeContextCurrent(context_) != ALC_TRUE) {
            Broken("no OpenAL context on the null backend");
        }
        alGenBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
        alGenSources(1, &source_);
        if (alGetError() != AL_NO_ERROR) Broken("no OpenAL buffers or source");
    }
    ~ProcessAl() {
        alDeleteSources(1, &source_);
        alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }
    ProcessAl(const ProcessAl&) = delete;
    ProcessAl& operator=(const ProcessAl&) = delete;

    const std::array<ALuint, 10>& Buffers() const { return buffers_; }
    ALuint Source() const { return source_; }

private:
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    std::array<ALuint, 10> buffers_{};
    ALuint source_ = 0;
};

const ProcessAl& Al() {
    static const ProcessAl al;
    return al;
}

// A private folder for the inputs, in OSTREL_FUZZ_INPUTS when that is set
// (run_fuzzers.sh points it at a folder it removes afterwards, since a
// process that crashes leaves its folder behind), else on /dev/shm (memory
// on every Linux system), else in TMPDIR; removed when the process exits.
class InputFolder {
public:
    InputFolder() {
        std::string base = "/dev/shm";
        const char* given = std::getenv("OSTREL_FUZZ_INPUTS");
        const char* tmp = std::getenv("TMPDIR");
        if (given != nullptr && given[0] != '\0') {
            base = given;
        } else if (access(base.c_str(), W_OK) != 0) {
            base = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
        }
        path_ = base + "/ostrel-fuzz-XXXXXX";
        if (mkdtemp(path_.data()) == nullptr)
            Broken("cannot make a folder for the inputs in " + base);
    }
    ~InputFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    InputFolder(const InputFolder&) = delete;
    InputFolder& operator=(const InputFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

const InputFolder& Inputs() {
    static const InputFolder folder;
    return folder;
}

long OpenLimitMs() {
    const char* text = std::getenv("OSTREL_FUZZ_OPEN_LIMIT_MS");
    return text != nullptr ? std::strtol(text, nullptr, 10) : 0;
}

// Bytes per frame of the OpenAL formats a decoder may hand out; 0 for any
// other number.
int FrameBytes(int format) {
    switch (format) {
    case AL_FORMAT_MONO8: return 1;
    case AL_FORMAT_MONO16: return 2;
    case AL_FORMAT_STEREO8: return 2;
    case AL_FORMAT_STEREO16: return 4;
    case AL_FORMAT_MONO_FLOAT32: return 4;
    case AL_FORMAT_STEREO_FLOAT32: return 8;
    case AL_FORMAT_QUAD8: return 4;
    case AL_FORMAT_QUAD16: return 8;
    case AL_FORMAT_QUAD32: return 16;
    case AL_FORMAT_51CHN8: return 6;
    case AL_FORMAT_51CHN16: return 12;
    case AL_FORMAT_51CHN32: return 24;
    case AL_FORMAT_61CHN8: return 7;
    case AL_FORMAT_61CHN16: return 14;
    case AL_FORMAT_61CHN32: return 28;
    case AL_FORMAT_71CHN8: return 8;
    case AL_FORMAT_71CHN16: return 16;
    case AL_FORMAT_71CHN32: return 32;
    default: return 0;
    }
}

void CheckTimes(StreamDecoder& decoder) {
    const float duration = decoder.GetDuration();
    const float elapsed = decoder.GetElapsed();
    if (!std::isfinite(duration) || duration < 0.0f)
        Broken("GetDuration gave " + std::to_string(duration));
    if (!std::isfinite(elapsed) || elapsed < 0.0f)
        Broken("GetElapsed gave " + std::to_string(elapsed));
}

// Hands a block to OpenAL as the engine's FillBufferSet does, and queues it
// when asked; a full queue is emptied as a stopped source's is.
class BufferSink {
public:
    explicit BufferSink(bool queue) : queue_(queue) {}
    ~BufferSink() {
        if (queued_ > 0) alSourcei(Al().Source(), AL_BUFFER, 0);
        alGetError();
    }

    void Accept(StreamDecoder& decoder, const PcmBlock& block) {
        const int format = decoder.GetFormat();
        const int frequency = decoder.GetFrequency();
        const int frameBytes = FrameBytes(format);
        if (frameBytes == 0) Broken("a block came with format " + std::to_string(format));
        if (block.size() % static_cast<std::size_t>(frameBytes) != 0) {
            Broken("a block of " + std::to_string(block.size()) + " bytes is no whole number of " +
                   std::to_string(frameBytes) + "-byte frames");
        }
        if (frequency <= 0 || frequency > static_cast<int>(MaxSampleRate)) {
            Broken("a block came at " + std::to_string(frequency) + " Hz");
        }
        const ALuint buffer = Al().Buffers()[next_];
        next_ = (next_ + 1) % Al().Buffers().size();
        if (queued_ == Al().Buffers().size()) {
            alSourcei(Al().Source(), AL_BUFFER, 0);
            queued_ = 0;
        }
        alGetError();
        alBufferData(buffer, format, block.data(), static_cast<ALsizei>(block.size()), frequency);
        const ALenum error = alGetError();
        // The engine ends the data at a block OpenAL refuses: a Play that
        // answered true would then be silence.
        if (error != AL_NO_ERROR) {
            Broken("OpenAL refused a block (error " + std::to_string(error) + ", format " +
                   std::to_string(format) + ", " + std::to_string(block.size()) + " bytes, " +
                   std::to_string(frequency) + " Hz)");
        }
        if (queue_) {
            alSourceQueueBuffers(Al().Source(), 1, &buffer);
            alGetError();
            ++queued_;
        }
    }

private:
    bool queue_;
    std::size_t next_ = 0;
    std::size_t queued_ = 0;
};

}  // namespace

HeapWatch::HeapWatch() : start_(heldBytes.load(std::memory_order_relaxed)) {
    peakBytes.store(start_, std::memory_order_relaxed);
}

void HeapWatch::Check(const char* during) const {
    const long long growth = peakBytes.load(std::memory_order_relaxed) - start_;
    if (growth > static_cast<long long>(HeapGrowthLimit)) {
        Broken(std::string("the heap grew by ") + std::to_string(growth >> 20) + " MB during " +
               during);
    }
}

void CheckOpenTime(std::chrono::steady_clock::time_point start) {
    // The slowest open of the process, printed at exit when asked for
    // (OSTREL_FUZZ_REPORT_OPEN): the figure a measuring run over a corpus
    // wants.
    struct Slowest {
        long ms = -1;
        ~Slowest() {
            if (ms >= 0 && std::getenv("OSTREL_FUZZ_REPORT_OPEN") != nullptr) {
                std::fprintf(stderr, "ostrel fuzz: slowest open %ld ms\n", ms);
            }
        }
    };
    static Slowest slowest;
    static const long limitMs = OpenLimitMs();
    const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
    if (ms > slowest.ms) slowest.ms = ms;
    if (limitMs > 0 && ms > limitMs) Broken("Open took " + std::to_string(ms) + " ms");
}

void Broken(const std::string& what) {
    std::fprintf(stderr, "==%d== ostrel fuzz: %s\n", static_cast<int>(getpid()), what.c_str());
    std::fflush(stderr);
    std::abort();
}

void PrepareProcess() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;

    __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnRelease);
    Al();
    PrepareSmallObjectAllocator();
    // As the host's start-up does; a machine without libsndfile fuzzes the
    // rest all the same.
    LoadSndFileLibrary();
    Inputs();
}

const std::string& WriteInput(const std::uint8_t* data, std::size_t size,
                              const std::string& extension) {
    static std::string path;
    path = Inputs().Path() + "/input" + (extension.empty() ? "" : "." + extension);
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) Broken("cannot write " + path);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t got = ::write(descriptor, data + written, size - written);
        if (got <= 0) Broken("cannot write " + path);
        written += static_cast<std::size_t>(got);
    }
    ::close(descriptor);
    return path;
}

void DriveDecoder(StreamDecoder& decoder, const std::string& path, const DriveLimits& limits) {
    const HeapWatch heap;
    const auto start = std::chrono::steady_clock::now();
    const bool opened = decoder.Open(path.c_str());
    CheckOpenTime(start);
    heap.Check("Open");
    // After a false Open the decoder is only destroyed.
    if (!opened) return;
    CheckTimes(decoder);

    BufferSink sink(limits.queue);
    int endRewinds = 0;
    for (int n = 0; n < limits.blocks; ++n) {
        if (n == limits.midRewindAt) {
            decoder.Rewind();
            CheckTimes(decoder);
        }
        PcmBlock block = decoder.Read();
        if (block.empty()) {
            // What a looping source does at the end of the data.
            if (endRewinds == limits.endRewinds) break;
            ++endRewinds;
            decoder.Rewind();
            CheckTimes(decoder);
            block = decoder.Read();
            if (block.empty()) break;
        }
        sink.Accept(decoder, block);
        CheckTimes(decoder);
        heap.Check("Read");
    }
}

}  // namespace ostrel::fuzz
