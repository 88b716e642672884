#include "decoders/module_decoder.h"

#include <dumb.h>

#include "decoders/module_library.h"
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

void ModuleDecoder::ModuleDeleter::operator()(DUH* duh) const { unload_duh(duh); }

void ModuleDecoder::RendererDeleter::operator()(DUH_SIGRENDERER* renderer) const {
    duh_end_sigrenderer(renderer);
}

ModuleDecoder::ModuleDecoder() : stagingBuffer_(StagingBytes) {}

ModuleDecoder::~ModuleDecoder() { Release(); }

void ModuleDecoder::Release() noexcept {
    renderer_.reset();
    duh_.reset();
}

bool ModuleDecoder::Open(const char* path) noexcept {
    if (path == nullptr) return false;
    try {
        path_ = path;
    } catch (...) {
        return false;
    }
    Release();
    if (!stagingBuffer_) return false;
    // The host's start-up has done this already; a decoder used on its own
    // (a test, a benchmark) needs it too.
    PrepareModuleLibrary();

    // DUMB's own format first, then the trackers' formats. MOD comes last:
    // with no signature of its own it is what remains.
    DUH* loaded = load_duh(path_.c_str());
    bool isS3m = false;
    if (loaded == nullptr) {
        kind_ = SoundKindIt;
        loaded = dumb_load_it(path_.c_str());
    }
    if (loaded == nullptr) {
        kind_ = SoundKindXm;
        loaded = dumb_load_xm(path_.c_str());
    }
    if (loaded == nullptr) {
        kind_ = SoundKindS3m;
        loaded = dumb_load_s3m(path_.c_str());
        isS3m = loaded != nullptr;
    }
    if (loaded == nullptr) {
        kind_ = SoundKindMod;
        loaded = dumb_load_mod(path_.c_str());
    }
    if (loaded == nullptr) return false;
    duh_.reset(loaded);

    // Scream Tracker plays an S3M whose stereo bit is clear in mono, but
    // DUMB's loader ignores the bit and pans each channel left or right as
    // its settings say. Asked for one channel, DUMB mixes each voice at its
    // full volume; a stereo render gives it (2 - p) times that on the left
    // and p times on the right, p running from 0 (left) to 2 (right). So
    // the one channel is (L + R) / 2, the mix centred, which Read puts on
    // both sides. Only a surround voice differs: a stereo render puts it on
    // the right inverted, so it cancels out of L + R, but in mono it is
    // heard, as a mono player would play it.
    renderChannels_ = Channels;
    S3mHeader header;
    if (isS3m && ReadS3mHeader(path_.c_str(), header) && !header.stereo) renderChannels_ = 1;

    renderer_.reset(duh_start_sigrenderer(duh_.get(), 0, renderChannels_, 0));
    if (!renderer_) {
        duh_.reset();
        return false;
    }
    // All four tracker formats render through DUMB's IT renderer. Ending at
    // the loop point (or where an XM sets speed 0) makes the module play
    // once; a DUMB file of another kind has no IT part and renders as is.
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
    const long frames = duh_render(renderer_.get(), 16, 0, RenderLevel, RenderDelta, FramesPerBlock,
                                   stagingBuffer_.Data());
    if (frames <= 0 || frames > FramesPerBlock) return {};
    const auto count = static_cast<std::size_t>(frames);
    if (renderChannels_ == 1) return SpreadMono(stagingBuffer_.Data(), count);
    return CopyBlock(stagingBuffer_.Data(), count * BytesPerFrame);
}

void ModuleDecoder::Rewind() noexcept {
    // Open takes a copy of the path before it releases anything, but not of
    // a string it is about to overwrite: hand it its own.
    std::string path;
    try {
        path = path_;
    } catch (...) {
        Release();
        return;
    }
    if (!Open(path.c_str())) Release();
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
