#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoders/stream_decoder.h"
#include "runtime/staging_buffer.h"

// libopenmpt's handle, so that users of this header need not see its headers.
struct openmpt_module;

namespace ostrel {

/// Renders a tracker module (IT, XM, S3M or MOD) once through with
/// libopenmpt, as 16-bit stereo at 44100 Hz: rendering ends where the song
/// would loop back, with no fade-out, and looping is left to the owner,
/// which rewinds. An S3M flagged mono, which Scream Tracker plays in mono,
/// gives its mono render on both channels.
///
/// Open reads the file into memory (a regular file of at most 64 MB) and
/// keeps it: Rewind loads the module afresh from those bytes, so every pass
/// starts from the same state and renders the same samples, and a module
/// whose file has gone keeps looping.
class ModuleDecoder final : public StreamDecoder {
public:
    /// Frames rendered per Read; every block but the last is 20480 bytes.
    static constexpr long FramesPerBlock = 5120;
    static constexpr int Frequency = 44100;
    /// The longest song played. libopenmpt follows a song's jumps to its
    /// end or its loop point, and a hostile file can make that hours long.
    static constexpr long MaxSeconds = 60 * 60;

    ModuleDecoder();
    ~ModuleDecoder() override;

    /// Opens the file as the module its contents say it is, whatever its
    /// extension. False when the file is no IT, XM, S3M or MOD module (other
    /// formats libopenmpt reads are refused too), when it plays nothing, or
    /// plays longer than MaxSeconds before it ends or loops.
    bool Open(const char* path) noexcept override;
    /// Always AL_FORMAT_STEREO16, also before Open.
    int GetFormat() noexcept override;
    /// Always 44100, also before Open.
    int GetFrequency() noexcept override;
    PcmBlock Read() noexcept override;
    /// Starts the module afresh, from memory.
    void Rewind() noexcept override;
    /// The module's format; SoundKindMod after a failed Open.
    int GetKind() noexcept override;
    /// The song's length, in the frames it renders over 44100; 0 when no
    /// module is loaded.
    float GetDuration() noexcept override;
    /// The frames handed out over 44100; 0 when no module is loaded.
    float GetElapsed() noexcept override;

    const char* GetRefusal() const noexcept override { return refusal_; }

private:
    struct ModuleDestroyer {
        void operator()(openmpt_module* module) const noexcept;
    };
    using Module = std::unique_ptr<openmpt_module, ModuleDestroyer>;

    void Release() noexcept;
    bool Refuse(const char* why) noexcept;
    // A module loaded from `bytes_`, set up to render once through; null
    // when libopenmpt refuses the bytes.
    Module Load() const noexcept;
    // Renders up to `frames` frames into `out` as Read hands them out, mono
    // or stereo; the frames rendered, 0 at the song's end.
    std::size_t Render(unsigned char* out, std::size_t frames) noexcept;

    std::vector<unsigned char> bytes_;
    Module module_;
    StagingBuffer stagingBuffer_;
    // The song's length and the frames handed out since the start.
    std::int64_t lengthFrames_ = 0;
    std::int64_t framesOut_ = 0;
    int kind_ = SoundKindMod;
    const char* refusal_ = nullptr;
    bool mono_ = false;
};

}  // namespace ostrel
