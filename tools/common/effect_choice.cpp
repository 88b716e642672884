#include "common/effect_choice.h"

#include <ostrel/effect_parameter.h>
#include <ostrel/reverb_preset.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/command_line.h"

namespace ostrel::tools {
namespace {

// The tail waited for beyond what the effect's own numbers give, so that
// its last milliseconds reach the output too; and the longest wait, which
// an echo or a flanger with a feedback of 1 (never dying away) would have.
constexpr double RingMargin = 0.1;
constexpr double LongestRing = 40.0;

// The single-valued parameters of a kind, in EFX's order of numbers (the
// table lists two of them earlier, in the order the library sets them),
// without the vectors (the EAX reverb's pans).
std::vector<const EffectParameter*> SingleValued(const EffectParameter* table, std::size_t count) {
    std::vector<const EffectParameter*> parameters;
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].type != ostrel::formats::EfxValueType::Vector) parameters.push_back(&table[i]);
    }
    std::stable_sort(parameters.begin(), parameters.end(),
                     [](const EffectParameter* a, const EffectParameter* b) {
                         return a->number < b->number;
                     });
    return parameters;
}

EffectChoice Choice(const char* name, ostrel::EffectIndex index) {
    const ostrel::formats::EffectDefaults* kind = ostrel::formats::ParametersOfEffect(index);
    return {name, index, SingleValued(kind->parameters, kind->parameterCount),
            index == ostrel::EffectReverb || index == ostrel::EffectEaxReverb};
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

// A parameter's name as typed: its hyphens may be left out or written as
// underscores ("gainhf", "gain_hf" and "gain-hf" are one), its case is its own.
std::string WithoutSeparators(const std::string& text) {
    std::string kept;
    for (const char c : text) {
        if (c != '-' && c != '_') kept += c;
    }
    return kept;
}

std::string JoinNames(const std::vector<const EffectParameter*>& parameters, const char* extra) {
    std::string names;
    for (const EffectParameter* parameter : parameters) {
        if (!names.empty()) names += ", ";
        names += parameter->name;
    }
    if (extra != nullptr) names += std::string(names.empty() ? "" : ", ") + extra;
    return names;
}

// Names joined with ", " and `last` before the last, broken at spaces into
// lines of at most `width` characters (0: one line).
std::string JoinedList(const std::vector<const char*>& names, const char* last, std::size_t width) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list += i + 1 == names.size() ? last : ", ";
        list += names[i];
    }
    if (width == 0) return list;
    std::string wrapped;
    std::size_t lineLength = 0;
    std::string::size_type start = 0;
    while (start < list.size()) {
        std::string::size_type space = list.find(' ', start);
        if (space == std::string::npos) space = list.size();
        const std::string word = list.substr(start, space - start);
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            wrapped += "\n";
            lineLength = 0;
        } else if (lineLength > 0) {
            wrapped += " ";
            ++lineLength;
        }
        wrapped += word;
        lineLength += word.size();
        start = space + 1;
    }
    return wrapped;
}

// "decay 0.1..20 s [1.49]": one item of the help's lists.
std::string HelpItem(const EffectParameter& parameter) {
    return std::string(parameter.name) + " " + RangeText(parameter) + " [" +
           FormatValue(parameter.value) + "]";
}

// "  KIND: item, item,\n    item": a kind's items, broken to fit 78 columns.
std::string HelpKind(const std::string& kind, const std::vector<std::string>& items) {
    constexpr std::size_t Width = 78;
    constexpr std::size_t Indent = 4;
    std::string text;
    std::string line = "  " + kind + ":";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string item = items[i] + (i + 1 < items.size() ? "," : "");
        if (line.size() + 1 + item.size() > Width) {
            text += line + "\n";
            line = std::string(Indent - 1, ' ');
        }
        line += " " + item;
    }
    return text + line + "\n";
}

// Why a name that is no choice is refused: another spelling of a choice's
// name or of a kind's, or nothing it knows.
std::string UnknownEffect(const std::string& kind) {
    const std::string folded = Folded(kind);
    for (const EffectChoice& choice : EffectChoices()) {
        if (Folded(choice.name) == folded ||
            Folded(ostrel::EffectIndexName(choice.index)) == folded)
            return "unknown effect '" + kind + "' (did you mean '" + choice.name + "'?)";
    }
    return "unknown effect '" + kind + "' (" + EffectNameList(", ") + ")";
}

