/*
 * Turns the text of --effect into an effect and a list of checked parameter values, and explains
 * in words whatever it refuses. Constant tables hold each parameter's range and library setting,
 * and EffectChoices() ties them to the names users type. ParseEffect() splits the text and passes
 * each NAME=VALUE item to TakeValue(), which checks it against the table. UnsettableParameter() is
 * a separate, later step: a value can be in range and still differ from what the library sets. The
 * help text is built from the same tables, and a smaller list with its own lookup covers filters.
 */
#include "common/effect_choice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/command_line.h"

namespace ostrel::tools {
namespace {

// The ranges are EFX's (AL/efx.h); the settings are the ones the library
// applies when it attaches an effect (tests compare them with the library's
// own table, so the two cannot part).
constexpr EffectParameter ReverbParameters[] = {
    {"density", 0.0f, 1.0f, 1.0f, "", false},
    {"diffusion", 0.0f, 1.0f, 1.0f, "", false},
    {"gain", 0.0f, 1.0f, 0.32f, "", false},
    {"gain-hf", 0.0f, 1.0f, 0.89f, "", false},
    {"decay", 0.1f, 20.0f, 1.49f, "s", false},
    {"decay-hf-ratio", 0.1f, 2.0f, 0.83f, "", false},
    {"reflections-gain", 0.0f, 3.16f, 0.05f, "", false},
    {"reflections-delay", 0.0f, 0.3f, 0.007f, "s", false},
    {"late-gain", 0.0f, 10.0f, 1.26f, "", false},
    {"late-delay", 0.0f, 0.1f, 0.011f, "s", false},
    {"air-absorption-hf", 0.892f, 1.0f, 0.994f, "", false},
    {"room-rolloff", 0.0f, 10.0f, 0.0f, "", false},
    {"decay-hf-limit", 0.0f, 1.0f, 1.0f, "", true},
};

// Repeats the rows of the plain reverb with the same ranges and settings, and adds low-frequency,
// echo, modulation and reference-frequency ones. A change to a shared row belongs in both tables.
constexpr EffectParameter EaxReverbParameters[] = {
    {"density", 0.0f, 1.0f, 1.0f, "", false},
    {"diffusion", 0.0f, 1.0f, 1.0f, "", false},
    {"gain", 0.0f, 1.0f, 0.32f, "", false},
    {"gain-hf", 0.0f, 1.0f, 0.89f, "", false},
    {"gain-lf", 0.0f, 1.0f, 0.0f, "", false},
    {"decay", 0.1f, 20.0f, 1.49f, "s", false},
    {"decay-hf-ratio", 0.1f, 2.0f, 0.83f, "", false},
    {"decay-lf-ratio", 0.1f, 2.0f, 1.0f, "", false},
    {"reflections-gain", 0.0f, 3.16f, 0.05f, "", false},
    {"reflections-delay", 0.0f, 0.3f, 0.007f, "s", false},
    {"late-gain", 0.0f, 10.0f, 1.26f, "", false},
    {"late-delay", 0.0f, 0.1f, 0.011f, "s", false},
    {"echo-time", 0.075f, 0.25f, 0.25f, "s", false},
    {"echo-depth", 0.0f, 1.0f, 0.0f, "", false},
    {"modulation-time", 0.04f, 4.0f, 0.25f, "s", false},
    {"modulation-depth", 0.0f, 1.0f, 0.0f, "", false},
    {"air-absorption-hf", 0.892f, 1.0f, 0.994f, "", false},
    {"hf-reference", 1000.0f, 20000.0f, 5000.0f, "Hz", false},
    {"lf-reference", 20.0f, 1000.0f, 250.0f, "Hz", false},
    {"room-rolloff", 0.0f, 10.0f, 0.0f, "", false},
    {"decay-hf-limit", 0.0f, 1.0f, 1.0f, "", true},
};

// The whole flag on phase refuses 90.5 even though it lies between -180 and 180.
constexpr EffectParameter ChorusParameters[] = {
    {"waveform", 0.0f, 1.0f, 1.0f, "", true},    {"phase", -180.0f, 180.0f, 90.0f, "deg", true},
    {"rate", 0.0f, 10.0f, 1.1f, "Hz", false},    {"depth", 0.0f, 1.0f, 0.1f, "", false},
    {"feedback", -1.0f, 1.0f, 0.25f, "", false}, {"delay", 0.0f, 0.016f, 0.016f, "s", false},
};

constexpr EffectParameter EchoParameters[] = {
    {"delay", 0.0f, 0.207f, 0.1f, "s", false}, {"lr-delay", 0.0f, 0.404f, 0.1f, "s", false},
    {"damping", 0.0f, 0.99f, 0.5f, "", false}, {"feedback", 0.0f, 1.0f, 0.5f, "", false},
    {"spread", -1.0f, 1.0f, -1.0f, "", false},
};

// The settings are not neutral: coarse is 12 semitones, so a request for coarse=0 is in range here
// but refused by UnsettableParameter().
constexpr EffectParameter PitchParameters[] = {
    {"coarse", -12.0f, 12.0f, 12.0f, "semitones", true},
    {"fine", -50.0f, 50.0f, 0.0f, "cents", true},
};

// The lower bounds are above zero for gain and the three frequencies, so gain=0 is out of range
// here, unlike in the reverb tables.
constexpr EffectParameter DistortionParameters[] = {
    {"edge", 0.0f, 1.0f, 0.2f, "", false},
    {"gain", 0.01f, 1.0f, 0.05f, "", false},
    {"lowpass-cutoff", 80.0f, 24000.0f, 8000.0f, "Hz", false},
    {"eq-center", 80.0f, 24000.0f, 3600.0f, "Hz", false},
    {"eq-bandwidth", 80.0f, 24000.0f, 3600.0f, "Hz", false},
};

// Takes the table by reference to an array so that the compiler deduces N; the count follows when
// a row is added or removed. The result keeps a pointer to the table, not a copy, so the table
// must have static storage.
template <std::size_t N>
EffectChoice Choice(const char* name, ostrel::EffectIndex index, double ring,
                    const EffectParameter (&parameters)[N]) {
    return {name, index, ring, parameters, N};
}

// Lower case, without spaces, hyphens and underscores: "EAX reverb" and
// "eax-reverb" both give "eaxreverb".
std::string Folded(const std::string& text) {
    std::string folded;
    for (const char c : text) {
        if (c == ' ' || c == '-' || c == '_') continue;
        // tolower() is undefined for negative values other than EOF, which a plain char can hold
        // for non-ASCII bytes, hence the cast to unsigned char first.
        folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

std::string ParameterNames(const EffectChoice& effect) {
    std::string names;
    for (std::size_t i = 0; i < effect.parameterCount; ++i) {
        if (i > 0) names += ", ";
        names += effect.parameters[i].name;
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
    // The library's own names come first, because only they can identify a kind that exists but
    // has no entry in EffectChoices().
    for (unsigned index = 0; index < ostrel::EffectIndexCount; ++index) {
        if (Folded(ostrel::EffectIndexName(index)) != folded) continue;
        if (const EffectChoice* choice = EffectChoiceOf(index)) {
            return "unknown effect '" + kind + "' (did you mean '" + choice->name + "'?)";
        }
        return std::string("the ") + ostrel::EffectIndexName(index) +
               " effect cannot be attached: the library has settings only for " +
               EffectNameList(" and ");
    }
    // The name --effect takes need not match the library's name for the same kind, so it is
    // compared as well. ParseEffect() has already ruled out an exact match, so a hit here differs
    // in case or separators, as "Re-Verb" does from "reverb".
    for (const EffectChoice& choice : EffectChoices()) {
        if (Folded(choice.name) == folded)
            return "unknown effect '" + kind + "' (did you mean '" + choice.name + "'?)";
    }
    return "unknown effect '" + kind + "' (" + EffectNameList(", ") + ")";
}

// Checks one NAME=VALUE item and appends it to the request only when it passes; otherwise the
// request is left as it was and the message is returned.
std::optional<std::string> TakeValue(const EffectChoice& effect, const std::string& item,
                                     EffectRequest& request) {
    // Splits at the first '=', so a second one stays in the value text: "gain=1=2" gives the name
    // "gain" and the text "1=2".
    const std::string::size_type equals = item.find('=');
    if (equals == std::string::npos) {
        return "--effect " + std::string(effect.name) + " takes NAME=VALUE, not '" + item + "'";
    }
    const std::string name = item.substr(0, equals);
    const std::string text = item.substr(equals + 1);
    const EffectParameter* parameter = nullptr;
    for (std::size_t i = 0; i < effect.parameterCount; ++i) {
        if (name == effect.parameters[i].name) parameter = &effect.parameters[i];
    }
    if (parameter == nullptr) {
        return std::string(effect.name) + " has no parameter '" + name + "' (" +
               ParameterNames(effect) + ")";
    }
    const std::optional<float> value = ParseFloat(text);
    const bool whole = value && std::floor(*value) == *value;
    // The failed parse is tested first because the comparisons after it dereference the value.
    // Both bounds are themselves allowed. For "phase=90.5" the floor is 90, so the answer is
    // "chorus phase takes a whole number from -180 to 180, not '90.5'".
    if (!value || *value < parameter->minimum || *value > parameter->maximum ||
        (parameter->whole && !whole)) {
        return std::string(effect.name) + " " + name + " takes " +
               (parameter->whole ? "a whole number from " : "") + Range(*parameter) + ", not '" +
               text + "'";
    }
    // A parameter given twice is stored twice, so UnsettableParameter() checks both values. The
    // stored pointer leads into a static table and outlives the request.
    request.values.emplace_back(parameter, *value);
    return std::nullopt;
}

}  // namespace

// Built on the first call and constant from then on, which keeps the pointers that
// EffectChoiceOf() and ParseEffect() take into it valid. An entry added here also appears in the
// help and in the name lists.
const std::vector<EffectChoice>& EffectChoices() {
    static const std::vector<EffectChoice> choices = {
        Choice("reverb", ostrel::EffectReverb, 2.0, ReverbParameters),
        Choice("eaxreverb", ostrel::EffectEaxReverb, 2.0, EaxReverbParameters),
        Choice("chorus", ostrel::EffectChorus, 0.1, ChorusParameters),
        Choice("echo", ostrel::EffectEcho, 1.0, EchoParameters),
        Choice("pitch", ostrel::EffectPitchShifter, 0.1, PitchParameters),
        Choice("distortion", ostrel::EffectDistortion, 0.1, DistortionParameters),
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
        // `last` is the whole separator, spaces included: with " and " the sixth name (i = 5)
        // gives "pitch and distortion", while ", " gives a uniform list.
        if (i > 0) list += i + 1 == choices.size() ? last : ", ";
        list += choices[i].name;
    }
    return list;
}

// Clears the request first, so nothing from an earlier call remains. After a refusal it may still
// hold the effect and the items before the bad one, so use it only when no message comes back.
std::optional<std::string> ParseEffect(const std::string& text, EffectRequest& request) {
    request = EffectRequest{};
    const std::string::size_type colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    for (const EffectChoice& choice : EffectChoices()) {
        if (kind == choice.name) request.effect = &choice;
    }
    if (request.effect == nullptr) return UnknownEffect(kind);
    // Must come before the substr() below: npos + 1 wraps to 0, and a bare "reverb" would then be
    // read as its own parameter list.
    if (colon == std::string::npos) return std::nullopt;
    const std::string list = text.substr(colon + 1);
    if (list.empty()) return "--effect " + kind + ": names no parameter after the ':'";
    std::string::size_type start = 0;
    // Runs once per comma-separated item and stops at the first refusal. A trailing comma, as in
    // "decay=1.49,", leaves an empty last item, which TakeValue() refuses for having no '='.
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

// Relies on ParseEffect() having set the effect before any value was added; a request without
// values never touches the effect pointer. The tolerance is 1e-6 up to a magnitude of 1 and grows
// with the value beyond that: about 0.005 at 5000 Hz, so 5000.004 passes as 5000.
std::optional<std::string> UnsettableParameter(const EffectRequest& request) {
    for (const auto& [parameter, value] : request.values) {
        // The settings are floats as the library holds them; what the user
        // types is the printed value.
        if (std::fabs(value - parameter->librarySetting) <=
            1e-6f * std::max(1.0f, std::fabs(value)))
            continue;
        // The space belongs to the unit, so a plain number is printed without a trailing blank:
        // "decay 1.49 s" but "gain 0.32".
        const std::string unit = parameter->unit[0] == '\0' ? std::string()
                                                            : std::string(" ") + parameter->unit;
        return std::string(request.effect->name) + " " + parameter->name + " cannot be set to " +
               FormatValue(value) + ": the library gives every " + request.effect->name +
               " its own settings (" + parameter->name + " " +
               FormatValue(parameter->librarySetting) + unit + ") and has no way to change them";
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
        for (std::size_t i = 0; i < effect.parameterCount; ++i) {
            const EffectParameter& parameter = effect.parameters[i];
            std::string item = std::string(parameter.name) + " " + FormatValue(parameter.minimum) +
                               ".." + FormatValue(parameter.maximum) +
                               (parameter.unit[0] == '\0' ? ""
                                                          : std::string(" ") + parameter.unit) +
                               " [" + FormatValue(parameter.librarySetting) + "]";
            // The comma is added before the width is measured, so it counts towards the 78 columns
            // and stays with its item, as in "decay 0.1..20 s [1.49],".
            if (i + 1 < effect.parameterCount) item += ",";
            if (line.size() + 1 + item.size() > Width) {
                text += line + "\n";
                // One space short of the indent, because the line below puts a space before each
                // item; continued lines thus start after four.
                line = std::string(Indent - 1, ' ');
            }
            line += " " + item;
        }
        // Writes out the last line of the effect, which the wrapping above leaves pending.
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

// The match is exact, case included, so "Lowpass" gives null. The pointer leads into the static
// list and stays valid.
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
