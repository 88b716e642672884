#pragma once

#include <AL/al.h>

#include "openal/efx_name.h"

namespace ostrel {

/// An auxiliary effect slot of OpenAL's, deleted with the holder. Slots are
/// few (OpenAL Soft gives a context 64) and each costs the mixer whether
/// or not anything plays into it, so one is taken only when an effect needs
/// it. Empty (name 0) when it holds none. Move-only; never throws.
class EffectSlot {
public:
    EffectSlot() = default;

    /// A new slot; empty when EFX is unavailable or OpenAL has no slot left.
    static EffectSlot Take();

    ALuint Name() const { return name_.Name(); }
    explicit operator bool() const { return static_cast<bool>(name_); }
    /// Gives the slot back to OpenAL now; the holder is empty afterwards.
    void Reset() { name_.Reset(); }

private:
    EffectSlotName name_;
};

}  // namespace ostrel
