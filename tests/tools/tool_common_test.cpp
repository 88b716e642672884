// The tools' own pure parts: what --effect takes from the library's
// effect table, the status line's fit, the key decoder, what first bytes say, and
// the WAVE repair a second interrupt relies on.

#include <gtest/gtest.h>

#include <ostrel/effect_index.h>
#include <ostrel/effect_parameter.h>
#include <ostrel/filter_kind.h>
#include <ostrel/reverb_preset.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>

#include "common/effect_choice.h"
#include "common/keyboard.h"
#include "common/status_text.h"
#include "common/wave_file.h"
#include "formats/efx_defaults.h"
#include "formats/sound_content.h"
#include "support/recording_checks.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel::tools {
namespace {

using namespace ostrel::formats;
using test::TempDir;

// The loop and the size check work as a pair: the loop shows that no index lacks a choice, and the
// size shows that the table holds no entry beyond them, such as a second one for the same kind.
TEST(EffectChoices, NameEveryKindOnce) {
    for (unsigned index = 0; index < ostrel::EffectIndexCount; ++index) {
        SCOPED_TRACE(ostrel::EffectIndexName(index));
        const EffectChoice* choice = EffectChoiceOf(index);
        // Fatal, since the lines below read through the pointer.
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->index, index);
        // Just the two reverbs may take presets; the flag has to be false for the other kinds, not
        // merely unset in some of them.
        EXPECT_EQ(choice->presets,
                  index == ostrel::EffectReverb || index == ostrel::EffectEaxReverb);
    }
    EXPECT_EQ(EffectChoices().size(), static_cast<std::size_t>(ostrel::EffectIndexCount));
}

TEST(FilterChoices, NameEveryFilterKindInOrder) {
    // Fatal, because the loop uses the kind as an index and would read past the end of a shorter
    // table.
    ASSERT_EQ(FilterChoices().size(), static_cast<std::size_t>(ostrel::FilterKindCount));
    for (int kind = 0; kind < ostrel::FilterKindCount; ++kind)
        EXPECT_EQ(FilterChoices()[static_cast<std::size_t>(kind)].kind, kind);
}

// What --effect takes for a kind is the library's own table of its
// parameters, less the vectors, in EFX's order: the help lists them so.
// Their names stay apart when their hyphens are left out.
TEST(EffectParameters, AreTheTablesSingleValuesInEfxsOrder) {
    // Two directions are checked for an effect: the library's parameters against the choice's
    // list, then the list against the library, so that neither a gap nor a stray entry gets
    // through.
    for (const EffectChoice& effect : EffectChoices()) {
        SCOPED_TRACE(effect.name);
        const formats::EffectDefaults* kind = formats::ParametersOfEffect(effect.index);
        // Fatal for the same reason as above: the loops read the table through this pointer.
        ASSERT_NE(kind, nullptr);
        std::size_t taken = 0;
        for (std::size_t i = 0; i < kind->parameterCount; ++i) {
            const formats::EfxParameter& parameter = kind->parameters[i];
            // Addresses are compared, not names. The list must point at the library's own
            // parameter, so a copy with equal contents counts 0, and one listed twice counts 2;
            // neither passes as listed.
            const bool listed = std::count(effect.parameters.begin(), effect.parameters.end(),
                                           &parameter) == 1;
            EXPECT_EQ(listed, parameter.type != formats::EfxValueType::Vector) << parameter.name;
            // Counts what the list shares with this kind's table. If the list has 6 entries and 5
            // are found here, the size check after the loop fails on the sixth.
            taken += listed ? 1 : 0;
        }
        EXPECT_EQ(effect.parameters.size(), taken) << "a parameter from elsewhere";
        // Strictly rising numbers rule out duplicates as well as a wrong order. Starting at 1
        // keeps the look back in range and lets a list of one entry or none pass.
        for (std::size_t i = 1; i < effect.parameters.size(); ++i)
            EXPECT_LT(effect.parameters[i - 1]->number, effect.parameters[i]->number);
        for (const formats::EfxParameter* parameter : effect.parameters) {
            // Takes the hyphens out, so "gain-hf" is asked for as "gainhf".
            std::string squeezed = parameter->name;
            squeezed.erase(std::remove(squeezed.begin(), squeezed.end(), '-'), squeezed.end());
            // A new request for each parameter, so that the single value expected below can come
            // from this text alone.
            EffectRequest request;
            // The value sent is the one the table holds for the parameter, written out as text.
            // This also shows that the table's own values are accepted by the range checks.
            ASSERT_EQ(ParseEffect(std::string(effect.name) + ":" + squeezed + "=" +
                                      FormatValue(parameter->value),
                                  request),
                      std::nullopt);
            ASSERT_FALSE(request.refusal) << *request.refusal;
            ASSERT_EQ(request.values.size(), 1u);
            // Comparing the pointer is what proves the names stay apart: if two names became equal
            // without hyphens, one of them would come back as the other's parameter.
            EXPECT_EQ(request.values[0].first, parameter) << squeezed;
        }
    }
}