std::string OutOfRange(const std::string& owner, const EffectParameter& parameter,
                       const std::string& text) {
    const std::string unit = parameter.unit[0] == '\0' ? "" : std::string(" ") + parameter.unit;
    return owner + " " + parameter.name + " takes " +
           (TakesWholeNumbers(parameter) ? "a whole number from " : "") +
           FormatValue(parameter.minimum) + " to " + FormatValue(parameter.maximum) + unit +
           ", not '" + text + "'";
}

// The value of `text` for `parameter`, or why it is none.
std::optional<float> ValueFor(const std::string& owner, const EffectParameter& parameter,
                              const std::string& text, std::optional<std::string>& refusal) {
    const std::optional<float> value = ParseFloat(text);
    const bool whole = value && std::floor(*value) == *value;
    if (!value || *value < parameter.minimum || *value > parameter.maximum ||
        (TakesWholeNumbers(parameter) && !whole)) {
        refusal = OutOfRange(owner, parameter, text);
        return std::nullopt;
    }
    return value;
}

const EffectParameter* FindNamed(const std::vector<const EffectParameter*>& parameters,
                                 const std::string& name) {
    const std::string wanted = WithoutSeparators(name);
    for (const EffectParameter* parameter : parameters) {
        if (WithoutSeparators(parameter->name) == wanted) return parameter;
    }
    return nullptr;
}

// The presets whose names hold what was typed, for the message on an
// unknown one; all of them when none does.
std::string PresetSuggestions(const std::string& name) {
    const std::string folded = Folded(name);
    std::string near;
    std::string all;
    for (const char* preset : ostrel::ReverbPresetNames) {
        all += std::string(all.empty() ? "" : ", ") + preset;
        if (!folded.empty() && Folded(preset).find(folded) != std::string::npos)
            near += std::string(near.empty() ? "" : ", ") + preset;
    }
    return near.empty() ? all : near;
}

// Splits "A,B,C" and hands each item to `take`; stops at the first refusal.
template <typename Take>
std::optional<std::string> EachItem(const std::string& list, Take take) {
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos
                                                                               : comma - start);
        if (std::optional<std::string> refusal = take(item)) return refusal;
        if (comma == std::string::npos) return std::nullopt;
        start = comma + 1;
    }
}

std::optional<std::string> TakeEffectItem(const std::string& item, EffectRequest& request) {
    const EffectChoice& effect = *request.effect;
    const std::string::size_type equals = item.find('=');
    if (equals == std::string::npos)
        return "--effect " + std::string(effect.name) + " takes NAME=VALUE, not '" + item + "'";
    // The first value it cannot take is the one said; the rest is still
    // read, for what is wrong with the command line itself.
    if (request.refusal) return std::nullopt;
    const std::string name = item.substr(0, equals);
    const std::string text = item.substr(equals + 1);
    if (effect.presets && name == "preset") {
        request.preset = FindReverbPreset(text);
        if (request.preset == nullptr) {
            request.refusal = std::string(effect.name) + " has no preset '" + text + "' (" +
                              PresetSuggestions(text) + ")";
        }
        return std::nullopt;
    }
    const EffectParameter* parameter = FindNamed(effect.parameters, name);
    if (parameter == nullptr) {
        request.refusal = std::string(effect.name) + " has no parameter '" + name + "' (" +
                          JoinNames(effect.parameters, effect.presets ? "preset" : nullptr) + ")";
        return std::nullopt;
    }
    if (const std::optional<float> value = ValueFor(effect.name, *parameter, text, request.refusal))
        request.values.emplace_back(parameter, *value);
    return std::nullopt;
}

