#include "record/capture_device.h"

#include <AL/alext.h>

namespace ostrel {

bool CaptureDevice::OpenDefault(ALCuint frequency, ALCenum format, ALCsizei bufferFrames) {
    Close();
    lost_ = false;
    // Null when no backend can capture; OpenAL then picks its own default,
    // which fails the same way.
    const ALCchar* name = alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER);
    device_ = alcCaptureOpenDevice(name, frequency, format, bufferFrames);
    canTellDisconnect_ =
        device_ != nullptr && alcIsExtensionPresent(device_, "ALC_EXT_disconnect") == ALC_TRUE;
    return device_ != nullptr;
}

bool CaptureDevice::IsConnected() {
    if (device_ == nullptr || lost_) return false;
    if (!canTellDisconnect_) return true;
    // A query OpenAL refuses leaves the value as it is: still connected.
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device_, ALC_CONNECTED, 1, &connected);
    if (connected == ALC_FALSE) lost_ = true;
    return !lost_;
}

void CaptureDevice::Start() {
    if (IsConnected()) alcCaptureStart(device_);
}

void CaptureDevice::Stop() {
    if (IsConnected()) alcCaptureStop(device_);
}

void CaptureDevice::QueryAvailable(ALCint& frames) {
    // A device that is gone goes on reporting what it held before; none of
    // it can be taken.
    if (device_ != nullptr && !IsConnected()) {
        frames = 0;
        return;
    }
    if (device_ != nullptr) alcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 1, &frames);
}

bool CaptureDevice::Take(void* buffer, ALCsizei frames) {
    if (frames <= 0 || !IsConnected()) return false;
    alcGetError(device_);
    alcCaptureSamples(device_, buffer, frames);
    return alcGetError(device_) == ALC_NO_ERROR;
}

void CaptureDevice::Close() {
    // A device that is gone is forgotten, not closed: see the class comment.
    if (device_ != nullptr && IsConnected()) alcCaptureCloseDevice(device_);
    device_ = nullptr;
    canTellDisconnect_ = false;
}

}  // namespace ostrel