// The gains of a filter, in the order SetDirectFilterGains() takes them:
// low-pass gain, HF; high-pass gain, LF; band-pass gain, LF, HF.
TEST(FilterGains, AreInTheOrderTheLibraryTakesThem) {
    // The rows are indexed by filter kind, so they stand in the order low-pass, high-pass,
    // band-pass. A new kind needs a row here, or at() throws.
    const std::vector<std::vector<std::string>> expected = {
        {"gain", "gain-hf"}, {"gain", "gain-lf"}, {"gain", "gain-lf", "gain-hf"}};
    for (const FilterChoice& filter : FilterChoices()) {
        std::vector<std::string> names;
        for (const formats::EfxParameter* gain : filter.gains) names.push_back(gain->name);
        EXPECT_EQ(names, expected.at(static_cast<std::size_t>(filter.kind))) << filter.name;
    }
}

struct EffectText {
    const char* text;
    // A list of pairs rather than a map, because a parameter may be named twice and both values
    // are expected, in the order written.
    std::vector<std::pair<const char*, float>> values;  // by name, in order
    // Null where the text names no preset.
    const char* preset;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of EffectText.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const EffectText& effect, std::ostream* out) { *out << effect.text; }

// Adds nothing to the base class; it is the suite name that TEST_P and INSTANTIATE_TEST_SUITE_P
// have to share for the cases to run.
class EffectParsing : public ::testing::TestWithParam<EffectText> {};

TEST_P(EffectParsing, TakesNamesWithOrWithoutHyphensAndPresetsInAnySpelling) {
    EffectRequest request;
    // A text can fail in two ways and both must be absent: a returned message means the text is
    // malformed, while a refusal in the request means it is well formed but asks for something the
    // effect cannot take.
    ASSERT_EQ(ParseEffect(GetParam().text, request), std::nullopt);
    ASSERT_FALSE(request.refusal) << *request.refusal;
    // Fatal, since the loop indexes both lists by the same counter.
    ASSERT_EQ(request.values.size(), GetParam().values.size());
    for (std::size_t i = 0; i < request.values.size(); ++i) {
        // The name is compared in the table's spelling, so "gain_hf" in the text has to arrive as
        // "gain-hf".
        EXPECT_STREQ(request.values[i].first->name, GetParam().values[i].first);
        // Compared without tolerance: the text "0.2" must become the very float that the literal
        // 0.2f is.
        EXPECT_EQ(request.values[i].second, GetParam().values[i].second);
    }
    if (GetParam().preset == nullptr) {
        EXPECT_EQ(request.preset, nullptr);
    } else {
        // The preset too comes back in the table's spelling: "Castle-SmallRoom" has to yield
        // "castle_smallroom".
        ASSERT_NE(request.preset, nullptr);
        EXPECT_STREQ(request.preset, GetParam().preset);
    }
}

// The second case gives gain-hf twice in two spellings, 0.2 and then 0.3, and both are kept
// instead of the later replacing the earlier. In the third, the preset goes to its own field and
// is not counted among the values. The names are built from the index because GoogleTest accepts
// just letters, digits and underscores there, which the texts would break.
INSTANTIATE_TEST_SUITE_P(
    Texts, EffectParsing,
    ::testing::Values(
        EffectText{"reverb", {}, nullptr},
        EffectText{"reverb:decay=3.5,gainhf=0.2,gain_hf=0.3",
                   {{"decay", 3.5f}, {"gain-hf", 0.2f}, {"gain-hf", 0.3f}},
                   nullptr},
        EffectText{"reverb:decay=6,preset=cave", {{"decay", 6.0f}}, "cave"},
        EffectText{"eaxreverb:preset=Castle-SmallRoom", {}, "castle_smallroom"},
        EffectText{"echo:delay=0.207,feedback=0", {{"delay", 0.207f}, {"feedback", 0.0f}}, nullptr},
        EffectText{"pitch:coarse=-12", {{"coarse", -12.0f}}, nullptr},
        EffectText{
            "ringmod:frequency=30,waveform=2", {{"frequency", 30.0f}, {"waveform", 2.0f}}, nullptr},
        EffectText{"equalizer:high-gain=0.126", {{"high-gain", 0.126f}}, nullptr}),
    [](const auto& named) { return "Case" + std::to_string(named.index); });

