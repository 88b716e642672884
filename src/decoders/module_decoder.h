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
/// would loop back, and looping is left to the owner, which rewinds.
/// DUMB's standard file access must be registered before Open.
class ModuleDecoder final : public StreamDecoder {
public:
    /// Frames rendered per Read; every block but the last is 20480 bytes.
    static constexpr long FramesPerBlock = 5120;
    static constexpr int Frequency = 44100;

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
};

}  // namespace ostrel
