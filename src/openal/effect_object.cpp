/*
 * Creates, moves and deletes one OpenAL effect name through the EFX entry points held by
 * Capabilities(). A move empties its source through Release, so two objects never end up deleting
 * the same name.
 */
#include "openal/effect_object.h"

#include <AL/efx.h>

#include "openal/al_capabilities.h"
#include "openal/al_error.h"

namespace ostrel {

EffectObject& EffectObject::operator=(EffectObject&& other) noexcept {
    if (this != &other) {
        // The effect held so far is deleted first, or its name would be lost.
        Reset();
        name_ = other.Release();
    }
    return *this;
}

EffectObject EffectObject::Create(ALint type) {
    const EfxEntryPoints& e = Capabilities().efx;
    // deleteEffects is required up front because a refused type is undone through Reset.
    if (e.genEffects == nullptr || e.effecti == nullptr || e.deleteEffects == nullptr) return {};
    ALuint name = 0;
    if (!AlSucceeds([&] { e.genEffects(1, &name); })) return {};
    EffectObject effect(name);
    if (!AlSucceeds([&] { e.effecti(name, AL_EFFECT_TYPE, type); })) effect.Reset();
    return effect;
}

void EffectObject::Reset() {
    if (name_ == 0) return;
    const EfxEntryPoints& e = Capabilities().efx;
    if (e.deleteEffects != nullptr) e.deleteEffects(1, &name_);
    name_ = 0;
}

ALuint EffectObject::Release() {
    const ALuint name = name_;
    name_ = 0;
    return name;
}

}  // namespace ostrel