struct RefusedText {
    // Passed to ParseEffect() as it stands, unless it starts with "--filter ", which sends the
    // rest to ParseFilter().
    const char* text;
    bool usage;  // wrong as a command line (status 2), else a value it cannot take (1)
    // The whole message, compared exactly; a change of wording, range or unit in the tools has to
    // be made here too.
    const char* says;
};

void PrintTo(const RefusedText& refused, std::ostream* out) { *out << refused.text; }

class EffectRefusal : public ::testing::TestWithParam<RefusedText> {};

TEST_P(EffectRefusal, SaysWhatIsWrongInOneLine) {
    EffectRequest effect;
    FilterRequest filter;
    const std::string text = GetParam().text;
    // rfind() with position 0 can match at the start alone, which makes this a test for the
    // prefix. The 9 below is the length of "--filter " with its space, so the two must change
    // together.
    const bool isFilter = text.rfind("--filter ", 0) == 0;
    const std::optional<std::string> usage = isFilter ? ParseFilter(text.substr(9), filter)
                                                      : ParseEffect(text, effect);
    // Taken from the request that was parsed; the other one was never filled.
    const std::optional<std::string>& refusal = isFilter ? filter.refusal : effect.refusal;
    if (GetParam().usage) {
        ASSERT_TRUE(usage.has_value());
        EXPECT_EQ(*usage, GetParam().says);
    } else {
        // A refused value must not be reported as a usage error as well, since the two lead to
        // different exit statuses.
        ASSERT_EQ(usage, std::nullopt);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(*refusal, GetParam().says);
    }
}

// "reverb:decay=30,oops" holds both kinds of error, and the usage error wins although the bad
// value comes first. "reverb:preset=castle" is the start of several names, so it is refused with a
// list of them instead of taking the first. "compressor:on=" has its '=' and is therefore well
// formed: the empty value is what gets refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, EffectRefusal,
    ::testing::Values(
        RefusedText{"reverb:decay=30", false, "reverb decay takes 0.1 to 20 s, not '30'"},
        RefusedText{"reverb:decay=0.05", false, "reverb decay takes 0.1 to 20 s, not '0.05'"},
        RefusedText{"echo:delay=0.1,feedback=1.5", false, "echo feedback takes 0 to 1, not '1.5'"},
        RefusedText{"pitch:coarse=1.5", false,
                    "pitch coarse takes a whole number from -12 to 12 semitones, not '1.5'"},
        RefusedText{"chorus:rate=fast", false, "chorus rate takes 0 to 10 Hz, not 'fast'"},
        RefusedText{"compressor:on=", false,
                    "compressor on takes a whole number from 0 to 1, not ''"},
        RefusedText{"ringmod:colour=1", false,
                    "ringmod has no parameter 'colour' (frequency, highpass-cutoff, waveform)"},
        RefusedText{"chorus:preset=cave", false,
                    "chorus has no parameter 'preset' (waveform, phase, rate, depth, feedback, "
                    "delay)"},
        RefusedText{"reverb:preset=castle", false,
                    "reverb has no preset 'castle' (castle_smallroom, castle_shortpassage, "
                    "castle_mediumroom, castle_largeroom, castle_longpassage, castle_hall, "
                    "castle_cupboard, castle_courtyard, castle_alcove)"},
        RefusedText{"echo:delay", true, "--effect echo takes NAME=VALUE, not 'delay'"},
        RefusedText{"reverb:decay=30,oops", true, "--effect reverb takes NAME=VALUE, not 'oops'"},
        RefusedText{"reverb:", true, "--effect reverb: names no parameter after the ':'"},
        RefusedText{"ring modulator", true,
                    "unknown effect 'ring modulator' (did you mean 'ringmod'?)"},
        RefusedText{"--filter lowpass:gainhf=1.5", false,
                    "lowpass gain-hf takes 0 to 1, not '1.5'"},
        RefusedText{"--filter highpass:gainhf=0.5", false,
                    "highpass has no gain 'gainhf' (gain, gain-lf)"},
        RefusedText{"--filter notch", true, "unknown filter 'notch' (lowpass, highpass, bandpass)"},
        RefusedText{"--filter bandpass:", true, "--filter bandpass: names no gain after the ':'"}),
    [](const auto& named) { return "Case" + std::to_string(named.index); });

