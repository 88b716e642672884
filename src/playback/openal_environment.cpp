/*
 * Wraps one slotted effect as an environment that several sources can share. Create hands out an
 * object only once its effect has loaded, so later calls find a loaded kind. The setters and
 * getters for parameters, presets and gain forward to that effect under one lock, and pass its
 * result back unchanged.
 */
#include "playback/openal_environment.h"

#include "openal/al_capabilities.h"
#include "runtime/make_unique_or_null.h"

namespace ostrel {

std::unique_ptr<OpenAlEnvironment> OpenAlEnvironment::Create(unsigned effectIndex) noexcept {
    if (!Capabilities().efxAvailable || !IsEffectIndexSupported(effectIndex)) return nullptr;
    std::unique_ptr<OpenAlEnvironment> environment = MakeUniqueOrNull<OpenAlEnvironment>();
    // On a failed load the return destroys the new object, whose destructor clears whatever the
    // effect had taken.
    if (!environment || !environment->effect_.Load(effectIndex)) return nullptr;
    return environment;
}

// Takes no lock, so no other call may still be running on this object.
OpenAlEnvironment::~OpenAlEnvironment() { effect_.Clear(); }

// The kind is fixed from creation on, so it is read without the lock.
unsigned OpenAlEnvironment::GetEffectIndex() noexcept { return effect_.Index(); }

bool OpenAlEnvironment::SetParameter(int parameter, float value) noexcept {
    LockGuard guard(lock_);
    return effect_.SetParameter(parameter, value);
}

bool OpenAlEnvironment::SetParameterVector(int parameter, float x, float y, float z) noexcept {
    LockGuard guard(lock_);
    return effect_.SetParameterVector(parameter, x, y, z);
}

bool OpenAlEnvironment::GetParameter(int parameter, float& value) noexcept {
    LockGuard guard(lock_);
    return effect_.GetParameter(parameter, value);
}

bool OpenAlEnvironment::LoadPreset(const std::string& name) noexcept {
    LockGuard guard(lock_);
    return effect_.LoadPreset(name);
}

void OpenAlEnvironment::SetGain(float gain) noexcept {
    LockGuard guard(lock_);
    effect_.SetGain(gain);
}

// The result is copied before the guard unlocks, so a concurrent SetGain falls wholly before or
// after this read.
float OpenAlEnvironment::GetGain() noexcept {
    LockGuard guard(lock_);
    return effect_.GetGain();
}

}  // namespace ostrel
