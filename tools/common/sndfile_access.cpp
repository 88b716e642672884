/*
 * Loads libsndfile at run time through dlopen and uses it to count a file's channels or to turn
 * the file into a mono WAVE file. Both jobs go through Bound(), which looks the library up once
 * and then hands back the same function pointers, and both hold the input in an OpenSound that
 * closes itself. The downmix decodes a block of frames, averages each frame and passes the result
 * to a WaveWriter until no more frames come. FindLoadedSndFile() stands apart: it reports on a
 * copy already in the process.
 */
#include "common/sndfile_access.h"

#include <dlfcn.h>
#include <link.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/quiet_stderr.h"
#include "common/wave_file.h"

namespace ostrel::tools {
namespace {

// The 1 in the soname is the ABI version that SoundInfo and the function types below rely on, so
// the three have to change together.
constexpr const char* SndFileSoname = "libsndfile.so.1";
constexpr int ReadMode = 0x10;  // SFM_READ
constexpr std::int64_t FramesPerRead = 4096;

// libsndfile's SF_INFO, whose layout is part of its stable ABI.
struct SoundInfo {
    std::int64_t frames;
    int samplerate;
    int channels;
    int format;
    int sections;
    int seekable;
};

using OpenFunction = void* (*)(const char*, int, SoundInfo*);
using CloseFunction = int (*)(void*);
using ReadFloatFunction = std::int64_t (*)(void*, float*, std::int64_t);
using ErrorFunction = const char* (*)(void*);
using VersionFunction = const char* (*)();

// `module` is set only when all four functions were found, so callers test that one field.
struct Binding {
    bool tried = false;
    void* module = nullptr;
    OpenFunction open = nullptr;
    CloseFunction close = nullptr;
    ReadFloatFunction readFloat = nullptr;
    ErrorFunction error = nullptr;
};

template <typename Function>
bool Resolve(void* module, const char* name, Function& function) {
    // POSIX guarantees that a function's address survives dlsym's void*.
    function = reinterpret_cast<Function>(dlsym(module, name));
    return function != nullptr;
}

// Loaded on the tool's main thread, before any use, and kept for the
// process's life: no lock needed.
Binding& Bound() {
    static Binding binding;
    if (binding.tried) return binding;
    // Set before the attempt, so that a missing library is looked for once and later calls return
    // the empty binding at once.
    binding.tried = true;
    void* module = dlopen(SndFileSoname, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return binding;
    Binding found;
    if (Resolve(module, "sf_open", found.open) && Resolve(module, "sf_close", found.close) &&
        Resolve(module, "sf_readf_float", found.readFloat) &&
        Resolve(module, "sf_strerror", found.error)) {
        // The assignment below replaces the whole struct, `tried` included; without this line the
        // next call would load the library again. Filling `found` first keeps a half-resolved set
        // out of the shared binding.
        found.tried = true;
        found.module = module;
        binding = found;
    } else {
        dlclose(module);
    }
    return binding;
}

// An open sound file, closed when it goes.
class OpenSound {
public:
    OpenSound(const Binding& binding, const std::string& path) : binding_(binding) {
        const QuietStderr quiet;
        handle_ = binding.open(path.c_str(), ReadMode, &info_);
    }
    ~OpenSound() {
        if (handle_ != nullptr) binding_.close(handle_);
    }
    OpenSound(const OpenSound&) = delete;
    OpenSound& operator=(const OpenSound&) = delete;

    // Requiring at least one channel lets the downmix size its buffer and divide by the count
    // without a check of its own.
    bool IsOpen() const { return handle_ != nullptr && info_.channels > 0; }
    const SoundInfo& Info() const { return info_; }
    void* Handle() const { return handle_; }

private:
    const Binding& binding_;
    SoundInfo info_{};
    void* handle_ = nullptr;
};

}  // namespace

std::optional<LoadedSndFile> FindLoadedSndFile() {
    // RTLD_NOLOAD gives a handle only when the library is already resident, but that handle still
    // adds a reference, which dlclose() below gives back. Path and version are copied into strings
    // before then.
    void* module = dlopen(SndFileSoname, RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr) return std::nullopt;
    LoadedSndFile loaded;
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) {
        loaded.path = map->l_name;
    }
    VersionFunction version = nullptr;
    if (Resolve(module, "sf_version_string", version)) {
        if (const char* text = version()) loaded.version = text;
    }
    dlclose(module);
    return loaded;
}

bool SndFileAccess::Available() { return Bound().module != nullptr; }

int SndFileAccess::Channels(const std::string& path) {
    const Binding& binding = Bound();
    if (binding.module == nullptr) return 0;
    const OpenSound sound(binding, path);
    return sound.IsOpen() ? sound.Info().channels : 0;
}

bool SndFileAccess::WriteMonoDownmix(const std::string& input, const std::string& output,
                                     const std::function<bool()>& cancelled, std::string& error) {
    const Binding& binding = Bound();
    if (binding.module == nullptr) {
        error = "libsndfile is not installed";
        return false;
    }
    // Opened before the output, so an input that cannot be read leaves no new file behind.
    const OpenSound sound(binding, input);
    if (!sound.IsOpen()) {
        error = std::string("libsndfile cannot read it (") + binding.error(sound.Handle()) + ")";
        return false;
    }
    const int channels = sound.Info().channels;
    WaveWriter writer;
    if (!writer.Open(output, 1, sound.Info().samplerate)) {
        error = output + ": " + std::strerror(errno);
        return false;
    }
    // libsndfile counts frames here, not samples: 4096 stereo frames need room for 8192 floats.
    std::vector<float> frames(static_cast<std::size_t>(FramesPerRead * channels));
    std::vector<float> mono(static_cast<std::size_t>(FramesPerRead));
    for (;;) {
        // Asked once a block, which is about 93 ms of sound at 44100 Hz. Returning here leaves the
        // partial output on disk, because the writer's destructor only closes it.
        if (cancelled()) {
            error.clear();
            return false;
        }
        std::int64_t got = 0;
        {
            const QuietStderr quiet;
            got = binding.readFloat(sound.Handle(), frames.data(), FramesPerRead);
        }
        if (got <= 0) break;
        // Samples are interleaved: stereo frame 3 sits at indexes 6 and 7, and values of 0.5 and
        // 0.25 there become 0.375.
        for (std::int64_t i = 0; i < got; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += frames[static_cast<std::size_t>(i * channels + c)];
            // The mean, not the sum: channels that carry the same sound stay
            // at its level and nothing clips.
            mono[static_cast<std::size_t>(i)] = sum / static_cast<float>(channels);
        }
        if (!writer.Write(mono.data(), static_cast<std::size_t>(got))) {
            error = output + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!writer.Close()) {
        error = output + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace ostrel::tools