TEST(FilterParsing, KeepsTheTablesGainsWhereNoneIsNamed) {
    FilterRequest request;
    ASSERT_EQ(ParseFilter("bandpass:gainhf=0.05", request), std::nullopt);
    ASSERT_FALSE(request.refusal);
    // One named gain is enough to set the flag; it does not mean that all three were named.
    EXPECT_TRUE(request.gainsGiven);
    // The order is gain, gain-lf, gain-hf, so the 0.05 lands in the last place, while 1 and 0.5
    // are what the table holds for the two left out.
    EXPECT_EQ(request.gains[0], 1.0f);
    EXPECT_EQ(request.gains[1], 0.5f);
    EXPECT_EQ(request.gains[2], 0.05f);
    // The same request is used again on purpose: a parse that names no gain has to clear the flag
    // the previous one set.
    ASSERT_EQ(ParseFilter("lowpass", request), std::nullopt);
    EXPECT_FALSE(request.gainsGiven);
}

// Every preset is found by its own name and by its name without
// underscores, and no two names fold into one.
TEST(ReverbPresets, AreFoundByEverySpellingOfTheirNames) {
    for (const char* preset : ostrel::ReverbPresetNames) {
        std::string squeezed = preset;
        squeezed.erase(std::remove(squeezed.begin(), squeezed.end(), '_'), squeezed.end());
        // These compare pointers, not letters: the result has to be the table's own string. If two
        // names were equal without underscores, the lookup of one would return the other's pointer
        // and fail here.
        EXPECT_EQ(FindReverbPreset(preset), preset);
        EXPECT_EQ(FindReverbPreset(squeezed), preset) << squeezed;
    }
    EXPECT_EQ(FindReverbPreset(""), nullptr);
    // The start of a name is not enough, even though several presets begin with it.
    EXPECT_EQ(FindReverbPreset("castle"), nullptr);
}

// Parses the text and returns the tail in seconds, with no held values supplied. The checks are
// EXPECT because the ASSERT macros return without a value, which a function returning double does
// not allow.
double Ring(const std::string& text) {
    EffectRequest request;
    EXPECT_EQ(ParseEffect(text, request), std::nullopt);
    EXPECT_FALSE(request.refusal);
    return RingSeconds(request);
}

// The tail waited for follows the effect: the reverb's decay (and the
// ratio that holds its highs longer), the echo's repeats, and what an
// environment or a preset holds where the caller says it.
TEST(RingSeconds, FollowTheEffectsOwnValues) {
    // The sum is the decay, two short delays and a fixed 0.1 s. The 0.018 in the next lines is
    // those delays added up, 0.007 + 0.011.
    EXPECT_NEAR(Ring("reverb"), 1.49 + 0.007 + 0.011 + 0.1, 1e-3);
    EXPECT_NEAR(Ring("reverb:decay=6"), 6.0 + 0.018 + 0.1, 1e-3);
    // A ratio above 1 makes the highs outlast the decay time, so the longer of the two counts: 6 s
    // times 2 is 12 s.
    EXPECT_NEAR(Ring("reverb:decay=6,decay-hf-ratio=2"), 12.0 + 0.018 + 0.1, 1e-3);
    EXPECT_GT(Ring("eaxreverb:decay=10"), 10.0);
    // Each round of an echo keeps half its sound: ten rounds make -60 dB.
    EXPECT_NEAR(Ring("echo"), 0.2 * (std::log(1e-3) / std::log(0.5) + 1.0) + 0.1, 1e-3);
    // The ends of the echo's range. With no feedback nothing repeats, and 0 has no finite
    // logarithm to divide by. At 0.9 the formula above needs about 65.6 rounds, and 0.2 * 66.6 +
    // 0.1 is some 13.4 s.
    EXPECT_LT(Ring("echo:feedback=0"), 0.5);
    EXPECT_GT(Ring("echo:feedback=0.9"), 10.0);
    // The logarithm of 1 is 0, so the same division would give an endless tail; the wait has to be
    // bounded instead.
    EXPECT_LE(Ring("flanger:feedback=1"), 41.0) << "a feedback of 1 never dies away";
    // No tail of their own, so just the fixed 0.1 s is left. The tolerance is tight enough that a
    // 0.1 rounded to float, off by about 1.5e-9, would miss it.
    EXPECT_NEAR(Ring("ringmod"), 0.1, 1e-9);
    EXPECT_NEAR(Ring("equalizer"), 0.1, 1e-9);

    EffectRequest request;
    ASSERT_EQ(ParseEffect("reverb:preset=cave", request), std::nullopt);
    // Stands in for an environment or preset that holds a decay of 2.91 s and nothing else. For
    // the other parameters it returns nullopt, and the expected sum shows that the table's values,
    // the 0.018, are then used.
    const HeldValue cave = [](const formats::EfxParameter& parameter) -> std::optional<float> {
        if (parameter.number == ostrel::ReverbDecayTime) return 2.91f;
        return std::nullopt;
    };
    EXPECT_NEAR(RingSeconds(request, cave), 2.91 + 0.018 + 0.1, 1e-3);
    // Appended by hand as parsing "decay=8" would have left it, with the table's own parameter
    // pointer. The order shown is: a value given, then a held one, then the table's.
    request.values.emplace_back(formats::FindEffectParameter(ostrel::EffectReverb,
                                                             ostrel::ReverbDecayTime),
                                8.0f);
    EXPECT_NEAR(RingSeconds(request, cave), 8.0 + 0.018 + 0.1, 1e-3)
        << "a value given outweighs the preset's";
}

