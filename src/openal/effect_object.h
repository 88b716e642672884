#pragma once

#include <AL/al.h>

#include "openal/efx_name.h"

namespace ostrel {

/// An OpenAL effect name, deleted with the object. Empty (name 0) when it
/// holds none. Move-only; never throws.
class EffectObject {
public:
    EffectObject() = default;

    /// A new effect of `type`. Empty, with nothing left behind in OpenAL, when
    /// EFX lacks the entry points or the driver refuses the type.
    static EffectObject Create(ALint type);

    ALuint Name() const { return name_.Name(); }
    explicit operator bool() const { return static_cast<bool>(name_); }
    /// Deletes the effect now; the object is empty afterwards.
    void Reset() { name_.Reset(); }

private:
    EffectName name_;
};

}  // namespace ostrel
