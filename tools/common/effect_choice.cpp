#include "common/effect_choice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/command_line.h"

namespace ostrel::tools {
namespace {

// The parameters --effect takes for a kind: the library's, in EFX's order
// of numbers (the library sets two of them earlier) and without the vector
// ones (the EAX reverb's pans), which take no single value.
std::vector<const EffectParameter*> ParametersOf(ostrel::EffectIndex index) {
    std::vector<const EffectParameter*> parameters;
    if (const ostrel::formats::EffectDefaults* defaults =
            ostrel::formats::DefaultsForEffect(index)) {
        for (std::size_t i = 0; i < defaults->parameterCount; ++i) {
            const EffectParameter& parameter = defaults->parameters[i];
            if (parameter.type != ostrel::formats::EfxValueType::Vector)
                parameters.push_back(&parameter);
        }
    }
    std::stable_sort(parameters.begin(), parameters.end(),
                     [](const EffectParameter* a, const EffectParameter* b) {
                         return a->number < b->number;
                     });
    return parameters;
}

EffectChoice Choice(const char* name, ostrel::EffectIndex index, double ring) {
    return {name, index, ring, ParametersOf(index)};
}

bool TakesWholeNumbers(const EffectParameter& parameter) {
    return parameter.type == ostrel::formats::EfxValueType::Integer;
}

// Lower case, without spaces, hyphens and underscores: "EAX reverb" and
// "eax-reverb" both give "eaxreverb".
std::string Folded(const std::string& text) {
    std::string folded;
    for (const char c : text) {
        if (c == ' ' || c == '-' || c == '_') continue;
        folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

std::string ParameterNames(const EffectChoice& effect) {
    std::string names;
    for (const EffectParameter* parameter : effect.parameters) {
        if (!names.empty()) names += ", ";
        names += parameter->name;
    }
    return names;
}

std::string Range(const EffectParameter& parameter) {
    return FormatValue(parameter.minimum) + " to " + FormatValue(parameter.maximum);
}

// Why a name that is no choice is refused: another name of a choice, a kind
// the library cannot attach, or nothing it knows.
std::string UnknownEffect(const std::string& kind) {
    const std::string folded = Folded(kind);
    for (unsigned index = 0; index < ostrel::EffectIndexCount; ++index) {
        if (Folded(ostrel::EffectIndexName(index)) != folded) continue;
        if (const EffectChoice* choice = EffectChoiceOf(index)) {
            return "unknown effect '" + kind + "' (did you mean '" + choice->name + "'?)";
        }
        return std::string("the ") + ostrel::EffectIndexName(index) +
               " effect cannot be attached: the library has settings only for " +
               EffectNameList(" and ");
    }
    for (const EffectChoice& choice : EffectChoices()) {
        if (Folded(choice.name) == folded)
            return "unknown effect '" + kind + "' (did you mean '" + choice.name + "'?)";
    }
    return "unknown effect '" + kind + "' (" + EffectNameList(", ") + ")";
}

std::optional<std::string> TakeValue(const EffectChoice& effect, const std::string& item,
                                     EffectRequest& request) {
    const std::string::size_type equals = item.find('=');
    if (equals == std::string::npos) {
        return "--effect " + std::string(effect.name) + " takes NAME=VALUE, not '" + item + "'";
    }
    const std::string name = item.substr(0, equals);
    const std::string text = item.substr(equals + 1);
    const EffectParameter* parameter = nullptr;
    for (const EffectParameter* candidate : effect.parameters) {
        if (name == candidate->name) parameter = candidate;
    }
    if (parameter == nullptr) {
        return std::string(effect.name) + " has no parameter '" + name + "' (" +
               ParameterNames(effect) + ")";
    }
    const std::optional<float> value = ParseFloat(text);
    const bool whole = value && std::floor(*value) == *value;
    if (!value || *value < parameter->minimum || *value > parameter->maximum ||
        (TakesWholeNumbers(*parameter) && !whole)) {
        return std::string(effect.name) + " " + name + " takes " +
               (TakesWholeNumbers(*parameter) ? "a whole number from " : "") + Range(*parameter) +
               ", not '" + text + "'";
    }
    request.values.emplace_back(parameter, *value);
    return std::nullopt;
}

}  // namespace

const std::vector<EffectChoice>& EffectChoices() {
    static const std::vector<EffectChoice> choices = {
        Choice("reverb", ostrel::EffectReverb, 2.0),
        Choice("eaxreverb", ostrel::EffectEaxReverb, 2.0),
        Choice("chorus", ostrel::EffectChorus, 0.1),
        Choice("echo", ostrel::EffectEcho, 1.0),
        Choice("pitch", ostrel::EffectPitchShifter, 0.1),
        Choice("distortion", ostrel::EffectDistortion, 0.1),
    };
    return choices;
}

const EffectChoice* EffectChoiceOf(unsigned index) {
    for (const EffectChoice& choice : EffectChoices()) {
        if (choice.index == index) return &choice;
    }
    return nullptr;
}

std::string EffectNameList(const char* last) {
    const std::vector<EffectChoice>& choices = EffectChoices();
    std::string list;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) list += i + 1 == choices.size() ? last : ", ";
        list += choices[i].name;
    }
    return list;
}

std::optional<std::string> ParseEffect(const std::string& text, EffectRequest& request) {
    request = EffectRequest{};
    const std::string::size_type colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    for (const EffectChoice& choice : EffectChoices()) {
        if (kind == choice.name) request.effect = &choice;
    }
    if (request.effect == nullptr) return UnknownEffect(kind);
    if (colon == std::string::npos) return std::nullopt;
    const std::string list = text.substr(colon + 1);
    if (list.empty()) return "--effect " + kind + ": names no parameter after the ':'";
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos
                                                                               : comma - start);
        if (std::optional<std::string> refusal = TakeValue(*request.effect, item, request))
            return refusal;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return std::nullopt;
}

