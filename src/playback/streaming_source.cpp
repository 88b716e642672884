#include "playback/streaming_source.h"

#include <AL/efx.h>

#include "decoders/decoder_choice.h"
#include "formats/efx_defaults.h"
#include "openal/al_capabilities.h"
#include "openal/al_error.h"
#include "openal/filter_settings.h"
#include "platform/regular_file.h"
#include "playback/openal_environment.h"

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
    SetEnvironment(nullptr);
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
    const auto index = static_cast<unsigned>(effectIndex);
    if (!IsEffectIndexSupported(index)) return false;
    // A kind the driver has but the library has no settings for ends what
    // was attached, and takes no slot.
    if (!IsAttachableEffect(index)) {
        DetachEffectLocked();
        return false;
    }
    alSource3i(source_, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    // A source without an effect takes its slot here; when OpenAL has none
    // left, nothing was attached and nothing changes.
    if (!effect_.Load(index)) {
        effect_.Clear();
        return false;
    }
    alSource3i(source_, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(effect_.SlotName()), 0,
               AL_FILTER_NULL);
    return true;
}

void StreamingSource::DetachEffect() noexcept {
    LockGuard guard(lock_);
    DetachEffectLocked();
}

void StreamingSource::DetachEffectLocked() {
    if (!Capabilities().efxAvailable) return;
    alSource3i(source_, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    // The slot goes back to OpenAL, where another source can take it.
    effect_.Clear();
}

bool StreamingSource::HasEffect() noexcept {
    LockGuard guard(lock_);
    return effect_.Loaded();
}

bool StreamingSource::SetDirectFilter(int filterKind) noexcept {
    const AlCapabilities& caps = Capabilities();
    if (!caps.efxAvailable) return false;
    LockGuard guard(lock_);
    if (filterGains_ != nullptr) return true;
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
    // A number that was no kind got a low-pass filter, and moves as one.
    filterGains_ = formats::DefaultsForFilter(filterKind);
    if (filterGains_ == nullptr) filterGains_ = formats::DefaultsForFilter(FilterLowpass);
    alSourcei(source_, AL_DIRECT_FILTER, static_cast<ALint>(filter_.Name()));
    DrainAlErrors();
    return true;
}

bool StreamingSource::SetEffectParameter(int parameter, float value) noexcept {
    LockGuard guard(lock_);
    return effect_.SetParameter(parameter, value);
}

bool StreamingSource::SetEffectParameterVector(int parameter, float x, float y, float z) noexcept {
    LockGuard guard(lock_);
    return effect_.SetParameterVector(parameter, x, y, z);
}

bool StreamingSource::LoadEffectPreset(const std::string& name) noexcept {
    LockGuard guard(lock_);
    return effect_.LoadPreset(name);
}

bool StreamingSource::SetDirectFilterGains(float gain, float second, float third) noexcept {
    const AlCapabilities& caps = Capabilities();
    if (!caps.efxAvailable) return false;
    LockGuard guard(lock_);
    if (filterGains_ == nullptr) return false;
    const formats::FilterDefaults& defaults = *filterGains_;
    // The arguments come in EFX's order of the gains' numbers (1, 2, 3: for
    // the band-pass filter gain, LF, HF), which is not the order the library
    // sets them in.
    const float values[3] = {gain, second, third};
    const auto valueOf = [&](const formats::EfxParameter& p) { return values[p.number - 1]; };
    for (std::size_t i = 0; i < defaults.gainCount; ++i) {
        const formats::EfxParameter& p = defaults.gains[i];
        if (!(valueOf(p) >= p.minimum && valueOf(p) <= p.maximum)) return false;
    }
    const ALuint filter = filter_.Name();
    return AlSucceeds([&] {
        for (std::size_t i = 0; i < defaults.gainCount; ++i)
            caps.efx.filterf(filter, defaults.gains[i].number, valueOf(defaults.gains[i]));
        // A source copies its filter's values when it is given the filter.
        alSourcei(source_, AL_DIRECT_FILTER, static_cast<ALint>(filter));
    });
}

bool StreamingSource::SetEnvironment(EffectEnvironment* environment) noexcept {
    const AlCapabilities& caps = Capabilities();
    if (!caps.efxAvailable || caps.auxSendCount < 2) return false;
    LockGuard guard(lock_);
    if (environment == environment_) return true;
    // Every environment the host can hold was made by the device, as this type.
    const ALuint slot = environment == nullptr
                            ? 0
                            : static_cast<OpenAlEnvironment*>(environment)->SlotName();
    if (!AlSucceeds([&] {
            alSource3i(source_, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(slot), 1,
                       AL_FILTER_NULL);
        })) {
        return false;
    }
    environment_ = environment;
    return true;
}

}  // namespace ostrel
