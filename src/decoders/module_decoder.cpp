#include "decoders/module_decoder.h"

#include <dumb.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "decoders/module_check.h"
#include "decoders/module_file.h"
#include "decoders/module_length.h"
#include "decoders/module_library.h"
#include "decoders/module_slides.h"
#include "decoders/s3m_header.h"

namespace ostrel {

namespace {

// Stereo, 16 bits: the format code OpenAL gives AL_FORMAT_STEREO16. Decoders
// see OpenAL only through the numbers they return.
constexpr int FormatStereo16 = 0x1103;
constexpr int Channels = 2;
constexpr int BytesPerFrame = Channels * 2;
// Twice a block: what the renderer was always given room for.
constexpr std::size_t StagingBytes = 40960;
// DUMB measures time in 1/65536 s; a rendered frame advances it by this.
constexpr long DumbUnitsPerSecond = 65536;
constexpr float RenderDelta = static_cast<float>(DumbUnitsPerSecond) / ModuleDecoder::Frequency;
constexpr int BytesPerSample = 2;

struct DumbFileCloser {
    void operator()(DUMBFILE* file) const { dumbfile_close(file); }
};
struct ModuleUnloader {
    void operator()(DUH* duh) const { unload_duh(duh); }
};
using LoadedModule = std::unique_ptr<DUH, ModuleUnloader>;

// DUMB's IT reader unpacks compressed samples through variables shared by
// the whole process, so two modules must not load at once.
std::mutex& LoaderLock() {
    static std::mutex lock;
    return lock;
}

// The one DUMB loader for `format`, reading from memory; without the
// run-through DUMB's other loaders make to learn the length.
LoadedModule Load(ModuleFormat format, const std::vector<unsigned char>& bytes) {
    const std::lock_guard<std::mutex> hold(LoaderLock());
    const std::unique_ptr<DUMBFILE, DumbFileCloser> file(dumbfile_open_memory(
        reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size())));
    if (!file) return nullptr;
    switch (format) {
    case ModuleFormat::It: return LoadedModule(dumb_read_it_quick(file.get()));
    case ModuleFormat::Xm: return LoadedModule(dumb_read_xm_quick(file.get()));
    case ModuleFormat::S3m: return LoadedModule(dumb_read_s3m_quick(file.get()));
    case ModuleFormat::Mod: return LoadedModule(dumb_read_mod_quick(file.get()));
    case ModuleFormat::Duh:
    case ModuleFormat::Unknown: break;
    }
    return nullptr;
}

// A one-channel render as stereo frames, each sample on both sides; empty
// when memory runs out.
PcmBlock SpreadMono(const unsigned char* mono, std::size_t frames) noexcept {
    PcmBlock block;
    try {
        block.resize(frames * BytesPerFrame);
    } catch (...) {
        return {};
    }
    unsigned char* out = block.data();
    for (std::size_t i = 0; i < frames; ++i, mono += BytesPerSample, out += BytesPerFrame) {
        out[0] = out[2] = mono[0];
        out[1] = out[3] = mono[1];
    }
    return block;
}

int KindOf(ModuleFormat format) {
    switch (format) {
    case ModuleFormat::It: return SoundKindIt;
    case ModuleFormat::Xm: return SoundKindXm;
    case ModuleFormat::S3m: return SoundKindS3m;
    default: return SoundKindMod;
    }
}

}  // namespace

void ModuleDecoder::ModuleDeleter::operator()(DUH* duh) const { unload_duh(duh); }

void ModuleDecoder::RendererDeleter::operator()(DUH_SIGRENDERER* renderer) const {
    duh_end_sigrenderer(renderer);
}

ModuleDecoder::ModuleDecoder() : stagingBuffer_(StagingBytes) {}

ModuleDecoder::~ModuleDecoder() { Release(); }

void ModuleDecoder::Release() noexcept {
    watch_.Stop();
    renderer_.reset();
    duh_.reset();
    pitchCopy_.reset();
    watchSlowdown_ = 0;
}

bool ModuleDecoder::Refuse(const char* why) noexcept {
    Release();
    kind_ = SoundKindMod;
    refusal_ = why;
    return false;
}