std::optional<std::string> UnsettableParameter(const EffectRequest& request) {
    for (const auto& [parameter, value] : request.values) {
        // The settings are floats as the library holds them; what the user
        // types is the printed value.
        if (std::fabs(value - parameter->value) <= 1e-6f * std::max(1.0f, std::fabs(value)))
            continue;
        const std::string unit = parameter->unit[0] == '\0' ? std::string()
                                                            : std::string(" ") + parameter->unit;
        return std::string(request.effect->name) + " " + parameter->name + " cannot be set to " +
               FormatValue(value) + ": the library gives every " + request.effect->name +
               " its own settings (" + parameter->name + " " + FormatValue(parameter->value) +
               unit + ") and has no way to change them";
    }
    return std::nullopt;
}

std::string EffectParameterHelp() {
    constexpr std::size_t Width = 78;
    constexpr std::size_t Indent = 4;
    std::string text =
        "Effect parameters (--effect KIND:NAME=VALUE,...), with their ranges and, in\n"
        "brackets, what the library sets. The library has no way yet to change its\n"
        "settings, so only those values are taken; any other is refused.\n";
    for (const EffectChoice& effect : EffectChoices()) {
        std::string line = std::string("  ") + effect.name + ":";
        for (std::size_t i = 0; i < effect.parameters.size(); ++i) {
            const EffectParameter& parameter = *effect.parameters[i];
            std::string item = std::string(parameter.name) + " " + FormatValue(parameter.minimum) +
                               ".." + FormatValue(parameter.maximum) +
                               (parameter.unit[0] == '\0' ? ""
                                                          : std::string(" ") + parameter.unit) +
                               " [" + FormatValue(parameter.value) + "]";
            if (i + 1 < effect.parameters.size()) item += ",";
            if (line.size() + 1 + item.size() > Width) {
                text += line + "\n";
                line = std::string(Indent - 1, ' ');
            }
            line += " " + item;
        }
        text += line + "\n";
    }
    return text;
}

const std::vector<FilterChoice>& FilterChoices() {
    static const std::vector<FilterChoice> choices = {{"lowpass", ostrel::FilterLowpass},
                                                      {"highpass", ostrel::FilterHighpass},
                                                      {"bandpass", ostrel::FilterBandpass}};
    return choices;
}

const FilterChoice* FindFilter(const std::string& name) {
    for (const FilterChoice& choice : FilterChoices()) {
        if (name == choice.name) return &choice;
    }
    return nullptr;
}

std::string FilterNameList(const char* last) {
    const std::vector<FilterChoice>& choices = FilterChoices();
    std::string list;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) list += i + 1 == choices.size() ? last : ", ";
        list += choices[i].name;
    }
    return list;
}

std::string FormatValue(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

}  // namespace ostrel::tools