struct StatusCase {
    const char* name;
    PlayStatus status;
};

void PrintTo(const StatusCase& status, std::ostream* out) { *out << status.name; }

class PlayStatusWidth : public ::testing::TestWithParam<StatusCase> {};

TEST_P(PlayStatusWidth, NeverExceedsTheWidthAndKeepsTheTimeWhereItFits) {
    const PlayStatus& status = GetParam().status;
    // The shortest text a status may shrink to; its length is the width at which the line changes
    // from empty to shown.
    const std::string time = FormatTime(status.elapsed);
    for (int width = 1; width <= 200; ++width) {
        const std::string text = PlayStatusText(status, width);
        // Fatal, so that a status which is too long reports its first failing width and not up to
        // 200 of them. Size counts bytes, which equals columns as long as the text is plain ASCII.
        ASSERT_LE(static_cast<int>(text.size()), width) << text;
        // However narrow, a line shown starts with the time played; below
        // its width, none is shown rather than a part of it.
        if (width >= static_cast<int>(time.size())) {
            EXPECT_EQ(text.rfind(time, 0), 0u) << width << ": " << text;
        } else {
            EXPECT_EQ(text, "") << width;
        }
    }
    // The loop would also pass if the line never grew beyond the time, so this checks that a wide
    // one does use its room.
    EXPECT_NE(PlayStatusText(status, 120).find("["), std::string::npos) << "a wide line has a bar";
}

PlayStatus Status(double elapsed, double duration, const char* state, float gain, bool placed,
                  Vector3 at, const char* note = "") {
    PlayStatus status;
    status.elapsed = elapsed;
    status.duration = duration;
    status.state = state;
    status.gain = gain;
    status.placed = placed;
    status.at = at;
    status.note = note;
    return status;
}

// LongLoop has long numbers in all its fields, to press on the width limit. Paused has a duration
// of 0, which a bar or a share of the time played must not divide by. Unplaced covers a status
// with no position to show.
INSTANTIATE_TEST_SUITE_P(
    Statuses, PlayStatusWidth,
    ::testing::Values(
        StatusCase{"Once", Status(1.2, 3.0, "once", 1.0f, true, {1.0f, 0.0f, -2.0f})},
        StatusCase{"LongLoop",
                   Status(3599.9, 7200.0, "loop 123", 15.5f, true, {-123.4f, 56.7f, -999.9f})},
        StatusCase{"Paused", Status(0.5, 0.0, "paused", 0.0f, true, {0.0f, 0.0f, 0.0f})},
        StatusCase{"Unplaced", Status(2.0, 4.0, "once", 1.0f, false, {0.0f, 0.0f, 0.0f})}),
    [](const auto& named) { return std::string(named.param.name); });

TEST(PlayStatusText, AtFortyColumnsShowsTimeDurationGainAndPosition) {
    const std::string text =
        PlayStatusText(Status(1.2, 3.0, "loop 2", 0.5f, true, {1.0f, 0.0f, -2.0f}), 39);
    // The text takes 36 of the 39 columns: 13 for the times, 7 for the state, 5 for the gain and
    // 11 for the position, spaces included. Coordinates carry their sign even at zero.
    EXPECT_EQ(text, "0:01.2/0:03.0 loop 2 g0.5 (+1,+0,-2)");
}

