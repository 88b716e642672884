#pragma once

#include <AL/al.h>

#include "openal/efx_name.h"

namespace ostrel {

/// A source's auxiliary effect slot; holds 0 when EFX is unavailable or the
/// driver refused the slot. Move-only; never throws.
class EffectSlot {
public:
    EffectSlot();

    ALuint Name() const { return name_.Name(); }

private:
    EffectSlotName name_;
};

}  // namespace ostrel
