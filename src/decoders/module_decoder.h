#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "decoders/stream_decoder.h"
#include "runtime/staging_buffer.h"

// DUMB's handles, so that users of this header need not see dumb.h.
struct DUH;
struct DUH_SIGRENDERER;

namespace ostrel {

/// Renders a tracker module (IT, XM, S3M, MOD or DUMB's own format) once
/// through, as 16-bit stereo at 44100 Hz: rendering ends where the module
/// would loop back, and looping is left to the owner, which rewinds. An S3M
/// flagged mono gives the same signal on both channels: the centred mix,
/// half the sum of what its stereo render would put left and right.
/// DUMB's standard file access must be registered before Open.
class ModuleDecoder final : public StreamDecoder {
public:
    /// Frames rendered per Read; every block but the last is 20480 bytes.
    static constexpr long FramesPerBlock = 5120;
    static constexpr int Frequency = 44100;
    /// The volume DUMB renders at, 1 being its own full scale. DUMB adds the
    /// voices up with no headroom: at 1, the modules of Debian's pingus and
    /// tecnoballz games peak up to 7.6 dB over full scale and lose up to
    /// 0.6 % of their samples to clipping. At 0.4 (-8 dB) the loudest of
    /// them peaks just under full scale and the quietest keeps an RMS near
    /// -30 dBFS.
    static constexpr float RenderLevel = 0.4f;

    ModuleDecoder();
    ~ModuleDecoder() override;

    /// Tries DUMB's loaders in a fixed order, whatever the extension, so a
    /// file holds what its contents say.
    bool Open(const char* path) noexcept override;
    /// Always AL_FORMAT_STEREO16, also before Open.
    int GetFormat() noexcept override;
    /// Always 44100, also before Open.
    int GetFrequency() noexcept override;
    PcmBlock Read() noexcept override;
    /// Reloads the module from its file and starts rendering afresh.
    void Rewind() noexcept override;
    /// The kind of the last loader tried: SoundKindMod after a failed Open.
    int GetKind() noexcept override;
    /// 0 when no module is loaded.
    float GetDuration() noexcept override;
    /// In proportion to the duration; 0 when no module is loaded.
    float GetElapsed() noexcept override;

private:
    struct ModuleDeleter {
        void operator()(DUH* duh) const;
    };
    struct RendererDeleter {
        void operator()(DUH_SIGRENDERER* renderer) const;
    };

    void Release() noexcept;

    std::unique_ptr<DUH, ModuleDeleter> duh_;
    // After the module, so it is destroyed first: it renders from it.
    std::unique_ptr<DUH_SIGRENDERER, RendererDeleter> renderer_;
    StagingBuffer stagingBuffer_;
    std::string path_;
    int kind_ = SoundKindMod;
    // Channels DUMB renders: 1 for a mono S3M, which Read spreads to both.
    int renderChannels_ = 2;
};

}  // namespace ostrel