bool ModuleDecoder::Open(const char* path) noexcept {
    Release();
    kind_ = SoundKindMod;
    refusal_ = nullptr;
    renderChannels_ = Channels;
    if (path == nullptr) return Refuse("no path");
    if (!stagingBuffer_) return Refuse("out of memory");
    // The host's start-up has done this already; a decoder used on its own
    // (a test, a benchmark) needs it too.
    PrepareModuleLibrary();
    ModuleFormat format = ModuleFormat::Unknown;
    try {
        std::vector<unsigned char> bytes;
        if (!ReadModuleFile(path, bytes))
            return Refuse("not a regular file of at most 64 MB that can be read");
        format = DetectModuleFormat(bytes.data(), bytes.size());
        const ModuleCheck check = CheckModule(format, bytes.data(), bytes.size());
        if (!check) return Refuse(check.refusal);

        duh_.reset(Load(format, bytes).release());
        if (!duh_) return Refuse("DUMB refused the module");
        if (check.watchSlowdown > 0) {
            pitchCopy_.reset(Load(format, MakePitchCopy(bytes, check)).release());
            if (!pitchCopy_) return Refuse("DUMB refused the module's pitch copy");
            watchSlowdown_ = check.watchSlowdown;
        }

        // Scream Tracker plays an S3M whose stereo bit is clear in mono, but
        // DUMB's loader ignores the bit and pans each channel left or right as
        // its settings say. Asked for one channel, DUMB mixes each voice at its
        // full volume; a stereo render gives it (2 - p) times that on the left
        // and p times on the right, p running from 0 (left) to 2 (right). So
        // the one channel is (L + R) / 2, the mix centred, which Read puts on
        // both sides. Only a surround voice differs: a stereo render puts it on
        // the right inverted, so it cancels out of L + R, but in mono it is
        // heard, as a mono player would play it.
        S3mHeader header;
        if (format == ModuleFormat::S3m && ParseS3mHeader(bytes.data(), bytes.size(), header) &&
            !header.stereo) {
            renderChannels_ = 1;
        }

        // The file's bytes are not needed any more: they become the timing
        // copy, which DUMB plays through in the module's time at almost no
        // cost.
        MakeTimingCopy(bytes, check);
        const LoadedModule timing = Load(format, bytes);
        // With Amiga-style slides, the measuring follows the song row by row
        // to see how far its notes can slide (module_slides.h).
        SlideWatch slides(check.slides);
        const long length = MeasureModuleLength(timing.get(),
                                                check.slides.followed ? &slides : nullptr);
        if (length < 0)
            return Refuse("plays for more than an hour without looping back, or cannot start");
        if (!slides.Safe(std::max(1.0, check.watchSlowdown)))
            return Refuse("a portamento that slides a note below anything DUMB can play");
        duh_set_length(duh_.get(), length);
    } catch (...) {
        return Refuse("out of memory");
    }
    if (!StartRenderer()) return Refuse("DUMB cannot start the module");
    kind_ = KindOf(format);
    return true;
}

bool ModuleDecoder::StartRenderer() noexcept {
    time_ = 0;
    framesOut_ = 0;
    silenceOwed_ = 0;
    ended_ = false;
    renderer_.reset(duh_start_sigrenderer(duh_.get(), 0, renderChannels_, 0));
    if (!renderer_) return false;
    if (pitchCopy_ && !watch_.Start(pitchCopy_.get(), RenderDelta, watchSlowdown_)) {
        renderer_.reset();
        return false;
    }
    // All four tracker formats render through DUMB's IT renderer. Ending at
    // the loop point (or where an XM sets speed 0) makes the module play
    // once.
    if (DUMB_IT_SIGRENDERER* it = duh_get_it_sigrenderer(renderer_.get())) {
        dumb_it_set_loop_callback(it, dumb_it_callback_terminate, nullptr);
        dumb_it_set_xm_speed_zero_callback(it, dumb_it_callback_terminate, nullptr);
    }
    return true;
}

int ModuleDecoder::GetFormat() noexcept { return FormatStereo16; }

int ModuleDecoder::GetFrequency() noexcept { return Frequency; }

