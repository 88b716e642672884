#include "common/effect_choice.h"

#include <ostrel/effect_parameter.h>
#include <ostrel/reverb_preset.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/command_line.h"
#include "common/status_text.h"

namespace ostrel::tools {
namespace {

// The tail waited for beyond what the effect's own numbers give, so that
// its last milliseconds reach the output too; and the longest wait, which
// an echo or a flanger with a feedback of 1 (never dying away) would have.
constexpr double RingMargin = 0.1;
constexpr double LongestRing = 40.0;

// The parameters of a table in EFX's order of numbers (the table lists two
// of them earlier, in the order the library sets them), with or without the
// vectors (the EAX reverb's pans).
std::vector<const EffectParameter*> ByNumber(const EffectParameter* table, std::size_t count,
                                             bool withVectors) {
    std::vector<const EffectParameter*> parameters;
    for (std::size_t i = 0; i < count; ++i) {
        if (withVectors || table[i].type != ostrel::formats::EfxValueType::Vector)
            parameters.push_back(&table[i]);
    }
    std::stable_sort(parameters.begin(), parameters.end(),
                     [](const EffectParameter* a, const EffectParameter* b) {
                         return a->number < b->number;
                     });
    return parameters;
}

EffectChoice Choice(const char* name, ostrel::EffectIndex index) {
    return {name, index, ParametersByNumber(index, false),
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
        // tolower() is undefined for negative values other than EOF, which a plain char can hold
        // for non-ASCII bytes, hence the cast to unsigned char first.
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
    std::vector<std::string> names;
    names.reserve(parameters.size() + 1);
    for (const EffectParameter* parameter : parameters) names.emplace_back(parameter->name);
    if (extra != nullptr) names.emplace_back(extra);
    return Joined(names);
}

// The choices' names joined with ", " and `last` before the last, broken at
// spaces into lines of at most `width` characters (0: one line).
template <typename Choice>
std::string NameList(const std::vector<Choice>& choices, const char* last, std::size_t width) {
    std::vector<std::string> names;
    names.reserve(choices.size());
    for (const Choice& choice : choices) names.emplace_back(choice.name);
    std::string list = Joined(names, last);
    if (width == 0) return list;
    std::vector<std::string> words;
    std::string::size_type start = 0;
    while (start < list.size()) {
        std::string::size_type space = list.find(' ', start);
        if (space == std::string::npos) space = list.size();
        words.push_back(list.substr(start, space - start));
        start = space + 1;
    }
    return Wrapped("", words, "", width);
}

// "decay 0.1..20 s [1.49]": one item of the help's lists.
std::string HelpItem(const EffectParameter& parameter) {
    return std::string(parameter.name) + " " + RangeText(parameter) + " [" +
           FormatValue(parameter.value) + "]";
}

// "  KIND: item, item,\n    item": a kind's items, broken to fit 78 columns.
std::string HelpKind(const std::string& kind, const std::vector<std::string>& items) {
    constexpr std::size_t Width = 78;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < items.size(); ++i)
        words.push_back(items[i] + (i + 1 < items.size() ? "," : ""));
    // The further lines' items begin at the fifth column.
    return Wrapped("  " + kind + ":", words, "   ", Width) + "\n";
}

// Every choice with its `listed` parameters, a HelpKind() each.
template <typename Choice>
std::string HelpKinds(const std::vector<Choice>& choices,
                      std::vector<const EffectParameter*> Choice::*listed) {
    std::string text;
    for (const Choice& choice : choices) {
        std::vector<std::string> items;
        for (const EffectParameter* parameter : choice.*listed)
            items.push_back(HelpItem(*parameter));
        text += HelpKind(choice.name, items);
    }
    return text;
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
    return owner + " " + parameter.name + " takes " +
           (TakesWholeNumbers(parameter) ? "a whole number from " : "") +
           FormatValue(parameter.minimum) + " to " + FormatValue(parameter.maximum) +
           UnitSuffix(parameter) + ", not '" + text + "'";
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
    std::vector<std::string> near;
    std::vector<std::string> all;
    for (const char* preset : ostrel::ReverbPresetNames) {
        all.emplace_back(preset);
        if (!folded.empty() && Folded(preset).find(folded) != std::string::npos)
            near.emplace_back(preset);
    }
    return Joined(near.empty() ? all : near);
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

// What an item of an effect's or a filter's list is read against: the
// option and the kind it names, what the kind takes by name and what the
// message calls them; and, for the reverbs, where preset=NAME goes.
struct ItemOwner {
    const char* option;
    const char* name;
    const std::vector<const EffectParameter*>* parameters;
    const char* noun;
    const char** preset;
};

// One NAME=VALUE item: an error of the command line when it is none; else
// the parameter it names and its value go to `take`, or why they cannot to
// `refusal`.
template <typename Take>
std::optional<std::string> TakeItem(const std::string& item, const ItemOwner& owner,
                                    std::optional<std::string>& refusal, Take take) {
    const std::string::size_type equals = item.find('=');
    if (equals == std::string::npos)
        return std::string(owner.option) + " " + owner.name + " takes NAME=VALUE, not '" + item +
               "'";
    // The first value it cannot take is the one said; the rest is still
    // read, for what is wrong with the command line itself.
    if (refusal) return std::nullopt;
    const std::string name = item.substr(0, equals);
    const std::string text = item.substr(equals + 1);
    if (owner.preset != nullptr && name == "preset") {
        *owner.preset = FindReverbPreset(text);
        if (*owner.preset == nullptr) {
            refusal = std::string(owner.name) + " has no preset '" + text + "' (" +
                      PresetSuggestions(text) + ")";
        }
        return std::nullopt;
    }
    const EffectParameter* parameter = FindNamed(*owner.parameters, name);
    if (parameter == nullptr) {
        refusal = std::string(owner.name) + " has no " + owner.noun + " '" + name + "' (" +
                  JoinNames(*owner.parameters, owner.preset != nullptr ? "preset" : nullptr) + ")";
        return std::nullopt;
    }
    if (const std::optional<float> value = ValueFor(owner.name, *parameter, text, refusal))
        take(parameter, *value);
    return std::nullopt;
}

// The kind "KIND:LIST" names.
std::string KindOf(const std::string& text) { return text.substr(0, text.find(':')); }

// Hands each item after the colon of "KIND:LIST" to `take`, as EachItem();
// nothing to read without a colon, an error of the command line when
// nothing follows it.
template <typename Take>
std::optional<std::string> EachListed(const std::string& text, const ItemOwner& owner, Take take) {
    const std::string::size_type colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string list = text.substr(colon + 1);
    if (list.empty())
        return std::string(owner.option) + " " + KindOf(text) + ": names no " + owner.noun +
               " after the ':'";
    return EachItem(list, take);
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
    return NameList(EffectChoices(), last, width);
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
    const std::string kind = KindOf(text);
    for (const EffectChoice& choice : EffectChoices()) {
        if (kind == choice.name) request.effect = &choice;
    }
    if (request.effect == nullptr) return UnknownEffect(kind);
    const EffectChoice& effect = *request.effect;
    const ItemOwner owner{"--effect", effect.name, &effect.parameters, "parameter",
                          effect.presets ? &request.preset : nullptr};
    return EachListed(text, owner, [&](const std::string& item) {
        return TakeItem(item, owner, request.refusal,
                        [&](const EffectParameter* parameter, float value) {
                            request.values.emplace_back(parameter, value);
                        });
    });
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
    return text + HelpKinds(EffectChoices(), &EffectChoice::parameters);
}

const std::vector<FilterChoice>& FilterChoices() {
    static const std::vector<FilterChoice> choices = [] {
        std::vector<FilterChoice> made;
        for (const auto& [name, kind] : {std::make_pair("lowpass", ostrel::FilterLowpass),
                                         std::make_pair("highpass", ostrel::FilterHighpass),
                                         std::make_pair("bandpass", ostrel::FilterBandpass)}) {
            const ostrel::formats::FilterDefaults* defaults =
                ostrel::formats::DefaultsForFilter(kind);
            made.push_back({name, kind, ByNumber(defaults->gains, defaults->gainCount, false)});
        }
        return made;
    }();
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

std::string FilterNameList(const char* last) { return NameList(FilterChoices(), last, 0); }

std::optional<std::string> ParseFilter(const std::string& text, FilterRequest& request) {
    request = FilterRequest{};
    const std::string kind = KindOf(text);
    request.filter = FindFilter(kind);
    if (request.filter == nullptr)
        return "unknown filter '" + kind + "' (" + FilterNameList(", ") + ")";
    const FilterChoice& filter = *request.filter;
    for (std::size_t i = 0; i < filter.gains.size(); ++i) request.gains[i] = filter.gains[i]->value;
    const ItemOwner owner{"--filter", filter.name, &filter.gains, "gain", nullptr};
    return EachListed(text, owner, [&](const std::string& item) {
        return TakeItem(item, owner, request.refusal,
                        [&](const EffectParameter* gain, float value) {
                            const auto slot =
                                static_cast<std::size_t>(std::find(filter.gains.begin(),
                                                                   filter.gains.end(), gain) -
                                                         filter.gains.begin());
                            request.gains[slot] = value;
                            request.gainsGiven = true;
                        });
    });
}

std::string FilterGainHelp() {
    std::string text =
        "Filter gains (--filter KIND:NAME=VALUE,...), with their ranges and, in\n"
        "brackets, what the filter is given unless they are named:\n";
    return text + HelpKinds(FilterChoices(), &FilterChoice::gains);
}

std::string FormatValue(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string RangeText(const EffectParameter& parameter) {
    return FormatValue(parameter.minimum) + ".." + FormatValue(parameter.maximum) +
           UnitSuffix(parameter);
}

std::string UnitSuffix(const EffectParameter& parameter) {
    return parameter.unit[0] == '\0' ? "" : std::string(" ") + parameter.unit;
}

std::vector<const EffectParameter*> ParametersByNumber(ostrel::EffectIndex kind, bool withVectors) {
    const ostrel::formats::EffectDefaults* defaults = ostrel::formats::ParametersOfEffect(kind);
    return ByNumber(defaults->parameters, defaults->parameterCount, withVectors);
}

}  // namespace ostrel::tools
