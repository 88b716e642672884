#include "openal/effect_slot.h"

#include "openal/al_capabilities.h"

namespace ostrel {

EffectSlot::EffectSlot() {
    const AlCapabilities& caps = Capabilities();
    if (!caps.efxAvailable || caps.efx.genAuxiliaryEffectSlots == nullptr) return;
    alGetError();
    caps.efx.genAuxiliaryEffectSlots(1, &name_);
    // A refused slot leaves the name at 0; the error is not the caller's.
    if (alGetError() != AL_NO_ERROR) name_ = 0;
}

EffectSlot::~EffectSlot() {
    const AlCapabilities& caps = Capabilities();
    if (caps.efxAvailable) caps.efx.deleteAuxiliaryEffectSlots(1, &name_);
}

}  // namespace ostrel
