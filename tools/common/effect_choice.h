#pragma once

#include <ostrel/effect_index.h>
#include <ostrel/filter_kind.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "formats/efx_defaults.h"

namespace ostrel::tools {

/// One property of an effect that the library sets when it attaches the
/// effect: its EFX number, name, range, unit and the library's value, from
/// the library's own table. The value is the only one the library can set.
using EffectParameter = ostrel::formats::EfxParameter;

/// An effect ostrel-play can attach, by the name --effect takes.
struct EffectChoice {
    const char* name;
    ostrel::EffectIndex index;
    double ringSeconds;  ///< how long the effect sounds on after the source ends
    /// What --effect takes for it: every single-valued parameter the library
    /// sets, in EFX's order (by number), as the help lists them.
    std::vector<const EffectParameter*> parameters;
};

/// Every effect --effect takes, in the order the help lists them: exactly
/// the kinds the library can attach (ostrel::IsAttachableEffect()).
const std::vector<EffectChoice>& EffectChoices();
/// The choice for an effect kind; null for a kind the library cannot attach.
const EffectChoice* EffectChoiceOf(unsigned index);

/// "reverb, eaxreverb, ... or distortion", with `last` before the last name.
std::string EffectNameList(const char* last);

/// What --effect asked for: the effect and the values given for its
/// parameters, in the order given.
struct EffectRequest {
    const EffectChoice* effect = nullptr;
    std::vector<std::pair<const EffectParameter*, float>> values;
};

/// Reads "KIND" or "KIND:NAME=VALUE,NAME=VALUE". Nothing when it is good,
/// else what is wrong for the user (an unknown kind, or one the library
/// cannot attach, a parameter the kind does not have, a value out of range).
std::optional<std::string> ParseEffect(const std::string& text, EffectRequest& request);

/// The first value asked for that differs from what the library sets, as a
/// message; nothing when every value asked for is the library's own.
std::optional<std::string> UnsettableParameter(const EffectRequest& request);

/// The help's paragraph on effect parameters: each kind with its parameters,
/// their ranges and, in brackets, the library's settings.
std::string EffectParameterHelp();

/// A direct filter, by the name --filter takes.
struct FilterChoice {
    const char* name;
    ostrel::FilterKind kind;
};

/// Every filter kind, in the order of their numbers.
const std::vector<FilterChoice>& FilterChoices();
/// The choice named `name`; null for none.
const FilterChoice* FindFilter(const std::string& name);
/// "lowpass, highpass or bandpass", with `last` before the last name.
std::string FilterNameList(const char* last);

/// A value as the help and messages write it: "0.32", "5000", "-1".
std::string FormatValue(float value);

}  // namespace ostrel::tools
