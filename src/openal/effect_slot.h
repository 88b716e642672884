#pragma once

#include <AL/al.h>

namespace ostrel {

/// A source's auxiliary effect slot; holds 0 when EFX is unavailable or the
/// driver refused the slot.
class EffectSlot {
public:
    EffectSlot();
    ~EffectSlot();
    EffectSlot(const EffectSlot&) = delete;
    EffectSlot& operator=(const EffectSlot&) = delete;

    ALuint Name() const { return name_; }

private:
    ALuint name_ = 0;
};

}  // namespace ostrel
