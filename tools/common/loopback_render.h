#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace ostrel {
class SoundSource;
}

namespace ostrel::tools {

/// A render as fast as the decoders and OpenAL Soft's mixer go: the library
/// opens an OpenAL Soft loopback device (ALC_SOFT_loopback) instead of the
/// wave backend's real-time writer, and this object pulls the mix from it
/// into a 16-bit stereo WAVE file.
///
/// The mix is pulled only while the source's queue holds a whole buffer
/// beyond the one playing: when it runs short, the render waits for the
/// streaming worker to queue more, so it never runs ahead of the decoder (a
/// real-time device would underrun there; this one would render silence
/// into the file). A queue that stays short is the file's tail and plays out.
///
/// Use: Choose() before InitAudioDevice, Open() once the device is open,
/// Advance() for as long as the scene plays, Close(). One thread.
class LoopbackRender {
public:
    static constexpr int Frequency = 44100;

    LoopbackRender() = default;
    ~LoopbackRender();
    LoopbackRender(const LoopbackRender&) = delete;
    LoopbackRender& operator=(const LoopbackRender&) = delete;

    /// Makes the library's next InitAudioDevice open a loopback device,
    /// binaural when `hrtf` (as renders through the wave backend are when
    /// their configuration says so).
    static void Choose(bool hrtf);

    /// Creates `path` (which must not exist) with a WAVE header and takes
    /// the current context's device; false with a reason in `error`.
    bool Open(const std::string& path, std::string& error);
    /// Mixes `seconds` more into the file, waiting for the streaming worker
    /// of `source` (null: none is playing) whenever it is due to refill.
    /// False when the file cannot be written (the disk is full, say).
    bool Advance(double seconds, SoundSource* source);
    /// Seconds mixed so far.
    double RenderedSeconds() const {
        return static_cast<double>(frames_) / static_cast<double>(Frequency);
    }
    /// Closes the file; its header is made right by whoever commits it.
    void Close();

private:
    bool Pull(int frames);

    int fd_ = -1;
    void* device_ = nullptr;
    void (*render_)() = nullptr;  // alcRenderSamplesSOFT, stored untyped
    std::uint64_t frames_ = 0;
    double owed_ = 0.0;  // fractions of a frame asked for and not yet mixed
    // Since when the source has been short of sound with `shortQueued_`
    // buffers queued.
    bool waiting_ = false;
    std::chrono::steady_clock::time_point shortSince_;
    int shortQueued_ = 0;
};

}  // namespace ostrel::tools
