#pragma once

#include <ostrel/effect_index.h>
#include <ostrel/filter_kind.h>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/efx_defaults.h"

namespace ostrel::tools {

/// One parameter of an effect or a filter: its EFX number, name, range, unit
/// and what a new effect of its kind holds, from the library's own table.
using EffectParameter = ostrel::formats::EfxParameter;

/// An effect ostrel-play can play through, by the name --effect takes.
struct EffectChoice {
    const char* name;
    ostrel::EffectIndex index;
    /// What --effect takes for it: every single-valued parameter of the
    /// kind, in EFX's order (by number), as the help lists them.
    std::vector<const EffectParameter*> parameters;
    /// Takes preset=NAME (the reverbs).
    bool presets;
};

/// Every effect kind, in the order the help lists them: the six a source can
/// attach first, then the others, which play through an environment.
const std::vector<EffectChoice>& EffectChoices();
/// The choice for an effect kind; null for a number that is no kind.
const EffectChoice* EffectChoiceOf(unsigned index);

/// "reverb, eaxreverb, ... or equalizer", with `last` before the last name;
/// broken into lines of at most `width` characters when `width` is not 0.
std::string EffectNameList(const char* last, std::size_t width = 0);

/// The name preset=NAME takes: the preset names compared without case,
/// hyphens and underscores ("Castle-SmallRoom" is "castle_smallroom").
/// The library's own spelling; null for none.
const char* FindReverbPreset(const std::string& name);

/// What --effect asked for: the effect, the preset to load first, and the
/// values given for its parameters, in the order given.
struct EffectRequest {
    const EffectChoice* effect = nullptr;
    const char* preset = nullptr;
    std::vector<std::pair<const EffectParameter*, float>> values;
    /// Why the values cannot be had (an unknown parameter or preset, a value
    /// out of range); the player says it and exits before it plays.
    std::optional<std::string> refusal;
};

/// Reads "KIND" or "KIND:NAME=VALUE,NAME=VALUE". Nothing when it can be
/// read, else what is wrong with the command line (an unknown kind, an item
/// that is no NAME=VALUE); values it cannot take go to request.refusal.
std::optional<std::string> ParseEffect(const std::string& text, EffectRequest& request);

/// What an effect holds in a parameter, where the caller can tell (after a
/// preset, say); nothing where it cannot.
using HeldValue = std::function<std::optional<float>(const EffectParameter&)>;

/// How long the effect asked for sounds on after the source ends, roughly:
/// a reverb's decay, an echo's or a chorus's repeats down to -60 dB, a tenth
/// of a second for the rest. A parameter not among the request's values is
/// what `held` says, else the table's.
double RingSeconds(const EffectRequest& request, const HeldValue& held = {});

/// The help's paragraph on effect parameters: each kind with its parameters,
/// their ranges and, in brackets, what a new effect holds; and the presets.
std::string EffectParameterHelp();

/// A direct filter, by the name --filter takes.
struct FilterChoice {
    const char* name;
    ostrel::FilterKind kind;
    /// Its gains, in the order SetDirectFilterGains() takes them (EFX's
    /// order of numbers).
    std::vector<const EffectParameter*> gains;
};

/// Every filter kind, in the order of their numbers.
const std::vector<FilterChoice>& FilterChoices();
/// The choice named `name`; null for none.
const FilterChoice* FindFilter(const std::string& name);
/// "lowpass, highpass or bandpass", with `last` before the last name.
std::string FilterNameList(const char* last);

/// What --filter asked for: the filter and, when any was given, its gains
/// in SetDirectFilterGains()'s order (the table's where not given).
struct FilterRequest {
    const FilterChoice* filter = nullptr;
    bool gainsGiven = false;
    std::array<float, 3> gains{};
    /// As EffectRequest::refusal.
    std::optional<std::string> refusal;
};

/// Reads "KIND" or "KIND:NAME=VALUE,...", as ParseEffect().
std::optional<std::string> ParseFilter(const std::string& text, FilterRequest& request);

/// The help's paragraph on filter gains.
std::string FilterGainHelp();

/// A value as the help and messages write it: "0.32", "5000", "-1".
std::string FormatValue(float value);

/// "0.1..20 s": a parameter's range as the help lists it.
std::string RangeText(const EffectParameter& parameter);

/// " s", " dB": a parameter's unit as ranges end with it; empty for none.
std::string UnitSuffix(const EffectParameter& parameter);

/// The parameters of an effect kind in EFX's order of numbers, with or
/// without the vectors (the EAX reverb's pans).
std::vector<const EffectParameter*> ParametersByNumber(ostrel::EffectIndex kind, bool withVectors);

}  // namespace ostrel::tools
