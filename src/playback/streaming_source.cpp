#include "playback/streaming_source.h"

#include <AL/efx.h>

#include "decoders/decoder_choice.h"
#include "openal/al_capabilities.h"
#include "openal/al_error.h"
#include "openal/effect_defaults.h"
#include "openal/filter_settings.h"
#include "platform/regular_file.h"

namespace ostrel {

StreamingSource::StreamingSource() : source_(engine_.Source()) {
    // Reserves the name the direct filter will use; it filters nothing
    // until SetDirectFilter gives it a kind.
    filter_ = FilterObject::Generate();
    filter_.SetType(AL_FILTER_NULL);
}

StreamingSource::~StreamingSource() {
    Stop();
    DetachEffect();
    effect_.Reset();
    if (filter_) {
        alSourcei(source_, AL_DIRECT_FILTER, AL_FILTER_NULL);
        filter_.Reset();
    }
    // The OpenAL source and buffers go with the context, which the device
    // destroys before its sources.
}

// --- spatial slots ---------------------------------------------------------

void StreamingSource::SetPosition(float x, float y, float z) noexcept {
    LockGuard guard(lock_);
    alSource3f(source_, AL_POSITION, x, y, z);
}

void StreamingSource::GetPosition(float& x, float& y, float& z) noexcept {
    ReadVector(AL_POSITION, x, y, z);
}

void StreamingSource::SetDirection(float x, float y, float z) noexcept {
    LockGuard guard(lock_);
    alSource3f(source_, AL_DIRECTION, x, y, z);
}

void StreamingSource::GetDirection(float& x, float& y, float& z) noexcept {
    ReadVector(AL_DIRECTION, x, y, z);
}

void StreamingSource::SetVelocity(float x, float y, float z) noexcept {
    LockGuard guard(lock_);
    alSource3f(source_, AL_VELOCITY, x, y, z);
}

void StreamingSource::GetVelocity(float& x, float& y, float& z) noexcept {
    ReadVector(AL_VELOCITY, x, y, z);
}

void StreamingSource::MoveTo(float x, float y, float z) noexcept {
    LockGuard guard(lock_);
    float oldX = 0.0f, oldY = 0.0f, oldZ = 0.0f;
    GetPosition(oldX, oldY, oldZ);
    // Velocity first: OpenAL then never sees the new position with the old
    // velocity.
    alSource3f(source_, AL_VELOCITY, x - oldX, y - oldY, z - oldZ);
    alSource3f(source_, AL_POSITION, x, y, z);
}

void StreamingSource::ReadVector(ALenum property, float& x, float& y, float& z) {
    ALfloat v[3] = {0.0f, 0.0f, 0.0f};
    alGetSourcefv(source_, property, v);
    x = v[0];
    y = v[1];
    z = v[2];
}

// --- playback slots --------------------------------------------------------

bool StreamingSource::PlayWithRange(const std::string& path, bool loop, float distanceA,
                                    float distanceB) noexcept {
    SetMaxDistance(distanceA < distanceB ? distanceB : distanceA);
    SetReferenceDistance(distanceB < distanceA ? distanceB : distanceA);
    SetRelative(false);
    SetRolloffFactor(1.0f);
    return Play(path, loop);
}

bool StreamingSource::Play(const std::string& path, bool loop) noexcept {
    Stop();
    // OpenAL hands out a limited number of sources (256 on OpenAL Soft);
    // past that this object has none, and nothing it queued would be heard.
    if (engine_.Source() == 0) return false;
    // A device that is gone plays nothing again.
    if (!StreamingEngine::DeviceConnected()) return false;
    // Only a regular file can be played, and the check must not open it: a
    // FIFO would hold Play until a writer came, and a device such as
    // /dev/zero would never end. Looked at by name only, so it costs nothing.
    if (!platform::IsRegularFile(path.c_str())) return false;
    std::unique_ptr<StreamDecoder> decoder;
    try {
        decoder = ChooseDecoder(path);
    } catch (...) {
        return false;
    }
    if (!decoder || !decoder->Open(path.c_str())) return false;
    engine_.Start(std::move(decoder), loop);
    return true;
}

bool StreamingSource::Stop() noexcept { return engine_.Stop(); }

bool StreamingSource::Pause() noexcept {
    LockGuard guard(lock_);
    alSourcePause(source_);
    return true;
}

bool StreamingSource::HasState(ALint wanted) {
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state == wanted;
}

bool StreamingSource::IsPlaying() noexcept { return HasState(AL_PLAYING); }
bool StreamingSource::IsPaused() noexcept { return HasState(AL_PAUSED); }
bool StreamingSource::IsStopped() noexcept { return HasState(AL_STOPPED); }

// --- gains, distances, cone ------------------------------------------------

float StreamingSource::QueryFloat(ALenum property) {
    ALfloat value = 0.0f;
    alGetSourcef(source_, property, &value);
    return value;
}

void StreamingSource::SetGain(float gain) noexcept {
    LockGuard guard(lock_);
    alSourcef(source_, AL_GAIN, gain);
}

float StreamingSource::GetGain() noexcept { return QueryFloat(AL_GAIN); }

void StreamingSource::SetMaxGain(float gain) noexcept {
    LockGuard guard(lock_);
    alSourcef(source_, AL_MAX_GAIN, gain);
}

float StreamingSource::GetMinGain() noexcept { return QueryFloat(AL_MIN_GAIN); }

void StreamingSource::SetMinGain(float gain) noexcept {
    LockGuard guard(lock_);
    alSourcef(source_, AL_MIN_GAIN, gain);
}

float StreamingSource::GetMaxGain() noexcept { return QueryFloat(AL_MAX_GAIN); }

void StreamingSource::SetMaxDistance(float distance) noexcept {
    LockGuard guard(lock_);
    alSourcef(source_, AL_MAX_DISTANCE, distance);
}

void StreamingSource::GetMaxDistance(float& distance) noexcept {
    ALfloat value = 0.0f;
    alGetSourcefv(source_, AL_MAX_DISTANCE, &value);
    distance = value;
}

void StreamingSource::SetReferenceDistance(float distance) noexcept {
    LockGuard guard(lock_);
    alSourcef(source_, AL_REFERENCE_DISTANCE, distance);
}

void StreamingSource::GetReferenceDistance(float& distance) noexcept {
    ALfloat value = 0.0f;
    alGetSourcefv(source_, AL_REFERENCE_DISTANCE, &value);
    distance = value;
}

void StreamingSource::SetCone(float innerAngle, float outerAngle, float outerGain) noexcept {
    LockGuard guard(lock_);
    alSourcef(source_, AL_CONE_INNER_ANGLE, innerAngle);
    alSourcef(source_, AL_CONE_OUTER_ANGLE, outerAngle);
    alSourcef(source_, AL_CONE_OUTER_GAIN, outerGain);
}

void StreamingSource::GetCone(float& innerAngle, float& outerAngle, float& outerGain) noexcept {
    alGetSourcef(source_, AL_CONE_INNER_ANGLE, &innerAngle);
    alGetSourcef(source_, AL_CONE_OUTER_ANGLE, &outerAngle);
    alGetSourcef(source_, AL_CONE_OUTER_GAIN, &outerGain);
}

void StreamingSource::SetRelative(bool relative) {
    LockGuard guard(lock_);
    alSourcei(source_, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
}

void StreamingSource::SetRolloffFactor(float factor) {
    LockGuard guard(lock_);
    alSourcef(source_, AL_ROLLOFF_FACTOR, factor);
}

float StreamingSource::GetDuration() noexcept { return engine_.Duration(); }

float StreamingSource::GetElapsed() noexcept { return engine_.Elapsed(); }

// --- effect and filter -----------------------------------------------------

bool StreamingSource::AttachEffect(int effectIndex) noexcept {
    LockGuard guard(lock_);
    const AlCapabilities& caps = Capabilities();
    if (!caps.efxAvailable) return false;
    const auto index = static_cast<unsigned>(effectIndex);
    const ALint type = EffectTypeForIndex(index);
    if (type == AL_EFFECT_NULL || !IsEffectIndexSupported(index)) return false;
    if (effectAttached_) DetachEffectLocked();
    // The replaced effect is not reachable any more; keeping it would leak
    // one driver object per attach.
    effect_.Reset();
    effect_ = EffectObject::Create(type);
    if (!effect_) return false;
    if (!ApplyEffectDefaults(index, effect_.Name())) {
        effect_.Reset();
        return false;
    }
    caps.efx.auxiliaryEffectSloti(effectSlot_.Name(), AL_EFFECTSLOT_EFFECT,
                                  static_cast<ALint>(effect_.Name()));
    alSource3i(source_, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(effectSlot_.Name()), 0,
               AL_FILTER_NULL);
    effectAttached_ = true;
    return true;
}

void StreamingSource::DetachEffect() noexcept {
    LockGuard guard(lock_);
    DetachEffectLocked();
}

void StreamingSource::DetachEffectLocked() {
    const AlCapabilities& caps = Capabilities();
    if (!caps.efxAvailable) return;
    alSource3i(source_, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    caps.efx.auxiliaryEffectSloti(effectSlot_.Name(), AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    effectAttached_ = false;
}

bool StreamingSource::HasEffect() noexcept {
    LockGuard guard(lock_);
    return effectAttached_;
}

bool StreamingSource::SetDirectFilter(int filterKind) noexcept {
    const AlCapabilities& caps = Capabilities();
    if (!caps.efxAvailable) return false;
    LockGuard guard(lock_);
    if (filterApplied_) return true;
    DrainAlErrors();
    // A number that is no kind is not checked: it gets a filter that passes
    // everything (see SettingsForFilterKind).
    if (filterKind >= 0 && filterKind < FilterKindCount &&
        !caps.filterSupported[static_cast<unsigned>(filterKind)]) {
        return false;
    }
    // The placeholder from construction is replaced, not leaked.
    filter_.Reset();
    filter_ = FilterObject::Generate();
    if (!filter_ || !filter_.Configure(SettingsForFilterKind(filterKind))) return false;
    filterApplied_ = true;
    alSourcei(source_, AL_DIRECT_FILTER, static_cast<ALint>(filter_.Name()));
    DrainAlErrors();
    return true;
}

bool StreamingSource::SetEffectParameter(int, float) noexcept { return false; }

bool StreamingSource::SetEffectParameterVector(int, float, float, float) noexcept { return false; }

bool StreamingSource::LoadEffectPreset(const std::string&) noexcept { return false; }

bool StreamingSource::SetDirectFilterGains(float, float, float) noexcept { return false; }

bool StreamingSource::SetEnvironment(EffectEnvironment*) noexcept { return false; }

}  // namespace ostrel
