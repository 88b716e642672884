#pragma once

#include <AL/al.h>

namespace ostrel {

namespace formats {
struct EfxParameter;
}

/// Sets one parameter of `effect` through the setter its type takes (a
/// Vector gets `value` in each component), without reading OpenAL's error.
/// EFX must be available.
void SetEfxValue(ALuint effect, const formats::EfxParameter& parameter, float value);

/// Sets the default parameters of the effect kind `index` on `effect`, in
/// the order formats::DefaultsForEffect() gives them. False for kinds without
/// defaults (no OpenAL call is made then), without EFX, or when the driver
/// refused any parameter.
bool ApplyEffectDefaults(unsigned index, ALuint effect);

}  // namespace ostrel