std::optional<std::string> TakeFilterItem(const std::string& item, FilterRequest& request) {
    const FilterChoice& filter = *request.filter;
    const std::string::size_type equals = item.find('=');
    if (equals == std::string::npos)
        return "--filter " + std::string(filter.name) + " takes NAME=VALUE, not '" + item + "'";
    if (request.refusal) return std::nullopt;
    const std::string name = item.substr(0, equals);
    const EffectParameter* gain = FindNamed(filter.gains, name);
    if (gain == nullptr) {
        request.refusal = std::string(filter.name) + " has no gain '" + name + "' (" +
                          JoinNames(filter.gains, nullptr) + ")";
        return std::nullopt;
    }
    const std::string text = item.substr(equals + 1);
    if (const std::optional<float> value = ValueFor(filter.name, *gain, text, request.refusal)) {
        const auto slot =
            static_cast<std::size_t>(std::find(filter.gains.begin(), filter.gains.end(), gain) -
                                     filter.gains.begin());
        request.gains[slot] = *value;
        request.gainsGiven = true;
    }
    return std::nullopt;
}

// Seconds for a feedback loop of `period` seconds that keeps `feedback` of
// its sound each time round to fall by 60 dB.
double RepeatsSeconds(double period, double feedback) {
    feedback = std::fabs(feedback);
    if (feedback < 1e-3) return period;
    if (feedback >= 1.0) return LongestRing;
    return period * (std::log(1e-3) / std::log(feedback) + 1.0);
}

}  // namespace

const std::vector<EffectChoice>& EffectChoices() {
    static const std::vector<EffectChoice> choices = {
        Choice("reverb", ostrel::EffectReverb),
        Choice("eaxreverb", ostrel::EffectEaxReverb),
        Choice("chorus", ostrel::EffectChorus),
        Choice("echo", ostrel::EffectEcho),
        Choice("pitch", ostrel::EffectPitchShifter),
        Choice("distortion", ostrel::EffectDistortion),
        Choice("flanger", ostrel::EffectFlanger),
        Choice("freqshift", ostrel::EffectFrequencyShifter),
        Choice("vocalmorpher", ostrel::EffectVocalMorpher),
        Choice("ringmod", ostrel::EffectRingModulator),
        Choice("autowah", ostrel::EffectAutowah),
        Choice("compressor", ostrel::EffectCompressor),
        Choice("equalizer", ostrel::EffectEqualizer),
    };
    return choices;
}

const EffectChoice* EffectChoiceOf(unsigned index) {
    for (const EffectChoice& choice : EffectChoices()) {
        if (choice.index == index) return &choice;
    }
    return nullptr;
}

std::string EffectNameList(const char* last, std::size_t width) {
    std::vector<const char*> names;
    for (const EffectChoice& choice : EffectChoices()) names.push_back(choice.name);
    return JoinedList(names, last, width);
}

const char* FindReverbPreset(const std::string& name) {
    const std::string folded = Folded(name);
    if (folded.empty()) return nullptr;
    for (const char* preset : ostrel::ReverbPresetNames) {
        if (Folded(preset) == folded) return preset;
    }
    return nullptr;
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
    return EachItem(list, [&](const std::string& item) { return TakeEffectItem(item, request); });
}

double RingSeconds(const EffectRequest& request, const HeldValue& held) {
    if (request.effect == nullptr) return 0.0;
    const EffectChoice& effect = *request.effect;
    // What the effect holds: the last value given, else what the caller can
    // tell, else the table's.
    const auto value = [&](int number) -> double {
        for (auto given = request.values.rbegin(); given != request.values.rend(); ++given) {
            if (given->first->number == number) return given->second;
        }
        const EffectParameter* parameter = ostrel::formats::FindEffectParameter(effect.index,
                                                                                number);
        if (parameter == nullptr) return 0.0;
        if (held) {
            if (const std::optional<float> known = held(*parameter)) return *known;
        }
        return parameter->value;
    };
    double seconds = 0.0;
    switch (effect.index) {
    case ostrel::EffectReverb:
        // The decay time is the time to -60 dB at middle frequencies;
        // a ratio above 1 holds the highs longer.
        seconds = value(ostrel::ReverbDecayTime) *
                      std::max(1.0, value(ostrel::ReverbDecayHfRatio)) +
                  value(ostrel::ReverbReflectionsDelay) + value(ostrel::ReverbLateReverbDelay);
        break;
    case ostrel::EffectEaxReverb:
        seconds =
            value(ostrel::EaxReverbDecayTime) * std::max({1.0, value(ostrel::EaxReverbDecayHfRatio),
                                                          value(ostrel::EaxReverbDecayLfRatio)}) +
            value(ostrel::EaxReverbReflectionsDelay) + value(ostrel::EaxReverbLateReverbDelay);
        break;
    case ostrel::EffectEcho:
        // The second tap lies the left-right delay beyond the first, and
        // the feedback takes the sound from there round again.
        seconds = RepeatsSeconds(value(ostrel::EchoDelay) + value(ostrel::EchoLrDelay),
                                 value(ostrel::EchoFeedback));
        break;
    case ostrel::EffectChorus:
        seconds = RepeatsSeconds(value(ostrel::ChorusDelay), value(ostrel::ChorusFeedback));
        break;
    case ostrel::EffectFlanger:
        seconds = RepeatsSeconds(value(ostrel::FlangerDelay), value(ostrel::FlangerFeedback));
        break;
    default:
        // Filters and modulators: nothing of the sound outlasts it.
        break;
    }
    return std::min(seconds, LongestRing) + RingMargin;
}

