/*
 * Each setter stores its value and passes it to OpenAL under one lock, so concurrent setters
 * cannot leave the two differing. Getters copy the stored values out under the same lock.
 */
#include "playback/openal_listener.h"

#include <AL/al.h>

namespace ostrel {

void OpenAlListener::SetPosition(float x, float y, float z) noexcept {
    LockGuard guard(lock_);
    position_ = {x, y, z};
    alListener3f(AL_POSITION, x, y, z);
}

void OpenAlListener::GetPosition(float& x, float& y, float& z) noexcept {
    Read(position_, x, y, z);
}

void OpenAlListener::SetDirection(float x, float y, float z) noexcept {
    LockGuard guard(lock_);
    direction_ = {x, y, z};
    // Facing vector first, then an up vector fixed at +Y.
    const ALfloat orientation[6] = {x, y, z, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
}

void OpenAlListener::GetDirection(float& x, float& y, float& z) noexcept {
    Read(direction_, x, y, z);
}

void OpenAlListener::SetVelocity(float x, float y, float z) noexcept {
    LockGuard guard(lock_);
    velocity_ = {x, y, z};
    alListener3f(AL_VELOCITY, x, y, z);
}

void OpenAlListener::GetVelocity(float& x, float& y, float& z) noexcept {
    Read(velocity_, x, y, z);
}

void OpenAlListener::MoveTo(float x, float y, float z) noexcept {
    LockGuard guard(lock_);
    // Taken before position_ is overwritten, or it would come out zero. It is the plain step, not
    // divided by time: (1, 0, 0) to (4, 0, 2) gives (3, 0, 2).
    velocity_ = {x - position_[0], y - position_[1], z - position_[2]};
    position_ = {x, y, z};
    alListener3f(AL_POSITION, x, y, z);
    alListener3f(AL_VELOCITY, velocity_[0], velocity_[1], velocity_[2]);
}

void OpenAlListener::SetGain(float gain) noexcept {
    LockGuard guard(lock_);
    gain_ = gain;
    alListenerf(AL_GAIN, gain);
}

float OpenAlListener::GetGain() noexcept {
    LockGuard guard(lock_);
    return gain_;
}

// `from` is a reference, so the member is read only once the lock is held.
void OpenAlListener::Read(const Vector& from, float& x, float& y, float& z) {
    LockGuard guard(lock_);
    x = from[0];
    y = from[1];
    z = from[2];
}

}  // namespace ostrel