struct KeyCase {
    const char* name;
    // One string for each read, because a terminal may deliver an escape sequence in pieces; an
    // empty string is a read that brought nothing.
    std::vector<std::string> reads;  // what each read brought
    std::vector<Key> keys;
};

void PrintTo(const KeyCase& keys, std::ostream* out) { *out << keys.name; }

class KeyDecoding : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoding, TurnsTheTerminalsBytesIntoKeys) {
    // One decoder for all the reads of a case: it has to remember an unfinished sequence from one
    // call to the next, which a new decoder for each read would lose.
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (const std::string& bytes : GetParam().reads) {
        const std::vector<Key> got = decoder.Decode(bytes);
        keys.insert(keys.end(), got.begin(), got.end());
    }
    EXPECT_EQ(keys, GetParam().keys);
}

// The ten characters of Letters give nine keys, as 'x' means nothing. In "\033[1;5C" the final C
// decides and the numbers before it are skipped. "\033[5~" gives no key but must be consumed up to
// its '~', so that the 'q' after it still counts.
INSTANTIATE_TEST_SUITE_P(
    Bytes, KeyDecoding,
    ::testing::Values(KeyCase{"Letters",
                              {" pq+-=_*/x"},
                              {Key::PauseResume, Key::PauseResume, Key::Quit, Key::GainUp,
                               Key::GainDown, Key::GainUp, Key::GainDown, Key::GainUp,
                               Key::GainDown}},
                      KeyCase{"Arrows",
                              {"\033[A\033[B\033[C\033[D"},
                              {Key::Forward, Key::Back, Key::Right, Key::Left}},
                      KeyCase{"ApplicationModeArrows", {"\033OC\033OD"}, {Key::Right, Key::Left}},
                      KeyCase{"ArrowWithAModifier", {"\033[1;5C"}, {Key::Right}},
                      KeyCase{"ASequenceSplitAcrossReads", {"\033", "[", "C"}, {Key::Right}},
                      KeyCase{"ALoneEscapeIsNothing", {"\033", "", "q"}, {Key::Quit}},
                      KeyCase{"OtherSequencesAreIgnored", {"\033[5~q"}, {Key::Quit}},
                      KeyCase{"AltAndAKeyIsTheKey", {"\033q"}, {Key::Quit}}),
    [](const auto& named) { return std::string(named.param.name); });

struct SniffCase {
    const char* name;
    std::vector<unsigned char> bytes;
    Content kind;
    // 0 where the first bytes do not tell, or where the content has no channels.
    int channels;
};

void PrintTo(const SniffCase& sniff, std::ostream* out) { *out << sniff.name; }

class FirstBytes : public ::testing::TestWithParam<SniffCase> {};

TEST_P(FirstBytes, SayWhatTheFileHolds) {
    // For the Empty case the size is 0 and data() may be null, so the bytes must not be looked at
    // before the size is.
    const ContentInfo info = SniffBytes(GetParam().bytes.data(), GetParam().bytes.size());
    EXPECT_EQ(info.kind, GetParam().kind);
    EXPECT_EQ(info.channels, GetParam().channels);
}

// A plain literal passed here ends at its first zero byte. To keep zeros inside, give the string
// its length, as the Zip and Aiff cases do.
std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A real WAVE file of 0.01 s, which is 80 frames at 8000 Hz, so the channel count is read from a
// header written by the encoder and not by hand.
std::vector<unsigned char> WaveOf(int channels) {
    const std::vector<std::uint8_t> wav = test::EncodeWav(test::Sine(440.0, 0.01, 8000, channels),
                                                          channels, 8000, 16);
    return {wav.begin(), wav.end()};
}

// The smallest input with a module tag: 1080 zero bytes, then the four of the tag, ending exactly
// at the last byte. The tag must have at least four characters, as that many are copied.
std::vector<unsigned char> ModOf(const char* tag) {
    std::vector<unsigned char> bytes(1084, 0);
    std::copy(tag, tag + 4, bytes.begin() + 1080);
    return bytes;
}

// Builds the first page of an Ogg stream with a Vorbis identification header, laid out by offset:
// the segment count at 26, the segment's length at 27 and the packet from 28 on.
std::vector<unsigned char> OggVorbis(int channels) {
    std::vector<unsigned char> page = Bytes("OggS");
    page.resize(26, 0);
    page.push_back(1);   // one segment
    page.push_back(30);  // of 30 bytes
    for (const unsigned char c : Bytes("\x01vorbis")) page.push_back(c);
    // Four bytes of version follow the seven of "\x01vorbis", which puts the channel count at byte
    // 11 of the packet, or 39 of the file.
    page.insert(page.end(), {0, 0, 0, 0, static_cast<unsigned char>(channels)});
    // Pads the packet with zeros to the 30 bytes announced above: 27 of header, 1 of segment
    // table, 30 of packet.
    page.resize(27 + 1 + 30, 0);
    return page;
}

