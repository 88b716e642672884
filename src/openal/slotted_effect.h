#pragma once

#include <AL/al.h>

#include <string>

#include "openal/effect_object.h"
#include "openal/effect_slot.h"

namespace ostrel {

/// One effect loaded into an auxiliary effect slot, both owned: what a source
/// attaches and what a shared environment is. OpenAL copies an effect's
/// parameters into a slot only when the effect is loaded into it, so every
/// change is loaded again to be heard at once.
///
/// Not locked: its owner serialises the calls. Move-only; never throws.
class SlottedEffect {
public:
    SlottedEffect() = default;

    /// Makes a new effect of the kind `index` (an EffectIndex, one the
    /// driver supports), with the library's settings for the kinds it has
    /// them for and EFX's defaults for the others, and loads it into the
    /// slot held, replacing the effect held, or into a slot taken now. False
    /// when OpenAL has no slot left or refuses the kind or the settings (no
    /// effect is held then).
    bool Load(unsigned index);
    /// Empties the slot, deletes the effect and gives the slot back.
    void Clear();

    /// The checks of the public parameter operations: false, changing
    /// nothing, without an effect, for a number that is no parameter of the
    /// kind (of the right shape), a value outside EFX's range, a fraction for
    /// an integer parameter, or a vector longer than 1.
    bool SetParameter(int number, float value);
    bool SetParameterVector(int number, float x, float y, float z);
    bool GetParameter(int number, float& value) const;
    /// False for an unknown name and for kinds that are no reverb.
    bool LoadPreset(const std::string& name);

    void SetGain(float gain);
    /// 0.0 when OpenAL answers nothing.
    float GetGain() const;

    bool Loaded() const { return static_cast<bool>(effect_); }
    unsigned Index() const { return index_; }
    ALuint SlotName() const { return slot_.Name(); }
    ALuint EffectName() const { return effect_.Name(); }

private:
    bool Reload();

    EffectSlot slot_;
    EffectObject effect_;
    unsigned index_ = 0;
};

}  // namespace ostrel
