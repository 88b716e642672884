#include "openal/effect_slot.h"

#include "openal/al_capabilities.h"

namespace ostrel {

// A refused slot leaves the holder empty; the error is not the caller's.
EffectSlot::EffectSlot() {
    if (Capabilities().efxAvailable) name_ = EffectSlotName::Make();
}

}  // namespace ostrel
