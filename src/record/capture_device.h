#pragma once

#include <AL/alc.h>

namespace ostrel {

/// Owns an OpenAL capture device; closes it when it goes.
///
/// OpenAL errors of the capture calls are not read: a device that refuses a
/// call simply delivers nothing. Every call on a device that is not open
/// does nothing.
class CaptureDevice {
public:
    CaptureDevice() = default;
    ~CaptureDevice() { Close(); }
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

    /// Opens the system's default capture device (closing any device held
    /// before); false when there is none or it refuses the parameters.
    bool OpenDefault(ALCuint frequency, ALCenum format, ALCsizei bufferFrames);
    bool IsOpen() const { return device_ != nullptr; }

    void Start();
    void Stop();
    /// Stores how many frames the device holds in `frames`; leaves it as it
    /// was when the device gives no answer.
    void QueryAvailable(ALCint& frames);
    /// Takes `frames` frames into `buffer`, which must have room for them.
    void Take(void* buffer, ALCsizei frames);
    void Close();

private:
    ALCdevice* device_ = nullptr;
};

}  // namespace ostrel
