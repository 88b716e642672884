#include "openal/effect_slot.h"

#include "openal/al_capabilities.h"

namespace ostrel {

// A refused slot leaves the holder empty; the error is not the caller's.
EffectSlot EffectSlot::Take() {
    EffectSlot slot;
    if (Capabilities().efxAvailable) slot.name_ = EffectSlotName::Make();
    return slot;
}

}  // namespace ostrel
