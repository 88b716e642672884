#pragma once

#include <AL/al.h>

namespace ostrel {

/// Sets the default parameters of the effect kind `index` on `effect`, in
/// the order formats::DefaultsForEffect() gives them. False for kinds without
/// defaults (no OpenAL call is made then), without EFX, or when the driver
/// refused any parameter.
bool ApplyEffectDefaults(unsigned index, ALuint effect);

}  // namespace ostrel