// Near misses matter as much as matches: "M.K!" has the length and place of a module tag and stays
// Unknown. In the Flac case byte 20 is 0x02, whose three channel bits read 1, and FLAC stores the
// count less one, so 2 channels are expected. An ID3 tag alone shows no frame, hence 0 channels.
INSTANTIATE_TEST_SUITE_P(
    Files, FirstBytes,
    ::testing::Values(
        SniffCase{"Empty", {}, Content::Empty, 0},
        SniffCase{"Text", Bytes("hello, world\n"), Content::Text, 0},
        SniffCase{"Utf8Text", Bytes("caf\xc3\xa9 cr\xc3\xa8me\n"), Content::Text, 0},
        SniffCase{"Binary", {0x00, 0x13, 0x9f, 0xfe, 0x01}, Content::Unknown, 0},
        SniffCase{"MonoWave", WaveOf(1), Content::Wave, 1},
        SniffCase{"StereoWave", WaveOf(2), Content::Wave, 2},
        SniffCase{"StereoOggVorbis", OggVorbis(2), Content::OggVorbis, 2},
        SniffCase{"OggOpus",
                  Bytes(std::string("OggS") + std::string(22, '\0') + "\x01\x13OpusHead" +
                        std::string(17, '\0')),
                  Content::OggOther, 0},
        // Layer III, 128 kbit/s, 44.1 kHz; mode bits 11 (mono) or 00 (stereo).
        SniffCase{"MonoMp3Frame", {0xFF, 0xFB, 0x90, 0xC4, 0, 0}, Content::Mpeg, 1},
        SniffCase{"StereoMp3Frame", {0xFF, 0xFB, 0x90, 0x04, 0, 0}, Content::Mpeg, 2},
        SniffCase{"Id3Tag", Bytes(std::string("ID3\x04") + std::string(6, '\0')), Content::Mpeg, 0},
        SniffCase{"Flac", Bytes(std::string("fLaC") + std::string(16, '\0') + "\x02"),
                  Content::Flac, 2},
        SniffCase{"Xm", Bytes("Extended Module: tune"), Content::Xm, 2},
        SniffCase{"It", Bytes("IMPMtune"), Content::It, 2},
        // The file type at 0x1D says module (16), the signature at 0x2C.
        SniffCase{"S3m", Bytes(std::string(0x1D, ' ') + "\x10" + std::string(14, ' ') + "SCRM"),
                  Content::S3m, 2},
        SniffCase{"S3mSignatureOfAnotherFileType",
                  Bytes(std::string(0x1D, ' ') + "\x11" + std::string(14, ' ') + "SCRM"),
                  Content::Unknown, 0},
        SniffCase{"ProTrackerMod", ModOf("M.K."), Content::Mod, 2},
        SniffCase{"EightChannelMod", ModOf("8CHN"), Content::Mod, 2},
        SniffCase{"NoiseTrackerMod", ModOf("N.T."), Content::Mod, 2},
        SniffCase{"TakeTrackerMod", ModOf("16CN"), Content::Mod, 2},
        SniffCase{"FastTrackerMod", ModOf("32CH"), Content::Mod, 2},
        SniffCase{"DigitalTrackerMod", ModOf("FA06"), Content::Mod, 2},
        SniffCase{"NoModTag", ModOf("M.K!"), Content::Unknown, 0},
        SniffCase{"Png", Bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"), Content::Png, 0},
        SniffCase{"Jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'}, Content::Jpeg, 0},
        SniffCase{"Gif", Bytes("GIF89a\x01\0\x01\0"), Content::Gif, 0},
        SniffCase{"Pdf", Bytes("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"), Content::Pdf, 0},
        SniffCase{"Zip", Bytes(std::string("PK\x03\x04\x14\0\0\0", 8)), Content::Zip, 0},
        SniffCase{"Aiff", Bytes(std::string("FORM\0\0\0\0AIFF", 12)), Content::Aiff, 0}),
    [](const auto& named) { return std::string(named.param.name); });

TEST(WithExtension, ReplacesOnlyTheExtensionOfTheFilesOwnName) {
    EXPECT_EQ(WithExtension("intro.ogg", "wav"), "intro.wav");
    EXPECT_EQ(WithExtension("music/intro.ogg", "wav"), "music/intro.wav");
    // The last dot belongs to the directory here, so the extension is added and the path is left
    // whole.
    EXPECT_EQ(WithExtension("dir.v2/tone", "wav"), "dir.v2/tone.wav");
    // A dot that starts the name does not begin an extension.
    EXPECT_EQ(WithExtension(".hidden", "wav"), ".hidden.wav");
    EXPECT_EQ(WithExtension("a.b.c", "mp3"), "a.b.mp3");
}

// A WAVE file as a writer stopped half-way leaves it: both size fields
// zero, and a last frame cut in two.
std::vector<std::uint8_t> HalfWritten(std::size_t frames) {
    // Stereo at 16 bits makes 4 bytes a frame, so 800 frames are 0.1 s of sound and 3200 bytes
    // after the 44-byte header.
    std::vector<std::uint8_t> wav =
        test::EncodeWav(test::Sine(440.0, static_cast<double>(frames) / 8000.0, 8000, 2), 2, 8000,
                        16);
    // The RIFF size is at offset 4 and the data size at 40, given the plain 44-byte header of the
    // encoder.
    for (const std::size_t field : {std::size_t{4}, std::size_t{40}})
        std::fill_n(wav.begin() + static_cast<long>(field), 4, 0);
    // A single byte of the next 4-byte frame.
    wav.push_back(0x12);
    return wav;
}

TEST(FinishWaveFile, MakesAStoppedWriterItsFileValid) {
    TempDir dir;
    const std::string path = dir.File("cut.wav");
    test::WriteFile(path, HalfWritten(800));
    // The result is the number of data bytes, not of frames: 3200, without the stray byte.
    EXPECT_EQ(FinishWaveFile(path.c_str()), 800 * 4);
    const std::vector<std::uint8_t> bytes = test::ReadFile(path);
    // The file went in with 3245 bytes and must come out with 3244: the incomplete frame is cut
    // off, not padded.
    EXPECT_EQ(bytes.size(), 44u + 800 * 4) << "the half frame stays";
    // The RIFF size leaves out its own 8 bytes of tag and length, so it reads 3236 here.
    EXPECT_EQ(test::ReadLe32(bytes, 4) + 8u, bytes.size());
    EXPECT_EQ(test::ReadLe32(bytes, 40), 800u * 4);
    EXPECT_EQ(test::ReadWav(path).Frames(), 800u);
    // Again changes nothing.
    EXPECT_EQ(FinishWaveFile(path.c_str()), 800 * 4);
    // Compares the whole file with the first repair's result, so running the repair on a valid
    // file must leave all its bytes alone.
    EXPECT_EQ(test::ReadFile(path), bytes);
}

TEST(FinishWaveFile, LeavesAnythingElseAlone) {
    TempDir dir;
    const std::string text = dir.File("notes.wav");
    test::WriteFile(text, {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e', '\n'});
    // -1 stands for a file that is not a WAVE file, whatever its extension says, and also for one
    // that cannot be found.
    EXPECT_EQ(FinishWaveFile(text.c_str()), -1);
    EXPECT_EQ(test::FileSize(text), 11u);
    EXPECT_EQ(FinishWaveFile(dir.File("missing.wav").c_str()), -1);
}

TEST(SummariseWave, TellsSilenceFromSound) {
    TempDir dir;
    const std::string silent = dir.File("silent.wav");
    // 2000 interleaved samples in 2 channels are the 1000 frames expected below.
    test::WriteWav(silent, std::vector<float>(2000, 0.0f), 2, 8000);
    const WaveSummary quiet = SummariseWave(silent);
    EXPECT_TRUE(quiet.valid);
    EXPECT_EQ(quiet.channels, 2);
    EXPECT_EQ(quiet.frames, 1000u);
    // Silence is a valid result and not an error, which is why it has a flag apart from valid.
    EXPECT_FALSE(quiet.holdsSound);
    const std::string tone = dir.File("tone.wav");
    test::WriteWav(tone, test::Sine(440.0, 0.1, 8000, 1, 0.001), 1, 8000);
    EXPECT_TRUE(SummariseWave(tone).holdsSound);
    // A missing file is reported through valid, so callers have to look at that before the other
    // fields.
    EXPECT_FALSE(SummariseWave(dir.File("missing.wav")).valid);
}

}  // namespace
}  // namespace ostrel::tools
