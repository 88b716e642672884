#include "decoders/module/module_decoder.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "decoders/module/module_file.h"
#include "decoders/module/s3m_header.h"

namespace ostrel {

namespace {

// Stereo, 16 bits: the format code OpenAL gives AL_FORMAT_STEREO16. Decoders
// see OpenAL only through the numbers they return.
constexpr int FormatStereo16 = 0x1103;
constexpr std::size_t BytesPerSample = 2;
constexpr std::size_t BytesPerFrame = 2 * BytesPerSample;
// One block: Read renders at most FramesPerBlock frames, stereo or (for a
// mono S3M, half as many bytes) mono, and Render(nullptr, 0) in Open writes
// nothing.
constexpr std::size_t StagingBytes = static_cast<std::size_t>(ModuleDecoder::FramesPerBlock) *
                                     BytesPerFrame;

// Rendering stops at the song's end (or where it would loop back) instead of
// fading out or starting again, so that the owner's rewind joins the passes
// sample for sample. Dither off: libopenmpt seeds its dither from a random
// source, and two renders of one song would differ in their lowest bit.
// Plugins are never run, and the song's length is measured once, at the rate
// the decoder renders at, instead of at load time at libopenmpt's default
// rate.
const openmpt_module_initial_ctl RenderSettings[] = {
    {"play.at_end", "stop"},          {"dither", "0"},    {"load.skip_plugins", "1"},
    {"load.skip_subsongs_init", "1"}, {nullptr, nullptr},
};

// The module formats this decoder plays, by libopenmpt's name for each.
struct KnownType {
    const char* name;
    int kind;
};
constexpr KnownType KnownTypes[] = {
    {"it", SoundKindIt},
    {"xm", SoundKindXm},
    {"s3m", SoundKindS3m},
    {"mod", SoundKindMod},
};

// libopenmpt's name for the format it loaded, as one of ours; 0 for any
// other format.
int KindOf(openmpt_module* module) noexcept {
    const char* type = openmpt_module_get_metadata(module, "type");
    if (type == nullptr) return 0;
    int kind = 0;
    for (const KnownType& known : KnownTypes) {
        if (std::strcmp(type, known.name) == 0) kind = known.kind;
    }
    openmpt_free_string(type);
    return kind;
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

}  // namespace

void ModuleDecoder::ModuleDestroyer::operator()(openmpt_module* module) const noexcept {
    openmpt_module_destroy(module);
}

ModuleDecoder::ModuleDecoder() : stagingBuffer_(StagingBytes) {}

ModuleDecoder::~ModuleDecoder() = default;

void ModuleDecoder::Release() noexcept {
    module_.reset();
    bytes_.clear();
    bytes_.shrink_to_fit();
    lengthFrames_ = 0;
    framesOut_ = 0;
}

bool ModuleDecoder::Refuse(const char* why) noexcept {
    Release();
    kind_ = SoundKindMod;
    refusal_ = why;
    return false;
}

ModuleDecoder::Module ModuleDecoder::Load() const noexcept {
    // A library prints nothing: libopenmpt's messages go nowhere, and its
    // errors are only the null it returns.
    Module module(openmpt_module_create_from_memory2(bytes_.data(), bytes_.size(),
                                                     openmpt_log_func_silent, nullptr,
                                                     openmpt_error_func_ignore, nullptr, nullptr,
                                                     nullptr, RenderSettings));
    if (module && openmpt_module_set_repeat_count(module.get(), 0) == 0) module.reset();
    return module;
}

bool ModuleDecoder::Open(const char* path) noexcept {
    Release();
    kind_ = SoundKindMod;
    refusal_ = nullptr;
    mono_ = false;
    if (path == nullptr) return Refuse("no path");
    if (!stagingBuffer_) return Refuse("out of memory");
    if (!ReadModuleFile(path, bytes_))
        return Refuse("not a regular file of at most 64 MB that can be read");

    module_ = Load();
    if (!module_) return Refuse("libopenmpt reads no module in it");
    const int kind = KindOf(module_.get());
    if (kind == 0) return Refuse("a module of another format than IT, XM, S3M or MOD");

    // Scream Tracker plays an S3M whose stereo bit is clear in mono, whatever
    // its channels' pan settings and its patterns' pan commands say;
    // libopenmpt centres the channels but still follows the commands.
    S3mHeader header;
    mono_ = kind == SoundKindS3m && ParseS3mHeader(bytes_.data(), bytes_.size(), header) &&
            !header.stereo;

    // libopenmpt counts a song's length in whole ticks at the rate it last
    // rendered at, so the rate is set (by a render of nothing) before asking;
    // with the channels Read renders, since a change of them sets the mixer
    // up afresh, at another level.
    Render(nullptr, 0);
    const double seconds = openmpt_module_get_duration_seconds(module_.get());
    if (!(seconds >= 0.0)) return Refuse("a module whose length libopenmpt cannot tell");
    if (seconds > static_cast<double>(MaxSeconds))
        return Refuse("plays for more than an hour before it ends or loops back");
    lengthFrames_ = std::llround(seconds * Frequency);
    if (lengthFrames_ <= 0) return Refuse("a module that plays nothing");
    kind_ = kind;
    return true;
}

int ModuleDecoder::GetFormat() noexcept { return FormatStereo16; }

int ModuleDecoder::GetFrequency() noexcept { return Frequency; }

PcmBlock ModuleDecoder::Read() noexcept {
    if (!module_ || !stagingBuffer_ || framesOut_ >= lengthFrames_) return {};
    const auto wanted =
        static_cast<std::size_t>(std::min<std::int64_t>(FramesPerBlock,
                                                        lengthFrames_ - framesOut_));
    const std::size_t frames = Render(stagingBuffer_.Data(), wanted);
    if (frames == 0 || frames > wanted) {
        // The song ended before the length libopenmpt measured for it (its
        // measure and its playback can part by a fraction of a tick): what
        // was rendered is the length from now on.
        lengthFrames_ = framesOut_;
        return {};
    }
    framesOut_ += static_cast<std::int64_t>(frames);
    if (mono_) return SpreadMono(stagingBuffer_.Data(), frames);
    return CopyBlock(stagingBuffer_.Data(), frames * BytesPerFrame);
}

std::size_t ModuleDecoder::Render(unsigned char* out, std::size_t frames) noexcept {
    // libopenmpt writes the samples in the machine's order, as OpenAL takes
    // them; the staging buffer comes from the general heap, aligned for any
    // type.
    std::int16_t none[2];
    auto* const samples = out == nullptr ? none : reinterpret_cast<std::int16_t*>(out);
    return mono_
               ? openmpt_module_read_mono(module_.get(), Frequency, frames, samples)
               : openmpt_module_read_interleaved_stereo(module_.get(), Frequency, frames, samples);
}

void ModuleDecoder::Rewind() noexcept {
    if (!module_) return;
    // A fresh load rather than a seek: a seek back keeps what voices and
    // filters held at the end, so the second pass would not be the first.
    module_.reset();
    module_ = Load();
    framesOut_ = 0;
    if (!module_) Release();
}

int ModuleDecoder::GetKind() noexcept { return kind_; }

float ModuleDecoder::GetDuration() noexcept {
    return static_cast<float>(static_cast<double>(lengthFrames_) / Frequency);
}

float ModuleDecoder::GetElapsed() noexcept {
    return static_cast<float>(static_cast<double>(framesOut_) / Frequency);
}

}  // namespace ostrel
