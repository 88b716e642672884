/*
 * Pairs one effect object with the auxiliary slot it sounds through and keeps the two in step.
 * Load takes the slot, creates the effect and records its kind in index_, which later selects the
 * parameter table that the setters and the getter check against. A setter validates the value,
 * writes it to the effect object and then calls Reload so the slot picks it up. Reads come from
 * the effect object, while the gain lives on the slot itself.
 */
#include "openal/slotted_effect.h"

#include <AL/efx.h>

#include <cmath>

#include <ostrel/effect_index.h>

#include "formats/efx_defaults.h"
#include "openal/al_capabilities.h"
#include "openal/al_error.h"
#include "openal/effect_defaults.h"
#include "openal/reverb_presets.h"

namespace ostrel {

namespace {

bool InRange(const formats::EfxParameter& parameter, float value) {
    // The negated form also refuses NaN.
    if (!(value >= parameter.minimum && value <= parameter.maximum)) return false;
    // Integer parameters take whole numbers only: 3.0 passes, while 2.5 is refused because floor
    // gives 2.0.
    return parameter.type != formats::EfxValueType::Integer || std::floor(value) == value;
}

}  // namespace

bool SlottedEffect::Load(unsigned index) {
    const AlCapabilities& caps = Capabilities();
    const ALint type = EffectTypeForIndex(index);
    if (!caps.efxAvailable || type == AL_EFFECT_NULL) return false;
    // A slot already held is reused, so its name survives a change of effect. A load that fails
    // later keeps the slot for the next attempt; only Clear gives it back.
    if (!slot_) slot_ = EffectSlot::Take();
    if (!slot_) return false;
    // Emptied before anything can fail, so a failed load leaves the slot without the earlier
    // effect.
    caps.efx.auxiliaryEffectSloti(slot_.Name(), AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    // The replaced effect is not reachable any more; keeping it would leak
    // one driver object per load.
    effect_.Reset();
    effect_ = EffectObject::Create(type);
    if (!effect_) return false;
    // Neither a failed load nor Clear resets this, so it describes the effect only while Loaded()
    // is true.
    index_ = index;
    // The settings go into the effect before Reload, so the slot receives them all in one load.
    // Kinds without a table skip this step.
    if (formats::DefaultsForEffect(index) != nullptr && !ApplyEffectDefaults(index, EffectName())) {
        effect_.Reset();
        return false;
    }
    if (!Reload()) {
        effect_.Reset();
        return false;
    }
    return true;
}

void SlottedEffect::Clear() {
    const AlCapabilities& caps = Capabilities();
    if (slot_ && caps.efxAvailable)
        caps.efx.auxiliaryEffectSloti(slot_.Name(), AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    effect_.Reset();
    slot_.Reset();
}

// Needs both the slot and the effect to be held, which callers establish first.
bool SlottedEffect::Reload() {
    const AlCapabilities& caps = Capabilities();
    return AlSucceeds([&] {
        caps.efx.auxiliaryEffectSloti(slot_.Name(), AL_EFFECTSLOT_EFFECT,
                                      static_cast<ALint>(EffectName()));
    });
}

bool SlottedEffect::SetParameter(int number, float value) {
    if (!Loaded()) return false;
    const formats::EfxParameter* parameter = formats::FindEffectParameter(index_, number);
    if (parameter == nullptr || parameter->type == formats::EfxValueType::Vector ||
        !InRange(*parameter, value)) {
        return false;
    }
    return AlSucceeds([&] { SetEfxValue(EffectName(), *parameter, value); }) && Reload();
}

bool SlottedEffect::SetParameterVector(int number, float x, float y, float z) {
    if (!Loaded()) return false;
    const formats::EfxParameter* parameter = formats::FindEffectParameter(index_, number);
    if (parameter == nullptr || parameter->type != formats::EfxValueType::Vector) return false;
    // A pan's length is how focused the sound is, up to 1. A little slack
    // lets a unit vector written in floats through.
    const float length = std::sqrt(x * x + y * y + z * z);
    // The negated test also refuses a NaN component. With a maximum of 1, a length of 1.0000005
    // passes and 1.00001 does not.
    if (!(length <= parameter->maximum + 1e-6f)) return false;
    const EfxEntryPoints& e = Capabilities().efx;
    const ALfloat components[3] = {x, y, z};
    return AlSucceeds([&] { e.effectfv(EffectName(), number, components); }) && Reload();
}

bool SlottedEffect::GetParameter(int number, float& value) const {
    if (!Loaded()) return false;
    const formats::EfxParameter* parameter = formats::FindEffectParameter(index_, number);
    if (parameter == nullptr || parameter->type == formats::EfxValueType::Vector) return false;
    const EfxEntryPoints& e = Capabilities().efx;
    // Integer parameters are read through the integer call and widened to float. On failure the
    // caller's value stays untouched.
    if (parameter->type == formats::EfxValueType::Integer) {
        ALint held = 0;
        if (!AlSucceeds([&] { e.getEffecti(EffectName(), number, &held); })) return false;
        value = static_cast<float>(held);
        return true;
    }
    ALfloat held = 0.0f;
    if (!AlSucceeds([&] { e.getEffectf(EffectName(), number, &held); })) return false;
    value = held;
    return true;
}

bool SlottedEffect::LoadPreset(const std::string& name) {
    if (!Loaded() || (index_ != EffectReverb && index_ != EffectEaxReverb)) return false;
    const EFXEAXREVERBPROPERTIES* preset = FindReverbPreset(name);
    if (preset == nullptr) return false;
    return ApplyReverbPreset(*preset, EffectTypeForIndex(index_), EffectName()) && Reload();
}

// Gain belongs to the slot, so it needs no Reload and can be set while no effect is loaded. A
// refusal is not reported to the caller.
void SlottedEffect::SetGain(float gain) {
    if (!slot_) return;
    Capabilities().efx.auxiliaryEffectSlotf(slot_.Name(), AL_EFFECTSLOT_GAIN, gain);
    DrainAlErrors();
}

float SlottedEffect::GetGain() const {
    if (!slot_) return 0.0f;
    ALfloat gain = 0.0f;
    if (!AlSucceeds([&] {
            Capabilities().efx.getAuxiliaryEffectSlotf(slot_.Name(), AL_EFFECTSLOT_GAIN, &gain);
        })) {
        return 0.0f;
    }
    return gain;
}

}  // namespace ostrel
