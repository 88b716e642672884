#pragma once

#include <AL/al.h>
#include <AL/alc.h>

namespace ostrel::test {

/// OpenAL's default output device with a current context, released when the
/// object goes. For unit tests that need OpenAL but not the library's device;
/// run them inside RunScenario so the output is the one the scenario chose.
class AlContext {
public:
    explicit AlContext(const ALCint* attributes = nullptr) {
        device_ = alcOpenDevice(nullptr);
        if (device_ == nullptr) return;
        context_ = alcCreateContext(device_, attributes);
        if (context_ != nullptr && alcMakeContextCurrent(context_) != ALC_TRUE) {
            alcDestroyContext(context_);
            context_ = nullptr;
        }
    }
    ~AlContext() {
        alcMakeContextCurrent(nullptr);
        if (context_ != nullptr) alcDestroyContext(context_);
        if (device_ != nullptr) alcCloseDevice(device_);
    }
    AlContext(const AlContext&) = delete;
    AlContext& operator=(const AlContext&) = delete;

    bool Ready() const { return context_ != nullptr; }
    ALCdevice* Device() const { return device_; }
    ALCcontext* Context() const { return context_; }

private:
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
};

}  // namespace ostrel::test
