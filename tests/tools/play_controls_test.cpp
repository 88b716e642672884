// ostrel-play's controls do what they say, measured in what OpenAL Soft
// rendered: gain above 1, placing a stereo file, the effects it lists, their
// parameters and presets, the filters' gains, and --as for a file with the
// wrong name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>

#include "support/recording_checks.h"
#include "support/scenario.h"
#include "support/signal_analysis.h"
#include "support/wav_file.h"
#include "tools/tool_process.h"

namespace ostrel::test {
namespace {

// Runs the player as a separate process on sound files written for the occasion, then judges it by
// exit code, by its standard error, mostly word for word, and by levels measured in the WAV it
// rendered. The fixture holds the folder for a test's files, writes the tones and numbers the
// renders; the parameterised suites derive from it and add only a table of cases. Tests first
// check the exit code and then measure, with windows counted from the first audible sample rather
// than from the start of the file. Where a test needs a signal, a live run or a look at the output
// path itself, it builds the command directly instead of going through the render helper.
constexpr int Rate = 44100;
const std::string Player = BuiltProgram("tools/ostrel-play");

class OstrelPlayControls : public ::testing::Test {
protected:
    std::string Tone(const std::string& name, double seconds, double amplitude = 0.2) {
        const std::string path = dir_.File(name);
        WriteWav(path, Sine(440.0, seconds, Rate, 1, amplitude), 1, Rate);
        return path;
    }

    // 440 Hz on the left, 660 Hz on the right.
    std::string TwoSided(const std::string& name, double seconds) {
        // Both tones share one length and rate, so they hold equally many samples; the loop below
        // runs to left.size() and indexes right with the same i.
        const std::vector<float> left = Sine(440.0, seconds, Rate, 1, 0.3);
        const std::vector<float> right = Sine(660.0, seconds, Rate, 1, 0.3);
        std::vector<float> stereo;
        for (std::size_t i = 0; i < left.size(); ++i) {
            // WAV frames are interleaved: left sample first, then right, which is what the channel
            // count of 2 tells WriteWav.
            stereo.push_back(left[i]);
            stereo.push_back(right[i]);
        }
        const std::string path = dir_.File(name);
        WriteWav(path, stereo, 2, Rate);
        return path;
    }

    // Gives back both the process result and the rendered samples. Callers look at result.exitCode
    // before they measure render, since levels mean nothing after a failed run.
    Played Render(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& environment = {}) {
        // The counter moves on with each call, so a test that renders twice gets render-0.wav and
        // render-1.wav and can compare the two.
        return RenderWith(Player, dir_.File("render-" + std::to_string(renders_++) + ".wav"), args,
                          environment);
    }

