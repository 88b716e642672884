#include "device/openal_device.h"

#include <AL/al.h>
#include <AL/efx.h>

#include "decoders/sndfile/sndfile_library.h"
#include "device/output_choice.h"
#include "openal/al_capabilities.h"
#include "runtime/make_unique_or_null.h"

namespace ostrel {

OpenAlDevice::OpenAlDevice() : lock_(std::make_unique<CriticalLock>()) {}

OpenAlDevice::~OpenAlDevice() = default;

std::string OpenAlDevice::GetVersion() noexcept { return LibraryVersion; }

std::string OpenAlDevice::GetVendor() noexcept { return LibraryVendor; }

bool OpenAlDevice::IsFormatSupported(const int& kind) noexcept {
    switch (kind) {
    case KindWave:
    case KindOggVorbis:
    case KindMpeg:
    case KindXm:
    case KindIt:
    case KindMod:
    case KindS3m:
    // Two numbers without a documented kind that hosts have always been
    // told are supported.
    case 8:
    case 17: return true;
    case KindSndFile: return IsSndFileLoaded();
    default: return false;
    }
}

SoundSource* OpenAlDevice::CreateSource() noexcept {
    try {
        sources_.push_back(std::make_unique<StreamingSource>());
        return sources_.back().get();
    } catch (...) {
        // Memory ran out for the object or the list; nothing else throws.
        return nullptr;
    }
}

AudioListener* OpenAlDevice::GetListener(float x, float y, float z) noexcept {
    if (!listener_) {
        listener_ = MakeUniqueOrNull<OpenAlListener>();
        if (!listener_) return nullptr;
    }
    listener_->SetPosition(x, y, z);
    return listener_.get();
}

Recorder* OpenAlDevice::CreateRecorder(const std::string& baseName) noexcept {
    try {
        recorders_.push_back(std::make_unique<CaptureRecorder>(baseName));
        return recorders_.back().get();
    } catch (...) {
        // Memory ran out for the object or the list; nothing else throws.
        return nullptr;
    }
}

void OpenAlDevice::SetMetersPerUnit(float metersPerUnit) noexcept {
    alListenerf(AL_METERS_PER_UNIT, metersPerUnit);
}

float OpenAlDevice::GetMetersPerUnit() noexcept {
    ALfloat value = 1.0f;
    alGetListenerf(AL_METERS_PER_UNIT, &value);
    return value;
}

bool OpenAlDevice::IsAuxSendCountKnown() noexcept { return Capabilities().auxSendCountKnown; }

void OpenAlDevice::SetDoppler(float factor, float velocity) noexcept {
    alDopplerFactor(factor);
    alDopplerVelocity(velocity);
}

int DistanceModelFor(int model) {
    switch (model) {
    case DistanceInverse: return AL_INVERSE_DISTANCE;
    case DistanceInverseClamped: return AL_INVERSE_DISTANCE_CLAMPED;
    case DistanceLinear: return AL_LINEAR_DISTANCE;
    case DistanceLinearClamped: return AL_LINEAR_DISTANCE_CLAMPED;
    case DistanceExponent: return AL_EXPONENT_DISTANCE;
    case DistanceExponentClamped: return AL_EXPONENT_DISTANCE_CLAMPED;
    default: return AL_NONE;  // DistanceNone, and every number that is no model
    }
}

void OpenAlDevice::SetDistanceModel(const int& model) noexcept {
    alDistanceModel(DistanceModelFor(model));
}

bool OpenAlDevice::IsEffectSupported(unsigned effectIndex) noexcept {
    return IsEffectIndexSupported(effectIndex);
}

EffectEnvironment* OpenAlDevice::CreateEnvironment(unsigned effectIndex) noexcept {
    if (!open_) return nullptr;
    std::unique_ptr<OpenAlEnvironment> environment = OpenAlEnvironment::Create(effectIndex);
    if (!environment) return nullptr;
    try {
        environments_.push_back(std::move(environment));
    } catch (...) {
        // Memory ran out for the list; the environment goes with its slot.
        return nullptr;
    }
    return environments_.back().get();
}

void OpenAlDevice::ReleaseOpenAl() {
    alcMakeContextCurrent(nullptr);
    if (context_ != nullptr) alcDestroyContext(context_);
    if (device_ != nullptr) alcCloseDevice(device_);
    context_ = nullptr;
    device_ = nullptr;
}

bool OpenAlDevice::Open() {
    if (!lock_) return false;
    LockGuard guard(*lock_);
    if (open_) return false;

    const ALCint base[] = {ALC_MAX_AUXILIARY_SENDS, 4, 0};
    ALCint attributes[16] = {};
    device_ = OpenChosenOutput(base, attributes, 16);
    if (device_ == nullptr) return false;
    context_ = alcCreateContext(device_, attributes);
    if (context_ == nullptr) {
        ReleaseOpenAl();
        return false;
    }
    if (alcMakeContextCurrent(context_) != ALC_TRUE || alcGetError(device_) != ALC_NO_ERROR) {
        ReleaseOpenAl();
        return false;
    }

    ProbeContext(context_);
    LoadEfx(device_);
    LoadXram();

    open_ = true;
    // Out of memory here leaves the listener to GetListener, which tries again.
    if (!listener_) listener_ = MakeUniqueOrNull<OpenAlListener>();
    if (listener_) listener_->SetPosition(0.0f, 0.0f, 0.0f);
    return true;
}

void OpenAlDevice::Close() {
    // The streaming workers call OpenAL on every pass; they end before the
    // context and device go, or they would call into them while OpenAL tears
    // them down.
    for (auto& source : sources_) {
        if (source) source->Stop();
    }
    // OpenAL goes next, so the objects below release their names into a
    // context that no longer exists, which OpenAL rejects harmlessly.
    ReleaseOpenAl();

    // Sources go before the environments their sends point at.
    for (auto& source : sources_) source.reset();
    for (auto& environment : environments_) environment.reset();
    open_ = false;
    for (auto& recorder : recorders_) recorder.reset();
    listener_.reset();
    lock_.reset();
}

}  // namespace ostrel
