#pragma once

#include <AL/al.h>

#include <memory>
#include <string>

#include <ostrel/effect_environment.h>

#include "openal/slotted_effect.h"
#include "runtime/critical_lock.h"

namespace ostrel {

/// A shared environment: one effect in one auxiliary effect slot that any
/// number of sources feed through their send 1 (StreamingSource::SetEnvironment).
///
/// Every operation holds `lock_` from start to end; none calls another.
class OpenAlEnvironment final : public EffectEnvironment {
public:
    /// A new environment of the kind `effectIndex`; null without EFX, for a
    /// kind the driver lacks, when OpenAL has no slot left or memory runs out.
    static std::unique_ptr<OpenAlEnvironment> Create(unsigned effectIndex) noexcept;

    OpenAlEnvironment() = default;
    ~OpenAlEnvironment();
    OpenAlEnvironment(const OpenAlEnvironment&) = delete;
    OpenAlEnvironment& operator=(const OpenAlEnvironment&) = delete;

    unsigned GetEffectIndex() noexcept override;
    bool SetParameter(int parameter, float value) noexcept override;
    bool SetParameterVector(int parameter, float x, float y, float z) noexcept override;
    bool GetParameter(int parameter, float& value) noexcept override;
    bool LoadPreset(const std::string& name) noexcept override;
    void SetGain(float gain) noexcept override;
    float GetGain() noexcept override;

    /// The slot the sources' sends feed. Fixed from creation on, so it is
    /// read without the lock.
    ALuint SlotName() const { return effect_.SlotName(); }

private:
    CriticalLock lock_;
    SlottedEffect effect_;
};

}  // namespace ostrel
