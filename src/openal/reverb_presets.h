#pragma once

#include <AL/al.h>
#include <AL/efx-presets.h>

#include <cstddef>
#include <optional>
#include <string>

namespace ostrel {

/// The settings of the preset named `name` (one of ReverbPresetNames); null
/// for a name that is none. Thread safety: any thread.
const EFXEAXREVERBPROPERTIES* FindReverbPreset(const std::string& name);

/// The settings of the preset at `index` of ReverbPresetNames (below
/// ReverbPresetCount), for the tests that hold them to efx-presets.h.
const EFXEAXREVERBPROPERTIES& ReverbPresetAt(std::size_t index);

/// What `preset` sets the single-valued parameter `number` of an effect of
/// the kind `effectIndex` (EffectReverb or EffectEaxReverb) to; nothing for a
/// parameter the preset does not set there (the pans and the decay limit
/// included) and for other kinds. Thread safety: any thread.
std::optional<float> PresetValue(const EFXEAXREVERBPROPERTIES& preset, unsigned effectIndex,
                                 int number);

/// Sets `preset` on `effect`, whose type is `type`: every field on an EAX
/// reverb, the fields a standard reverb has on one. False for any other
/// type (nothing is set then), without EFX, or when OpenAL refused a value.
bool ApplyReverbPreset(const EFXEAXREVERBPROPERTIES& preset, ALint type, ALuint effect);

}  // namespace ostrel
