#include "record/capture_device.h"

namespace ostrel {

bool CaptureDevice::OpenDefault(ALCuint frequency, ALCenum format, ALCsizei bufferFrames) {
    Close();
    // Null when no backend can capture; OpenAL then picks its own default,
    // which fails the same way.
    const ALCchar* name = alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER);
    device_ = alcCaptureOpenDevice(name, frequency, format, bufferFrames);
    return device_ != nullptr;
}

void CaptureDevice::Start() {
    if (device_ != nullptr) alcCaptureStart(device_);
}

void CaptureDevice::Stop() {
    if (device_ != nullptr) alcCaptureStop(device_);
}

void CaptureDevice::QueryAvailable(ALCint& frames) {
    if (device_ != nullptr) alcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 1, &frames);
}

void CaptureDevice::Take(void* buffer, ALCsizei frames) {
    if (device_ != nullptr && frames > 0) alcCaptureSamples(device_, buffer, frames);
}

void CaptureDevice::Close() {
    if (device_ != nullptr) alcCaptureCloseDevice(device_);
    device_ = nullptr;
}

}  // namespace ostrel
