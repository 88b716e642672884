/*
 * Makes an effect in two steps, name first and type second, and hands it out only when both
 * succeeded.
 */
#include "openal/effect_object.h"

#include <AL/efx.h>

#include "openal/al_capabilities.h"
#include "openal/al_error.h"

namespace ostrel {

EffectObject EffectObject::Create(ALint type) {
    if (Capabilities().efx.effecti == nullptr) return {};
    EffectObject effect;
    effect.name_ = EffectName::Make();
    if (!effect) return {};
    const ALuint name = effect.Name();
    // A refused type deletes the name again.
    if (!AlSucceeds([&] { Capabilities().efx.effecti(name, AL_EFFECT_TYPE, type); }))
        effect.Reset();
    return effect;
}

}  // namespace ostrel
