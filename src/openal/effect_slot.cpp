#include "openal/effect_slot.h"

#include "openal/al_capabilities.h"
#include "openal/al_error.h"

namespace ostrel {

EffectSlot::EffectSlot() {
    const AlCapabilities& caps = Capabilities();
    if (!caps.efxAvailable || caps.efx.genAuxiliaryEffectSlots == nullptr) return;
    // A refused slot leaves the name at 0; the error is not the caller's.
    if (!AlSucceeds([&] { caps.efx.genAuxiliaryEffectSlots(1, &name_); })) name_ = 0;
}

EffectSlot::~EffectSlot() {
    const AlCapabilities& caps = Capabilities();
    if (caps.efxAvailable) caps.efx.deleteAuxiliaryEffectSlots(1, &name_);
}

}  // namespace ostrel
