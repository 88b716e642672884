#pragma once

#include <AL/al.h>

#include <string>

#include <ostrel/sound_source.h>

#include "formats/efx_defaults.h"
#include "openal/filter_object.h"
#include "openal/slotted_effect.h"
#include "playback/streaming_engine.h"
#include "runtime/critical_lock.h"

namespace ostrel {

/// A SoundSource over one OpenAL source: the host's slots (position, gains,
/// distances, cone, effect and direct filter) on top of the streaming engine
/// that keeps the source fed while a file plays.
///
/// Locked slots hold `lock_` from start to end; no locked slot calls
/// another. Play, Stop and PlayWithRange take no lock of their own: the
/// engine's rules apply to them.
class StreamingSource final : public SoundSource {
public:
    StreamingSource();
    ~StreamingSource() override;
    StreamingSource(const StreamingSource&) = delete;
    StreamingSource& operator=(const StreamingSource&) = delete;

    void SetPosition(float x, float y, float z) noexcept override;
    void GetPosition(float& x, float& y, float& z) noexcept override;
    void SetDirection(float x, float y, float z) noexcept override;
    void GetDirection(float& x, float& y, float& z) noexcept override;
    void SetVelocity(float x, float y, float z) noexcept override;
    void GetVelocity(float& x, float& y, float& z) noexcept override;
    void MoveTo(float x, float y, float z) noexcept override;
    bool PlayWithRange(const std::string& path, bool loop, float distanceA,
                       float distanceB) noexcept override;
    bool Play(const std::string& path, bool loop) noexcept override;
    bool Stop() noexcept override;
    bool Pause() noexcept override;
    bool IsPlaying() noexcept override;
    bool IsPaused() noexcept override;
    bool IsStopped() noexcept override;
    void SetGain(float gain) noexcept override;
    float GetGain() noexcept override;
    void SetMaxGain(float gain) noexcept override;
    float GetMinGain() noexcept override;
    void SetMinGain(float gain) noexcept override;
    float GetMaxGain() noexcept override;
    void SetMaxDistance(float distance) noexcept override;
    void GetMaxDistance(float& distance) noexcept override;
    void SetReferenceDistance(float distance) noexcept override;
    void GetReferenceDistance(float& distance) noexcept override;
    void SetCone(float innerAngle, float outerAngle, float outerGain) noexcept override;
    void GetCone(float& innerAngle, float& outerAngle, float& outerGain) noexcept override;
    float GetDuration() noexcept override;
    float GetElapsed() noexcept override;
    bool AttachEffect(int effectIndex) noexcept override;
    void DetachEffect() noexcept override;
    bool HasEffect() noexcept override;
    bool SetDirectFilter(int filterKind) noexcept override;
    bool SetEffectParameter(int parameter, float value) noexcept override;
    bool SetEffectParameterVector(int parameter, float x, float y, float z) noexcept override;
    bool LoadEffectPreset(const std::string& name) noexcept override;
    bool SetDirectFilterGains(float gain, float second, float third) noexcept override;
    bool SetEnvironment(EffectEnvironment* environment) noexcept override;

    void SetRelative(bool relative);
    void SetRolloffFactor(float factor);

    /// The OpenAL names, for tests and tools that inspect what OpenAL holds.
    ALuint OpenAlSource() const { return source_; }
    ALuint OpenAlFilter() const { return filter_.Name(); }
    ALuint OpenAlEffect() const { return effect_.EffectName(); }
    /// 0 while no effect is attached: the slot is taken at the attach.
    ALuint OpenAlEffectSlot() const { return effect_.SlotName(); }
    /// The worker of the current (or last) playback.
    int WorkerId() const { return engine_.WorkerId(); }

private:
    void DetachEffectLocked();
    float QueryFloat(ALenum property);
    bool HasState(ALint wanted);
    void ReadVector(ALenum property, float& x, float& y, float& z);

    CriticalLock lock_;
    StreamingEngine engine_;
    /// The engine's source, which every slot addresses.
    const ALuint source_;
    /// The attached effect, fed by auxiliary send 0; attached while loaded.
    SlottedEffect effect_;
    /// The shared environment fed by auxiliary send 1; null for none.
    EffectEnvironment* environment_ = nullptr;
    FilterObject filter_;
    /// The gains of the filter SetDirectFilter applied; null until it has.
    const formats::FilterDefaults* filterGains_ = nullptr;
};

}  // namespace ostrel