std::string EffectParameterHelp() {
    std::string text =
        "Effect parameters (--effect KIND:NAME=VALUE,...), with EFX's ranges and, in\n"
        "brackets, what a new effect holds; a name may leave out its hyphens (gainhf).\n"
        "reverb and eaxreverb take preset=NAME too, loaded before the other values:\n"
        "one of the " +
        std::to_string(ostrel::ReverbPresetCount) +
        " reverb presets ostrel-info lists (generic, cave, hangar,\n"
        "castle_smallroom, ...).\n";
    for (const EffectChoice& effect : EffectChoices()) {
        std::vector<std::string> items;
        for (const EffectParameter* parameter : effect.parameters)
            items.push_back(HelpItem(*parameter));
        text += HelpKind(effect.name, items);
    }
    return text;
}

const std::vector<FilterChoice>& FilterChoices() {
    static const std::vector<FilterChoice> choices = [] {
        std::vector<FilterChoice> made;
        for (const auto& [name, kind] : {std::make_pair("lowpass", ostrel::FilterLowpass),
                                         std::make_pair("highpass", ostrel::FilterHighpass),
                                         std::make_pair("bandpass", ostrel::FilterBandpass)}) {
            const ostrel::formats::FilterDefaults* defaults =
                ostrel::formats::DefaultsForFilter(kind);
            made.push_back({name, kind, SingleValued(defaults->gains, defaults->gainCount)});
        }
        return made;
    }();
    return choices;
}

const FilterChoice* FindFilter(const std::string& name) {
    for (const FilterChoice& choice : FilterChoices()) {
        if (name == choice.name) return &choice;
    }
    return nullptr;
}

std::string FilterNameList(const char* last) {
    std::vector<const char*> names;
    for (const FilterChoice& choice : FilterChoices()) names.push_back(choice.name);
    return JoinedList(names, last, 0);
}

std::optional<std::string> ParseFilter(const std::string& text, FilterRequest& request) {
    request = FilterRequest{};
    const std::string::size_type colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    request.filter = FindFilter(kind);
    if (request.filter == nullptr)
        return "unknown filter '" + kind + "' (" + FilterNameList(", ") + ")";
    for (std::size_t i = 0; i < request.filter->gains.size(); ++i)
        request.gains[i] = request.filter->gains[i]->value;
    if (colon == std::string::npos) return std::nullopt;
    const std::string list = text.substr(colon + 1);
    if (list.empty()) return "--filter " + kind + ": names no gain after the ':'";
    return EachItem(list, [&](const std::string& item) { return TakeFilterItem(item, request); });
}

std::string FilterGainHelp() {
    std::string text =
        "Filter gains (--filter KIND:NAME=VALUE,...), with their ranges and, in\n"
        "brackets, what the filter is given unless they are named:\n";
    for (const FilterChoice& filter : FilterChoices()) {
        std::vector<std::string> items;
        for (const EffectParameter* gain : filter.gains) items.push_back(HelpItem(*gain));
        text += HelpKind(filter.name, items);
    }
    return text;
}

std::string FormatValue(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string RangeText(const EffectParameter& parameter) {
    return FormatValue(parameter.minimum) + ".." + FormatValue(parameter.maximum) +
           (parameter.unit[0] == '\0' ? "" : std::string(" ") + parameter.unit);
}

}  // namespace ostrel::tools
