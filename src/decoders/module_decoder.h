#pragma once

#include <cstdint>
#include <memory>

#include "decoders/module_pitch_watch.h"
#include "decoders/stream_decoder.h"
#include "runtime/staging_buffer.h"

// DUMB's handles, so that users of this header need not see dumb.h.
struct DUH;
struct DUH_SIGRENDERER;

namespace ostrel {

/// Renders a tracker module (IT, XM, S3M or MOD) once through, as 16-bit
/// stereo at 44100 Hz: rendering ends where the module would loop back, and
/// looping is left to the owner, which rewinds. An S3M flagged mono gives
/// the same signal on both channels: the centred mix, half the sum of what
/// its stereo render would put left and right.
///
/// Modules come from players and modders, and DUMB 0.9.3 trusts what they
/// say, so Open reads the file into memory once (a regular file of at most
/// 64 MB), tells its format by its signature, checks it as module_check.h
/// describes, and only then lets the one DUMB loader for that format read
/// the bytes; it measures the module's length on a copy without sample data
/// (module_length.h) instead of letting DUMB run the module through at load
/// time with no limit. Rewind starts the module again from memory: the file
/// is not read again, so a module whose file has gone keeps looping.
///
/// With Amiga-style slides (every S3M and MOD, and XM and IT modules that
/// ask for them) DUMB lets a portamento take a note's pitch anywhere, so the
/// measuring follows such a module row by row and refuses one whose notes
/// could slide down to a step of nothing (module_slides.h), and Read renders
/// it with a watch a tick ahead (module_pitch_watch.h): a stretch in which a
/// slide up would hang DUMB's render plays as silence instead.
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

    /// Opens the file as the format its signature names, whatever its
    /// extension. False when the file is no module, fails its checks, or
    /// plays longer than MaxModuleSeconds before it loops.
    bool Open(const char* path) noexcept override;
    /// Always AL_FORMAT_STEREO16, also before Open.
    int GetFormat() noexcept override;
    /// Always 44100, also before Open.
    int GetFrequency() noexcept override;
    PcmBlock Read() noexcept override;
    /// Starts rendering the module afresh, from memory.
    void Rewind() noexcept override;
    /// The module's format; SoundKindMod after a failed Open.
    int GetKind() noexcept override;
    /// 0 when no module is loaded.
    float GetDuration() noexcept override;
    /// In proportion to the duration; 0 when no module is loaded.
    float GetElapsed() noexcept override;

    /// Why the last Open refused its file, in a few words; null after an
    /// Open that succeeded.
    const char* GetRefusal() const noexcept { return refusal_; }

private:
    struct ModuleDeleter {
        void operator()(DUH* duh) const;
    };
    struct RendererDeleter {
        void operator()(DUH_SIGRENDERER* renderer) const;
    };

    void Release() noexcept;
    bool Refuse(const char* why) noexcept;
    bool StartRenderer() noexcept;
    // Renders up to `frames` frames into `out` past the watch's stretches;
    // fewer where the module ends.
    long RenderWatched(unsigned char* out, long frames) noexcept;

    std::unique_ptr<DUH, ModuleDeleter> duh_;
    // The pitch copy and its watch, for a module with Amiga-style slides.
    std::unique_ptr<DUH, ModuleDeleter> pitchCopy_;
    ModulePitchWatch watch_;
    double watchSlowdown_ = 0;
    // Where the renderer is, in the watch's time; the frames it has played
    // or owes as silence; the silence still owed; whether the module ended.
    std::int64_t time_ = 0;
    std::int64_t framesOut_ = 0;
    std::int64_t silenceOwed_ = 0;
    bool ended_ = false;
    // After the module, so it is destroyed first: it renders from it.
    std::unique_ptr<DUH_SIGRENDERER, RendererDeleter> renderer_;
    StagingBuffer stagingBuffer_;
    int kind_ = SoundKindMod;
    const char* refusal_ = nullptr;
    // Channels DUMB renders: 1 for a mono S3M, which Read spreads to both.
    int renderChannels_ = 2;
};

}  // namespace ostrel