    TempDir dir_;
    // GoogleTest builds a new fixture for each test, so the numbering starts again at 0 every
    // time.
    int renders_ = 0;
};

// Turns times relative to the first sound into times in the render. With the first sample above
// 0.005 at 4410 and a rate of 44100, the onset is 0.1 s, and (0.1, 0.4) becomes 0.2 to 0.5 s. The
// render's own rate is used, which need not be that of the source file.
Window Steady(const Pcm& pcm, double from, double to) {
    const long first = FirstAbove(pcm, 0.005);
    // A render with nothing above the threshold gives a negative index; the window then counts
    // from 0, and the level check in the test reports the silence.
    const double onset = first < 0 ? 0.0 : static_cast<double>(first) / pcm.rate;
    return {onset + from, onset + to};
}

struct GainCase {
    // Kept as text because it goes unchanged onto the command line and into the test's name.
    const char* gain;
    // The change expected against a render without --gain, 20*log10(gain): a gain of 2 gives 6.02
    // dB, 0.5 gives -6.02 dB.
    double decibels;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GainCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const GainCase& gain, std::ostream* out) { *out << "--gain " << gain.gain; }

class OstrelPlayGain : public OstrelPlayControls, public ::testing::WithParamInterface<GainCase> {};

TEST_P(OstrelPlayGain, ChangesTheRenderedLevelBothWays) {
    // Quiet on purpose: an amplitude of 0.05 times the largest gain, 4, is 0.2, far below full
    // scale, so clipping cannot flatten the measured change.
    const std::string tone = Tone("quiet.wav", 0.5, 0.05);
    const Played unity = Render({tone});
    const Played changed = Render({"--gain", GetParam().gain, tone});
    ASSERT_EQ(unity.result.exitCode, 0) << Transcript(unity.result);
    ASSERT_EQ(changed.result.exitCode, 0) << Transcript(changed.result);
    // The window from 0.1 to 0.4 s lies inside the 0.5 s tone, which keeps its start and its end
    // out of the level.
    const double before = Rms(unity.render, 0, Steady(unity.render, 0.1, 0.4));
    const double after = Rms(changed.render, 0, Steady(changed.render, 0.1, 0.4));
    // Guards the division below: a silent reference would make the ratio meaningless.
    ASSERT_GT(before, 0.005);
    EXPECT_NEAR(Decibels(after / before), GetParam().decibels, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Gains, OstrelPlayGain,
                         ::testing::Values(GainCase{"0.5", -6.02}, GainCase{"2", 6.02},
                                           GainCase{"4", 12.04}),
                         [](const auto& named) {
                             // GoogleTest does not take a dot in a test name, so "0.5" becomes
                             // Gain0_5.
                             std::string name = std::string("Gain") + named.param.gain;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// Where each of the stereo file's two tones ends up.
struct Placement {
    const char* name;
    // Everything before the file name on the command line; the test appends the file last.
    std::vector<std::string> options;
    std::string
        warning;  // the line on standard error, after "ostrel-play: warning: FILE is stereo, "
    // The level of each tone in the right channel over the left, in dB: far
    // above 0 on the right, far below on the left, near 0 in both.
    double tone440;
    double tone660;
};

void PrintTo(const Placement& placement, std::ostream* out) { *out << placement.name; }

class OstrelPlayStereo : public OstrelPlayControls,
                         public ::testing::WithParamInterface<Placement> {};

TEST_P(OstrelPlayStereo, IsPlacedAsAMonoDownmixOrSaysItIsNot) {
    const std::string file = TwoSided("song.wav", 0.6);
    std::vector<std::string> args = GetParam().options;
    args.push_back(file);
    const Played played = Render(args);
    ASSERT_EQ(played.result.exitCode, 0) << Transcript(played.result);
    // An empty warning is a demand too: standard error must then hold nothing at all.
    if (GetParam().warning.empty()) {
        EXPECT_EQ(played.result.err, "");
    } else {
        EXPECT_EQ(played.result.err,
                  "ostrel-play: warning: " + file + " is stereo, " + GetParam().warning + "\n");
    }
    const Window steady = Steady(played.render, 0.1, 0.5);
    // Measures one frequency in both channels, so the two tones can be told apart even when they
    // sound together. The floor of 1e-9 keeps a silent left channel from dividing by zero.
    const auto side = [&](double frequency) {
        return Decibels(ToneLevel(played.render, 1, frequency, steady) /
                        std::max(ToneLevel(played.render, 0, frequency, steady), 1e-9));
    };
    // The wanted value only picks a side; it is not the level itself. 40 asks for more than 20 dB,
    // -40 for less than -20 dB, and 0 for both channels within 1.5 dB of each other.
    const auto expect = [](double measured, double wanted) {
        if (wanted > 10.0) {
            EXPECT_GT(measured, 20.0);
        } else if (wanted < -10.0) {
            EXPECT_LT(measured, -20.0);
        } else {
            EXPECT_NEAR(measured, 0.0, 1.5);
        }
    };
    // Failures inside the lambda are reported at the same lines for either tone, so the trace is
    // what tells which tone was measured.
    SCOPED_TRACE("440 Hz (left in the file)");
    expect(side(440.0), GetParam().tone440);
    SCOPED_TRACE("660 Hz (right in the file)");
    expect(side(660.0), GetParam().tone660);
}

// A downmix puts both tones into one source, so they land on the same side (40 and 40). Kept
// channels stay apart (-40 and 40). In the --no-mono case the position is on the left, so the 660
// Hz tone still being on the right shows that --pos moved nothing.
INSTANTIATE_TEST_SUITE_P(
    Options, OstrelPlayStereo,
    ::testing::Values(
        Placement{
            "PosPlaysAMonoDownmix",
            {"--pos", "3,0,0"},
            "and OpenAL places only mono sound: playing a mono downmix for --pos (--no-mono keeps the "
            "channels, unplaced)",
            40.0,
            40.0},
        Placement{
            "OrbitPlaysAMonoDownmix",
            {"--orbit", "4", "--time", "0.7"},
            "and OpenAL places only mono sound: playing a mono downmix for --orbit (--no-mono keeps the "
            "channels, unplaced)",
            40.0,
            40.0},
        Placement{
            "NoMonoKeepsTheChannelsAndSaysSo",
            {"--pos", "-3,0,0", "--no-mono"},
            "and OpenAL places only mono sound: --pos does not move it (leave out --no-mono to play a mono "
            "downmix)",
            -40.0,
            40.0},
        Placement{"MonoAloneCentresIt", {"--mono"}, "", 0.0, 0.0},
        Placement{"UnplacedItKeepsItsChannels", {}, "", -40.0, 40.0}),
    [](const auto& named) { return std::string(named.param.name); });

TEST_F(OstrelPlayControls, AMultichannelFileIsPlacedAsAMonoDownmixToo) {
    std::vector<float> quad;
    const std::vector<float> tone = Sine(440.0, 0.5, Rate, 1, 0.3);
    // One frame is the same sample four times, so the downmix carries the tone whichever channels
    // it is made from.
    for (const float sample : tone) quad.insert(quad.end(), {sample, sample, sample, sample});
    const std::string file = dir_.File("quad.wav");
    WriteWav(file, quad, 4, Rate);
    const Played played = Render({"--pos", "3,0,0", file});
    ASSERT_EQ(played.result.exitCode, 0) << Transcript(played.result);
    // Only the part up to "mono downmix" is looked for; the rest of the warning is left open here,
    // unlike in the stereo cases, which compare the whole line.
    EXPECT_NE(played.result.err.find(
                  file +
                  " is 4-channel, and OpenAL places only mono sound: playing a mono downmix"),
              std::string::npos)
        << played.result.err;
    const Window steady = Steady(played.render, 0.1, 0.4);
    // Channel 1 is the right one, where x = 3 puts the source. The whole level will do here, as
    // the file holds a single tone.
    EXPECT_GT(Decibels(Rms(played.render, 1, steady) /
                       std::max(Rms(played.render, 0, steady), 1e-9)),
              20.0);
}

TEST_F(OstrelPlayControls, AMonoFileIsPlacedWithoutAWord) {
    // --mono on a file that is mono already must be accepted as well, without a warning that there
    // was nothing to mix.
    const Played played = Render({"--pos", "3,0,0", "--mono", Tone("mono.wav", 0.4)});
    ASSERT_EQ(played.result.exitCode, 0) << Transcript(played.result);
    EXPECT_EQ(played.result.err, "");
}

// A stereo Sun/NeXT AU file: a sound only libsndfile reads.
std::vector<std::uint8_t> StereoAu(double seconds) {
    const std::vector<float> tone = Sine(440.0, seconds, Rate, 2, 0.3);
    std::vector<std::uint8_t> bytes = {'.', 's', 'n', 'd'};
    const auto put32 = [&](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    put32(24);                                           // header size
    put32(static_cast<std::uint32_t>(tone.size() * 2));  // data size
    put32(3);                                            // 16-bit linear PCM
    put32(Rate);
    put32(2);
    for (const float sample : tone) {
        const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample * 32767.0f));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    return bytes;
}

// The downmix is the library's own decoding: a WAVE file needs no
// libsndfile for it, a file only libsndfile reads gets none without it.
TEST_F(OstrelPlayControls, WithoutLibsndfileOnlyWhatLibsndfileReadsHasNoDownmix) {
    // A stand-in lacking sf_close, found first, is no libsndfile to the
    // library or to the tool.
    std::string hidden = BuiltProgram("tests/sndfile-stand-ins/sf_close");
    if (const char* path = getenv("LD_LIBRARY_PATH"); path != nullptr && *path != '\0')
        hidden += std::string(":") + path;
    const std::map<std::string, std::string> environment = {{"LD_LIBRARY_PATH", hidden}};

    const std::string wave = TwoSided("song.wav", 0.4);
    const Played wavePlaced = Render({"--pos", "3,0,0", wave}, environment);
    ASSERT_EQ(wavePlaced.result.exitCode, 0) << Transcript(wavePlaced.result);
    EXPECT_EQ(wavePlaced.result.err,
              "ostrel-play: warning: " + wave +
                  " is stereo, and OpenAL places only mono sound: playing a mono downmix for "
                  "--pos (--no-mono keeps the channels, unplaced)\n");

    const std::string au = dir_.File("song.au");
    WriteFile(au, StereoAu(0.4));
    const Played placed = Render({"--pos", "3,0,0", au}, environment);
    EXPECT_EQ(placed.result.exitCode, 1) << Transcript(placed.result);
    EXPECT_EQ(placed.result.err.rfind("ostrel-play: warning: " + au +
                                          " is stereo, and OpenAL places only mono sound; no mono "
                                          "downmix could be made (libsndfile is not installed), "
                                          "so --pos does not move it\n",
                                      0),
              0u)
        << placed.result.err;

    const Played forced = Render({"--mono", au}, environment);
    EXPECT_EQ(forced.result.exitCode, 1) << Transcript(forced.result);
    EXPECT_EQ(forced.result.err,
              "ostrel-play: " + au + ": cannot make a mono downmix: libsndfile is not installed\n");
}

// ostrel-info's table, as JSON: each effect's name, the name ostrel-play
// takes for it and whether the driver has it.
struct InfoEffect {
    std::string name;
    std::string playName;
    bool driver = false;
};

std::vector<InfoEffect> InfoEffects() {
    TempDir dir;
    ToolCommand command;
    command.args = {BuiltProgram("tools/ostrel-info"), "--json"};
    command.environment = {{"ALSOFT_DRIVERS", "null"}, {"ALSOFT_CONF", "/dev/null"}};
    const ToolResult info = RunTool(command);
    EXPECT_EQ(info.exitCode, 0) << Transcript(info);
    const std::string json = dir.File("info.json");
    WriteFile(json, std::vector<std::uint8_t>(info.out.begin(), info.out.end()));
    // python3's json module reads it; one "name<TAB>play_name<TAB>driver"
    // line per effect.
    ToolCommand python;
    python.args = {"python3", "-c",
                   "import json, sys\n"
                   "for e in json.load(open(sys.argv[1]))['efx']['effects']:\n"
                   "    print(e['name'] + '\\t' + (e['play_name'] or '') + '\\t' +\n"
                   "          ('yes' if e['driver'] else 'no'))\n",
                   json};
    const ToolResult rows = RunTool(python);
    EXPECT_EQ(rows.exitCode, 0) << Transcript(rows);
    std::vector<InfoEffect> effects;
    std::string::size_type start = 0;
    while (start < rows.out.size()) {
        const auto end = rows.out.find('\n', start);
        const std::string line = rows.out.substr(start, end - start);
        const auto tab = line.find('\t');
        const auto second = line.find('\t', tab + 1);
        effects.push_back({line.substr(0, tab), line.substr(tab + 1, second - tab - 1),
                           line.substr(second + 1) == "yes"});
        start = end + 1;
    }
    return effects;
}

// The names of the --effect row of the help, which runs over several lines.
std::vector<std::string> HelpEffectNames(const std::string& help) {
    const std::string row = "  --effect KIND[:P=V]";
    auto at = help.find(row);
    if (at == std::string::npos) return {};
    // The row's text: its first line says what it is, then the names.
    at = help.find('\n', at) + 1;
    std::string names;
    while (at < help.size() && help.compare(at, 4, "    ") == 0) {
        const auto end = help.find('\n', at);
        names += help.substr(at, end - at);
        at = end + 1;
    }
    names = names.substr(names.find_first_not_of(' '));
    std::vector<std::string> listed;
    std::string word;
    for (const char c : names + " ") {
        if (c == ' ' || c == ',') {
            if (!word.empty() && word != "or") listed.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return listed;
}

// Every kind ostrel-info lists has a name ostrel-play takes: the kinds the
// driver has are heard, the vocal morpher (which OpenAL Soft 1.19.1 lacks)
// is refused in one line and nothing is rendered.
TEST_F(OstrelPlayControls, TheEffectsItListsAreExactlyTheOnesItTakes) {
    const std::vector<InfoEffect> effects = InfoEffects();
    ASSERT_EQ(effects.size(), 13u);
    ToolCommand help;
    help.args = {Player, "--help"};
    const std::string helpText = RunTool(help).out;
    const std::string tone = Tone("tone.wav", 0.3);
    std::vector<std::string> taken;
    for (const InfoEffect& effect : effects) {
        SCOPED_TRACE(effect.name);
        ASSERT_FALSE(effect.playName.empty());
        taken.push_back(effect.playName);
        if (effect.driver) {
            const Played played = Render({"--effect", effect.playName, tone});
            ASSERT_EQ(played.result.exitCode, 0) << Transcript(played.result);
            EXPECT_GT(Rms(played.render, 0), 0.005);
            continue;
        }
        const std::string never = dir_.File("never.wav");
        ToolCommand command;
        command.args = {Player, "--render", never, "--effect", effect.playName, tone};
        const ToolResult refused = RunTool(command);
        EXPECT_EQ(refused.exitCode, 1) << Transcript(refused);
        EXPECT_EQ(refused.err, "ostrel-play: " + tone + ": the " + effect.playName +
                                   " effect is not available on this OpenAL device\n");
        EXPECT_EQ(FileSize(never), 0u);
    }
    std::vector<std::string> listed = HelpEffectNames(helpText);
    std::sort(listed.begin(), listed.end());
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(listed, taken) << "the help lists other names than ostrel-info\n" << helpText;
}

// The values a new effect of the kind holds, given by name, render as the
// effect does without them.
TEST_F(OstrelPlayControls, EffectParametersAtTheLibrarysSettingsRenderAsWithout) {
    const std::string tone = Tone("short.wav", 0.4);
    const Played plain = Render({"--effect", "reverb", tone});
    const Played set = Render({"--effect", "reverb:decay=1.49,gain=0.32,decay-hf-limit=1", tone});
    ASSERT_EQ(plain.result.exitCode, 0) << Transcript(plain.result);
    ASSERT_EQ(set.result.exitCode, 0) << Transcript(set.result);
    const auto tail = [](const Pcm& pcm) { return Rms(pcm, 0, Steady(pcm, 0.6, 1.1)); };
    ASSERT_GT(tail(plain.render), 2e-3) << "no reverb tail";
    EXPECT_NEAR(Decibels(tail(set.render) / tail(plain.render)), 0.0, 1.0);
}

// Seconds from the end of the tone to the last sample above -60 dBFS: how
// long the effect sounded on.
double TailSeconds(const Pcm& pcm, double toneSeconds) {
    const long first = FirstAbove(pcm, 0.005);
    const long last = LastAbove(pcm, 0.001);
    if (first < 0 || last < 0) return 0.0;
    return static_cast<double>(last - first) / pcm.rate - toneSeconds;
}

struct TailCase {
    const char* effect;
    double atLeast;  // seconds of tail
    double atMost;
};

void PrintTo(const TailCase& tail, std::ostream* out) { *out << "--effect " << tail.effect; }

class OstrelPlayTail : public OstrelPlayControls, public ::testing::WithParamInterface<TailCase> {};

// The tail follows the decay time asked for, set alone or through a preset
// (hangar: 10 s, padded cell: 0.17 s), and a value given beside a preset
// changes it wherever it stands in the list. The render waits for it: a
// tail cut short by the end of the render would be measured short.
TEST_P(OstrelPlayTail, FollowsTheDecayTimeAskedFor) {
    constexpr double ToneSeconds = 0.3;
    const Played played =
        Render({"--effect", GetParam().effect, Tone("burst.wav", ToneSeconds, 0.5)});
    ASSERT_EQ(played.result.exitCode, 0) << Transcript(played.result);
    const double tail = TailSeconds(played.render, ToneSeconds);
    EXPECT_GE(tail, GetParam().atLeast);
    EXPECT_LE(tail, GetParam().atMost);
    const double rendered = played.render.Seconds() -
                            static_cast<double>(FirstAbove(played.render, 0.005)) /
                                played.render.rate;
    EXPECT_GT(rendered, ToneSeconds + tail + 0.05) << "the render ended inside the tail";
}

INSTANTIATE_TEST_SUITE_P(Decays, OstrelPlayTail,
                         ::testing::Values(TailCase{"reverb:decay=0.3", 0.0, 0.5},
                                           TailCase{"reverb", 0.5, 1.6},
                                           TailCase{"reverb:decay=6", 2.5, 6.2},
                                           TailCase{"eaxreverb:decay=6,gain-lf=1", 2.5, 6.2},
                                           TailCase{"reverb:preset=paddedcell", 0.0, 0.5},
                                           TailCase{"reverb:preset=hangar", 4.0, 10.2},
                                           TailCase{"reverb:decay=0.3,preset=hangar", 0.0, 0.5},
                                           TailCase{"echo:feedback=0", 0.1, 0.5},
                                           TailCase{"echo:feedback=0.8", 1.0, 6.5}),
                         [](const auto& named) { return "Case" + std::to_string(named.index); });

struct ChangedRender {
    const char* name;
    std::vector<std::string> first;   // options of the first render
    std::vector<std::string> second;  // and of the second
};

void PrintTo(const ChangedRender& change, std::ostream* out) { *out << change.name; }

class OstrelPlayChange : public OstrelPlayControls,
                         public ::testing::WithParamInterface<ChangedRender> {};

// Each option changes what is rendered: the kinds a source cannot attach
// are heard through the environment it is sent into, and a value given to
// any kind, or a preset, is heard. 1 kHz, where every one of them acts; with
// OpenAL Soft 1.19.1 each adds between -9 and +6 dB of the first render, so
// -15 dB is a change heard, and two renders of one scene are the same frame
// for frame.
TEST_P(OstrelPlayChange, IsHeardInTheRender) {
    const std::string tone = dir_.File("tone.wav");
    WriteWav(tone, Sine(1000.0, 0.5, Rate, 1, 0.3), 1, Rate);
    std::vector<std::string> first = GetParam().first;
    std::vector<std::string> second = GetParam().second;
    first.push_back(tone);
    second.push_back(tone);
    const Played a = Render(first);
    const Played b = Render(second);
    ASSERT_EQ(a.result.exitCode, 0) << Transcript(a.result);
    ASSERT_EQ(b.result.exitCode, 0) << Transcript(b.result);
    EXPECT_GT(AlignedDifferenceDb(a.render, b.render, 1.0), -15.0);
    EXPECT_LT(AlignedDifferenceDb(a.render, a.render, 1.0), -100.0);
}

INSTANTIATE_TEST_SUITE_P(
    Options, OstrelPlayChange,
    ::testing::Values(
        ChangedRender{"Flanger", {}, {"--effect", "flanger"}},
        ChangedRender{"FrequencyShifter", {}, {"--effect", "freqshift:frequency=200"}},
        ChangedRender{"RingModulator", {}, {"--effect", "ringmod"}},
        ChangedRender{"Autowah", {}, {"--effect", "autowah"}},
        ChangedRender{"Equalizer", {}, {"--effect", "equalizer:mid1-gain=7.943"}},
        ChangedRender{"Compressor", {}, {"--effect", "compressor"}},
        ChangedRender{"RingModulatorFrequency",
                      {"--effect", "ringmod"},
                      {"--effect", "ringmod:frequency=30"}},
        ChangedRender{"ReverbPreset", {"--effect", "reverb"}, {"--effect", "reverb:preset=cave"}},
        ChangedRender{"EaxReverbPreset",
                      {"--effect", "eaxreverb"},
                      {"--effect", "eaxreverb:preset=sewerpipe"}},
        ChangedRender{"ChorusRate", {"--effect", "chorus"}, {"--effect", "chorus:rate=8"}},
        ChangedRender{"PitchCoarse", {"--effect", "pitch"}, {"--effect", "pitch:coarse=-7"}},
        ChangedRender{"DistortionEdge",
                      {"--effect", "distortion"},
                      {"--effect", "distortion:edge=1,gain=1"}}),
    [](const auto& named) { return std::string(named.param.name); });

struct BadParameter {
    std::vector<std::string> options;
    // 2 is for a command that is wrong in itself, 1 for a valid value the library cannot apply: a
    // reverb decay of 3.5 lies within 0.1 to 20 and gives 1, while 30 lies outside and gives 2.
    int exitCode;
    // The start of the message; the test accepts any ending, so long lists of parameters need not
    // be repeated here.
    std::string says;
};

// A value no effect or filter takes, a name it does not have or a preset
// there is none of: one line naming it and what it takes, status 1, and
// nothing rendered. What is wrong with the command line itself: status 2.
TEST_F(OstrelPlayControls, ValuesItCannotTakeAreRefusedInOneLine) {
    const std::string tone = Tone("tone.wav", 0.3);
    const std::vector<BadParameter> cases = {
        {{"--effect", "reverb:decay=30"},
         1,
         "ostrel-play: reverb decay takes 0.1 to 20 s, not '30'\n"},
        {{"--effect", "reverb:gainhf=-0.1"},
         1,
         "ostrel-play: reverb gain-hf takes 0 to 1, not '-0.1'\n"},
        {{"--effect", "echo:delay=0.1,feedback=1.01"},
         1,
         "ostrel-play: echo feedback takes 0 to 1, not '1.01'\n"},
        {{"--effect", "ringmod:frequency=9000"},
         1,
         "ostrel-play: ringmod frequency takes 0 to 8000 Hz, not '9000'\n"},
        {{"--effect", "equalizer:low-gain=0.1"},
         1,
         "ostrel-play: equalizer low-gain takes 0.126 to 7.943, not '0.1'\n"},
        {{"--effect", "pitch:coarse=1.5"},
         1,
         "ostrel-play: pitch coarse takes a whole number from -12 to 12 semitones, not '1.5'\n"},
        {{"--effect", "reverb:colour=1"},
         1,
         "ostrel-play: reverb has no parameter 'colour' (density, diffusion, gain, gain-hf, decay,"},
        {{"--effect", "reverb:preset=nowhere"},
         1,
         "ostrel-play: reverb has no preset 'nowhere' (generic, paddedcell, room,"},
        {{"--effect", "echo:preset=cave"}, 1, "ostrel-play: echo has no parameter 'preset' ("},
        {{"--filter", "lowpass:gainhf=2"},
         1,
         "ostrel-play: lowpass gain-hf takes 0 to 1, not '2'\n"},
        {{"--filter", "lowpass:gainlf=0.5"},
         1,
         "ostrel-play: lowpass has no gain 'gainlf' (gain, gain-hf)\n"},
        {{"--effect", "echo:delay"}, 2, "ostrel-play: --effect echo takes NAME=VALUE, not 'delay'"},
        {{"--effect", "reverb:"},
         2,
         "ostrel-play: --effect reverb: names no parameter after the ':'"},
        {{"--effect", "pitch shifter"},
         2,
         "ostrel-play: unknown effect 'pitch shifter' (did you mean 'pitch'?)"},
        {{"--filter", "lowpass:gain"},
         2,
         "ostrel-play: --filter lowpass takes NAME=VALUE, not 'gain'"},
    };
    for (const BadParameter& bad : cases) {
        SCOPED_TRACE(bad.options.back());
        const std::string out = dir_.File("never.wav");
        ToolCommand command;
        command.args = {Player, "--render", out};
        command.args.insert(command.args.end(), bad.options.begin(), bad.options.end());
        command.args.push_back(tone);
        const ToolResult result = RunTool(command);
        EXPECT_EQ(result.exitCode, bad.exitCode) << Transcript(result);
        ASSERT_EQ(result.ErrLines().size(), 1u) << Transcript(result);
        EXPECT_EQ(result.err.rfind(bad.says, 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(FileSize(out), 0u) << "nothing is rendered for values that cannot be had";
    }
}

// The change of a tone's level against the unfiltered render: between
// `least` and `most` dB.
struct Band {
    double least;
    double most;
};

struct FilterGainCase {
    const char* filter;
    Band low;   // 100 Hz
    Band high;  // 10 kHz
};

void PrintTo(const FilterGainCase& filter, std::ostream* out) {
    *out << "--filter " << filter.filter;
}

class OstrelPlayFilterGains : public OstrelPlayControls,
                              public ::testing::WithParamInterface<FilterGainCase> {};

// Two tones at once, 100 Hz and 10 kHz: each filter's gains, named or left
// at the table's, take its bands where they say. A band kept is within
// 1.5 dB; a gain of 0.05 takes a band below -15 dB.
TEST_P(OstrelPlayFilterGains, TakeTheBandsWhereTheySay) {
    std::vector<float> samples = Sine(100.0, 0.5, Rate, 1, 0.25);
    const std::vector<float> high = Sine(10000.0, 0.5, Rate, 1, 0.25);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] += high[i];
    const std::string input = dir_.File("two-tones.wav");
    WriteWav(input, samples, 1, Rate);

    const Played plain = Render({input});
    const Played filtered = Render({"--filter", GetParam().filter, input});
    ASSERT_EQ(plain.result.exitCode, 0) << Transcript(plain.result);
    ASSERT_EQ(filtered.result.exitCode, 0) << Transcript(filtered.result);
    const auto change = [&](double frequency) {
        const auto level = [&](const Pcm& pcm) {
            return ToneLevel(pcm, 0, frequency, Steady(pcm, 0.1, 0.4));
        };
        return Decibels(level(filtered.render) / level(plain.render));
    };
    const double low = change(100.0);
    EXPECT_GE(low, GetParam().low.least) << "100 Hz";
    EXPECT_LE(low, GetParam().low.most) << "100 Hz";
    const double highChange = change(10000.0);
    EXPECT_GE(highChange, GetParam().high.least) << "10 kHz";
    EXPECT_LE(highChange, GetParam().high.most) << "10 kHz";
}

constexpr Band Kept{-1.5, 1.5};
constexpr Band CutHard{-200.0, -15.0};
constexpr Band Cut{-200.0, -3.0};

INSTANTIATE_TEST_SUITE_P(
    Gains, OstrelPlayFilterGains,
    ::testing::Values(FilterGainCase{"lowpass:gainhf=1", Kept, Kept},
                      FilterGainCase{"lowpass:gainhf=0.05", Kept, CutHard},
                      FilterGainCase{"lowpass:gain=0.5,gainhf=1", {-7.5, -4.5}, {-7.5, -4.5}},
                      FilterGainCase{"highpass:gain-lf=0.05", CutHard, Kept},
                      FilterGainCase{"highpass:gainlf=1,gain=0.25", {-13.5, -10.5}, {-13.5, -10.5}},
                      FilterGainCase{
                          "bandpass:gain=0.25,gainlf=1,gainhf=1", {-13.5, -10.5}, {-13.5, -10.5}},
                      FilterGainCase{"bandpass:gainhf=1", Cut, Kept},
                      FilterGainCase{"bandpass:gainlf=1", Kept, Cut}),
    [](const auto& named) { return "Case" + std::to_string(named.index); });

// How bright a window of the left channel is: the energy of the step from
// sample to sample against that of the samples, which high frequencies
// raise and a low-pass filter lowers.
double Brightness(const Pcm& pcm, Window window) {
    const auto from = static_cast<std::size_t>(window.start * pcm.rate);
    const auto to = std::min(pcm.Frames(), static_cast<std::size_t>(window.end * pcm.rate));
    double steps = 0.0;
    double level = 0.0;
    for (std::size_t i = from + 1; i < to; ++i) {
        const double step = pcm.At(i, 0) - pcm.At(i - 1, 0);
        steps += step * step;
        level += pcm.At(i, 0) * pcm.At(i, 0);
    }
    return level <= 0.0 ? 0.0 : steps / level;
}

// Darker, measured on white noise: each lower HF gain of the low-pass
// filter takes the render's brightness down by more than 3 dB.
TEST_F(OstrelPlayControls, ALowerHfGainMakesTheRenderDarker) {
    std::vector<float> noise(static_cast<std::size_t>(0.5 * Rate));
    std::uint32_t state = 12345;
    for (float& sample : noise) {
        state = state * 1664525u + 1013904223u;
        sample = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 0.5f;
    }
    const std::string input = dir_.File("noise.wav");
    WriteWav(input, noise, 1, Rate);
    double previous = 0.0;
    for (const char* gain : {"1", "0.3", "0.05"}) {
        SCOPED_TRACE(gain);
        const Played played = Render({"--filter", std::string("lowpass:gainhf=") + gain, input});
        ASSERT_EQ(played.result.exitCode, 0) << Transcript(played.result);
        const double brightness = Brightness(played.render, Steady(played.render, 0.05, 0.45));
        ASSERT_GT(brightness, 0.0);
        if (previous > 0.0) {
            EXPECT_LT(Decibels(brightness / previous), -3.0) << "not darker than the gain before";
        }
        previous = brightness;
    }
}

// A file whose name says one thing and whose bytes another.
struct Mislabelled {
    const char* name;
    std::string file;  // as named in the folder
    // Writes the file at `path`, whose extension does not match the bytes; `dir` is there for
    // files needed on the way.
    std::function<void(const std::string& path, const TempDir& dir)> make;
    // Begins with a space because it is joined straight onto the path.
    std::string holds;  // what the message says after the file's path
    // Serves as the right extension too: the message is expected to suggest the same name ending
    // in it.
    const char* as;     // the --as that plays it
};

void PrintTo(const Mislabelled& file, std::ostream* out) { *out << file.name; }

class OstrelPlayMislabelled : public OstrelPlayControls,
                              public ::testing::WithParamInterface<Mislabelled> {};

TEST_P(OstrelPlayMislabelled, SaysWhatItHoldsAndPlaysWithAs) {
    const Mislabelled& file = GetParam();
    // Only the ogg and mp3 cases run an encoder; the WAVE cases are written by the test itself and
    // need no program.
    if (std::string(file.as) == "ogg") OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    if (std::string(file.as) == "mp3") OSTREL_REQUIRE_PROGRAM("lame", "lame");
    const std::string path = dir_.File(file.file);
    file.make(path, dir_);
    // A folder apart from dir_, which already holds the input and the renders, so whatever is
    // found in it came from the player.
    TempDir tmp;
    const std::map<std::string, std::string> environment = {{"TMPDIR", tmp.Path()}};

    const Played refused = Render({path}, environment);
    EXPECT_EQ(refused.result.exitCode, 1) << Transcript(refused.result);
    // Replaces the text after the last dot: intro.ogg with `as` set to "wav" is expected to be
    // suggested as intro.wav.
    const std::string renamed = path.substr(0, path.rfind('.')) + "." + file.as;
    EXPECT_EQ(refused.result.err, "ostrel-play: " + path + file.holds + "; rename it " + renamed +
                                      ", or play it with --as " + file.as + "\n");

    const Played played = Render({"--as", file.as, path}, environment);
    ASSERT_EQ(played.result.exitCode, 0) << Transcript(played.result);
    EXPECT_GT(Rms(played.render, 0), 0.02) << "--as " << file.as << " played no sound";
    // Both runs used this folder, so something left by the refused one would show up here too.
    EXPECT_EQ(FolderEntries(tmp.Path()), std::vector<std::string>{}) << "--as left its link behind";
}

// Writes WAVE bytes whatever the extension of `path` says, which is the mismatch the cases need.
// The unnamed folder parameter is there to fit Mislabelled::make.
void WaveTone(const std::string& path, const TempDir&) {
    WriteWav(path, Sine(440.0, 0.4, Rate, 1, 0.3), 1, Rate);
}

// Encodes a tone with an encoder program into `path`.
void Encoded(const std::string& path, const TempDir& dir, const std::vector<std::string>& encoder) {
    // The name is derived from the output path, so the source gets a file of its own beside the
    // encoded one.
    const std::string wav =
        dir.File("source-" + std::to_string(std::hash<std::string>{}(path)) + ".wav");
    WaveTone(wav, dir);
    std::vector<std::string> command = encoder;
    // IN and OUT are replaced only where they are a whole argument, which lets each encoder have
    // them in its own order: oggenc names the output first, lame the input.
    for (std::string& word : command) {
        if (word == "IN") word = wav;
        if (word == "OUT") word = path;
    }
    ASSERT_EQ(RunProgram(command), 0) << encoder.front() << " failed";
}

INSTANTIATE_TEST_SUITE_P(
    Files, OstrelPlayMislabelled,
    ::testing::Values(
        Mislabelled{"WaveNamedOgg", "intro.ogg", WaveTone, " holds RIFF/WAVE data, not Ogg Vorbis",
                    "wav"},
        Mislabelled{"WaveNamedMp3", "intro.mp3", WaveTone, " holds RIFF/WAVE data, not MPEG audio",
                    "wav"},
        Mislabelled{"WaveNamedXm", "intro.xm", WaveTone, " holds RIFF/WAVE data, not XM module",
                    "wav"},
        Mislabelled{"OggNamedWav", "intro.wav",
                    [](const std::string& path, const TempDir& dir) {
                        Encoded(path, dir, {"oggenc", "-Q", "-q", "3", "-o", "OUT", "IN"});
                    },
                    " holds Ogg Vorbis data, not WAVE", "ogg"},
        Mislabelled{"Mp3NamedOgg", "intro.ogg",
                    [](const std::string& path, const TempDir& dir) {
                        Encoded(path, dir, {"lame", "--quiet", "-b", "128", "IN", "OUT"});
                    },
                    " holds MPEG audio, not Ogg Vorbis", "mp3"}),
    [](const auto& named) { return std::string(named.param.name); });

struct Temporary {
    const char* name;
    // What makes the player create this kind of temporary; an empty list stands for a plain
    // render, which needs its OpenAL configuration anyway.
    std::vector<std::string> options;
};

void PrintTo(const Temporary& temporary, std::ostream* out) { *out << temporary.name; }

class OstrelPlayTemporaries : public OstrelPlayControls,
                              public ::testing::WithParamInterface<Temporary> {};

// The link --as makes, the mono downmix and the render's OpenAL
// configuration all live in private folders under TMPDIR, gone when the
// tool ends on Ctrl-C as when it ends by itself.
TEST_P(OstrelPlayTemporaries, GoWhenCtrlCEndsIt) {
    OSTREL_SKIP_SIGNALS_UNDER_TSAN();
    TempDir tmp;
    const std::string song = TwoSided("song.wav", 0.5);
    ToolCommand command;
    command.args = {Player, "--realtime", "--render", dir_.File("out.wav"), "--loop"};
    command.args.insert(command.args.end(), GetParam().options.begin(), GetParam().options.end());
    command.args.push_back(song);
    command.environment = {{"TMPDIR", tmp.Path()}};
    ToolProcess process(command);
    ASSERT_TRUE(WaitFor([&] { return process.OutSoFar().find("loop 2") != std::string::npos; },
                        std::chrono::seconds(20)))
        << process.OutSoFar();
    EXPECT_FALSE(FolderEntries(tmp.Path()).empty()) << "nothing temporary was made";
    process.Signal(SIGINT);
    const ToolResult result = process.Wait(std::chrono::seconds(20));
    EXPECT_EQ(result.exitCode, 130) << Transcript(result);
    EXPECT_EQ(FolderEntries(tmp.Path()), std::vector<std::string>{}) << "temporary files were left";
}

INSTANTIATE_TEST_SUITE_P(Kinds, OstrelPlayTemporaries,
                         ::testing::Values(Temporary{"RenderConfiguration", {}},
                                           Temporary{"AsLink", {"--as", "wav"}},
                                           Temporary{"MonoDownmix", {"--mono"}}),
                         [](const auto& named) { return std::string(named.param.name); });

TEST_F(OstrelPlayControls, AWrongAsIsNamedAsTheCause) {
    const std::string wave = dir_.File("tone.wav");
    WaveTone(wave, dir_);
    // The name and the bytes agree here and only the option is wrong, so the advice expected is to
    // drop --as, not to rename the file.
    const Played played = Render({"--as", "ogg", wave});
    EXPECT_EQ(played.result.exitCode, 1) << Transcript(played.result);
    EXPECT_EQ(played.result.err,
              "ostrel-play: " + wave +
                  " holds RIFF/WAVE data, not Ogg Vorbis; play it without --as\n");
}

TEST_F(OstrelPlayControls, TextNamedMp3IsNoSuccessEvenWhenPlayedLive) {
    const std::string notes = dir_.File("notes.mp3");
    WriteFile(notes, {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    ToolCommand command;
    // No --render here: the player takes its live path, and the null driver in the environment
    // stands in for a sound device.
    command.args = {Player, notes};
    command.environment = {{"ALSOFT_DRIVERS", "null"}, {"ALSOFT_CONF", "/dev/null"}};
    const ToolResult result = RunTool(command);
    EXPECT_EQ(result.exitCode, 1) << Transcript(result);
    EXPECT_EQ(result.err, "ostrel-play: " + notes + " holds text, not MPEG audio\n");
    EXPECT_EQ(result.out, "") << "no status for a file that gave no sound";
}

}  // namespace
}  // namespace ostrel::test