PcmBlock ModuleDecoder::Read() noexcept {
    if (!renderer_ || !stagingBuffer_) return {};
    const long frames = pitchCopy_ ? RenderWatched(stagingBuffer_.Data(), FramesPerBlock)
                                   : duh_render(renderer_.get(), 16, 0, RenderLevel, RenderDelta,
                                                FramesPerBlock, stagingBuffer_.Data());
    if (frames <= 0 || frames > FramesPerBlock) return {};
    const auto count = static_cast<std::size_t>(frames);
    if (renderChannels_ == 1) return SpreadMono(stagingBuffer_.Data(), count);
    return CopyBlock(stagingBuffer_.Data(), count * BytesPerFrame);
}

long ModuleDecoder::RenderWatched(unsigned char* out, long frames) noexcept {
    const std::int64_t perFrame = DumbTimePerFrame(RenderDelta);
    const std::size_t frameBytes = static_cast<std::size_t>(renderChannels_) * BytesPerSample;
    long done = 0;
    while (done < frames) {
        if (silenceOwed_ > 0) {
            const long silence =
                static_cast<long>(std::min<std::int64_t>(silenceOwed_, frames - done));
            std::memset(out + static_cast<std::size_t>(done) * frameBytes, 0,
                        static_cast<std::size_t>(silence) * frameBytes);
            done += silence;
            silenceOwed_ -= silence;
            continue;
        }
        if (ended_) break;
        const std::int64_t horizon = time_ + (frames - done) * perFrame;
        const ModulePitchWatch::Stretch* stretch = watch_.StretchAfter(time_, horizon);
        // DUMB's renderer plays a tick due at `from` after (from - time) /
        // perFrame frames, and the frames after it with what it set.
        long safe = frames - done;
        if (stretch != nullptr) {
            safe = static_cast<long>(std::clamp<std::int64_t>((stretch->from - time_) / perFrame, 0,
                                                              safe));
        }
        if (safe > 0) {
            const long rendered = duh_render(renderer_.get(), 16, 0, RenderLevel, RenderDelta, safe,
                                             out + static_cast<std::size_t>(done) * frameBytes);
            if (rendered <= 0 || rendered > safe) {
                ended_ = true;
                break;
            }
            done += rendered;
            framesOut_ += rendered;
            time_ += rendered * perFrame;
            if (rendered < safe) ended_ = true;
            continue;
        }
        // Through the stretch at the watch's pace, into no buffer: past the
        // tick that ends it (and one frame on), or as far as this block goes
        // while its end is not known.
        const std::int64_t watchFrame = watch_.TimePerFrame();
        const std::int64_t until = stretch->to == ModulePitchWatch::Open ? horizon : stretch->to;
        const std::int64_t ask = std::max<std::int64_t>(1, (until - time_) / watchFrame + 1);
        const long asked = static_cast<long>(std::min<std::int64_t>(ask, 1L << 30));
        const long rendered = duh_sigrenderer_generate_samples(renderer_.get(), 0.0f,
                                                               watch_.Delta(), asked, nullptr);
        if (rendered > 0) time_ += rendered * watchFrame;
        if (rendered < asked) ended_ = true;
        const std::int64_t owed = time_ / perFrame - framesOut_;
        if (owed > 0) {
            silenceOwed_ += owed;
            framesOut_ += owed;
        }
    }
    return done;
}

void ModuleDecoder::Rewind() noexcept {
    if (!duh_) return;
    renderer_.reset();
    if (!StartRenderer()) Release();
}

int ModuleDecoder::GetKind() noexcept { return kind_; }

float ModuleDecoder::GetDuration() noexcept {
    if (!duh_) return 0.0f;
    const long length = duh_get_length(duh_.get());
    if (length <= 0) return 0.0f;
    return static_cast<float>(static_cast<double>(length) / DumbUnitsPerSecond);
}

float ModuleDecoder::GetElapsed() noexcept {
    if (!duh_ || !renderer_) return 0.0f;
    const long length = duh_get_length(duh_.get());
    if (length <= 0) return 0.0f;
    const long position = duh_sigrenderer_get_position(renderer_.get());
    return static_cast<float>(static_cast<double>(GetDuration()) *
                              (static_cast<double>(position) / static_cast<double>(length)));
}

}  // namespace ostrel
