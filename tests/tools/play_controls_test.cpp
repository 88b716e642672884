// ostrel-play's controls do what they say, measured in what OpenAL Soft
// rendered: gain above 1, placing a stereo file, the effects it lists and
// their parameters, and --as for a file with the wrong name.

#include <gtest/gtest.h>

#include <algorithm>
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
        const std::vector<float> left = Sine(440.0, seconds, Rate, 1, 0.3);
        const std::vector<float> right = Sine(660.0, seconds, Rate, 1, 0.3);
        std::vector<float> stereo;
        for (std::size_t i = 0; i < left.size(); ++i) {
            stereo.push_back(left[i]);
            stereo.push_back(right[i]);
        }
        const std::string path = dir_.File(name);
        WriteWav(path, stereo, 2, Rate);
        return path;
    }

    Played Render(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& environment = {}) {
        return RenderWith(Player, dir_.File("render-" + std::to_string(renders_++) + ".wav"), args,
                          environment);
    }

    TempDir dir_;
    int renders_ = 0;
};

Window Steady(const Pcm& pcm, double from, double to) {
    const long first = FirstAbove(pcm, 0.005);
    const double onset = first < 0 ? 0.0 : static_cast<double>(first) / pcm.rate;
    return {onset + from, onset + to};
}

struct GainCase {
    const char* gain;
    double decibels;
};

void PrintTo(const GainCase& gain, std::ostream* out) { *out << "--gain " << gain.gain; }

class OstrelPlayGain : public OstrelPlayControls, public ::testing::WithParamInterface<GainCase> {};

TEST_P(OstrelPlayGain, ChangesTheRenderedLevelBothWays) {
    const std::string tone = Tone("quiet.wav", 0.5, 0.05);
    const Played unity = Render({tone});
    const Played changed = Render({"--gain", GetParam().gain, tone});
    ASSERT_EQ(unity.result.exitCode, 0) << Transcript(unity.result);
    ASSERT_EQ(changed.result.exitCode, 0) << Transcript(changed.result);
    const double before = Rms(unity.render, 0, Steady(unity.render, 0.1, 0.4));
    const double after = Rms(changed.render, 0, Steady(changed.render, 0.1, 0.4));
    ASSERT_GT(before, 0.005);
    EXPECT_NEAR(Decibels(after / before), GetParam().decibels, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Gains, OstrelPlayGain,
                         ::testing::Values(GainCase{"0.5", -6.02}, GainCase{"2", 6.02},
                                           GainCase{"4", 12.04}),
                         [](const auto& named) {
                             std::string name = std::string("Gain") + named.param.gain;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// Where each of the stereo file's two tones ends up.
struct Placement {
    const char* name;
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
    if (GetParam().warning.empty()) {
        EXPECT_EQ(played.result.err, "");
    } else {
        EXPECT_EQ(played.result.err,
                  "ostrel-play: warning: " + file + " is stereo, " + GetParam().warning + "\n");
    }
    const Window steady = Steady(played.render, 0.1, 0.5);
    const auto side = [&](double frequency) {
        return Decibels(ToneLevel(played.render, 1, frequency, steady) /
                        std::max(ToneLevel(played.render, 0, frequency, steady), 1e-9));
    };
    const auto expect = [](double measured, double wanted) {
        if (wanted > 10.0) {
            EXPECT_GT(measured, 20.0);
        } else if (wanted < -10.0) {
            EXPECT_LT(measured, -20.0);
        } else {
            EXPECT_NEAR(measured, 0.0, 1.5);
        }
    };
    SCOPED_TRACE("440 Hz (left in the file)");
    expect(side(440.0), GetParam().tone440);
    SCOPED_TRACE("660 Hz (right in the file)");
    expect(side(660.0), GetParam().tone660);
}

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
    for (const float sample : tone) quad.insert(quad.end(), {sample, sample, sample, sample});
    const std::string file = dir_.File("quad.wav");
    WriteWav(file, quad, 4, Rate);
    const Played played = Render({"--pos", "3,0,0", file});
    ASSERT_EQ(played.result.exitCode, 0) << Transcript(played.result);
    EXPECT_NE(played.result.err.find(
                  file +
                  " is 4-channel, and OpenAL places only mono sound: playing a mono downmix"),
              std::string::npos)
        << played.result.err;
    const Window steady = Steady(played.render, 0.1, 0.4);
    EXPECT_GT(Decibels(Rms(played.render, 1, steady) /
                       std::max(Rms(played.render, 0, steady), 1e-9)),
              20.0);
}

TEST_F(OstrelPlayControls, AMonoFileIsPlacedWithoutAWord) {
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

// ostrel-info's table, as JSON: each effect's name and the name ostrel-play
// takes for it (null for a kind the library cannot attach).
std::vector<std::pair<std::string, std::string>> InfoEffects() {
    TempDir dir;
    ToolCommand command;
    command.args = {BuiltProgram("tools/ostrel-info"), "--json"};
    command.environment = {{"ALSOFT_DRIVERS", "null"}, {"ALSOFT_CONF", "/dev/null"}};
    const ToolResult info = RunTool(command);
    EXPECT_EQ(info.exitCode, 0) << Transcript(info);
    const std::string json = dir.File("info.json");
    WriteFile(json, std::vector<std::uint8_t>(info.out.begin(), info.out.end()));
    // python3's json module reads it; one "name<TAB>play_name" line per effect.
    ToolCommand python;
    python.args = {"python3", "-c",
                   "import json, sys\n"
                   "for e in json.load(open(sys.argv[1]))['efx']['effects']:\n"
                   "    print(e['name'] + '\\t' + (e['play_name'] or ''))\n",
                   json};
    const ToolResult rows = RunTool(python);
    EXPECT_EQ(rows.exitCode, 0) << Transcript(rows);
    std::vector<std::pair<std::string, std::string>> effects;
    std::string::size_type start = 0;
    while (start < rows.out.size()) {
        const auto end = rows.out.find('\n', start);
        const std::string line = rows.out.substr(start, end - start);
        const auto tab = line.find('\t');
        effects.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        start = end + 1;
    }
    return effects;
}

TEST_F(OstrelPlayControls, TheEffectsItListsAreExactlyTheOnesItTakes) {
    const auto effects = InfoEffects();
    ASSERT_EQ(effects.size(), 13u);
    ToolCommand help;
    help.args = {Player, "--help"};
    const std::string helpText = RunTool(help).out;
    const std::string tone = Tone("tone.wav", 0.3);
    std::vector<std::string> taken;
    for (const auto& [name, playName] : effects) {
        SCOPED_TRACE(name);
        if (!playName.empty()) {
            taken.push_back(playName);
            const Played played = Render({"--effect", playName, tone});
            ASSERT_EQ(played.result.exitCode, 0) << Transcript(played.result);
            EXPECT_GT(Rms(played.render, 0), 0.005);
            continue;
        }
        ToolCommand command;
        command.args = {Player, "--render", dir_.File("never.wav"), "--effect", name, tone};
        const ToolResult refused = RunTool(command);
        EXPECT_EQ(refused.exitCode, 2) << Transcript(refused);
        EXPECT_EQ(refused.err.rfind("ostrel-play: the " + name +
                                        " effect cannot be attached: the library has settings only "
                                        "for reverb, eaxreverb, chorus, echo, pitch and distortion",
                                    0),
                  0u)
            << refused.err;
    }
    // The --effect row of the help names the same kinds, in its own order.
    const auto row = helpText.find("  --effect KIND[:P=V]");
    ASSERT_NE(row, std::string::npos) << helpText;
    std::string names = helpText.substr(row, helpText.find('\n', row) - row);
    names = names.substr(names.find_first_not_of(' ', std::string("  --effect KIND[:P=V]").size()));
    names.replace(names.rfind(" or "), 4, ", ");
    std::vector<std::string> listed;
    for (std::string::size_type at = 0; at < names.size();) {
        const auto comma = names.find(", ", at);
        listed.push_back(names.substr(at,
                                      comma == std::string::npos ? std::string::npos : comma - at));
        at = comma == std::string::npos ? names.size() : comma + 2;
    }
    std::sort(listed.begin(), listed.end());
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(listed, taken) << "the help lists other names than ostrel-info";
}

TEST_F(OstrelPlayControls, EffectParametersAtTheLibrarysSettingsAreTaken) {
    const std::string tone = Tone("short.wav", 0.4);
    const Played plain = Render({"--effect", "reverb", tone});
    const Played set = Render({"--effect", "reverb:decay=1.49,gain=0.32,decay-hf-limit=1", tone});
    ASSERT_EQ(plain.result.exitCode, 0) << Transcript(plain.result);
    ASSERT_EQ(set.result.exitCode, 0) << Transcript(set.result);
    const auto tail = [](const Pcm& pcm) { return Rms(pcm, 0, Steady(pcm, 0.6, 1.1)); };
    ASSERT_GT(tail(plain.render), 2e-3) << "no reverb tail";
    EXPECT_NEAR(Decibels(tail(set.render) / tail(plain.render)), 0.0, 1.0);
}

struct BadParameter {
    const char* effect;
    int exitCode;
    std::string says;
};

TEST_F(OstrelPlayControls, EffectParametersThatCannotBeSetAreRefusedInOneLine) {
    const std::string tone = Tone("tone.wav", 0.3);
    const std::vector<BadParameter> cases = {
        {"reverb:decay=3.5", 1,
         "ostrel-play: reverb decay cannot be set to 3.5: the library gives every reverb its own settings "
         "(decay 1.49 s) and has no way to change them\n"},
        {"echo:delay=0.1,feedback=0.9", 1, "ostrel-play: echo feedback cannot be set to 0.9"},
        {"reverb:decay=30", 2,
         "ostrel-play: reverb decay takes 0.1 to 20, not '30' (try --help)\n"},
        {"reverb:colour=1", 2,
         "ostrel-play: reverb has no parameter 'colour' (density, diffusion, gain, gain-hf, decay,"},
        {"pitch:coarse=1.5", 2,
         "ostrel-play: pitch coarse takes a whole number from -12 to 12, not '1.5'"},
        {"echo:delay", 2, "ostrel-play: --effect echo takes NAME=VALUE, not 'delay'"},
        {"reverb:", 2, "ostrel-play: --effect reverb: names no parameter after the ':'"},
        {"pitch shifter", 2, "ostrel-play: unknown effect 'pitch shifter' (did you mean 'pitch'?)"},
    };
    for (const BadParameter& bad : cases) {
        SCOPED_TRACE(bad.effect);
        const std::string out = dir_.File("never.wav");
        ToolCommand command;
        command.args = {Player, "--render", out, "--effect", bad.effect, tone};
        const ToolResult result = RunTool(command);
        EXPECT_EQ(result.exitCode, bad.exitCode) << Transcript(result);
        ASSERT_EQ(result.ErrLines().size(), 1u) << Transcript(result);
        EXPECT_EQ(result.err.rfind(bad.says, 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(FileSize(out), 0u) << "nothing is rendered for an effect that cannot be had";
    }
}

// A file whose name says one thing and whose bytes another.
struct Mislabelled {
    const char* name;
    std::string file;  // as named in the folder
    std::function<void(const std::string& path, const TempDir& dir)> make;
    std::string holds;  // what the message says after the file's path
    const char* as;     // the --as that plays it
};

void PrintTo(const Mislabelled& file, std::ostream* out) { *out << file.name; }

class OstrelPlayMislabelled : public OstrelPlayControls,
                              public ::testing::WithParamInterface<Mislabelled> {};

TEST_P(OstrelPlayMislabelled, SaysWhatItHoldsAndPlaysWithAs) {
    const Mislabelled& file = GetParam();
    if (std::string(file.as) == "ogg") OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    if (std::string(file.as) == "mp3") OSTREL_REQUIRE_PROGRAM("lame", "lame");
    const std::string path = dir_.File(file.file);
    file.make(path, dir_);
    TempDir tmp;
    const std::map<std::string, std::string> environment = {{"TMPDIR", tmp.Path()}};

    const Played refused = Render({path}, environment);
    EXPECT_EQ(refused.result.exitCode, 1) << Transcript(refused.result);
    const std::string renamed = path.substr(0, path.rfind('.')) + "." + file.as;
    EXPECT_EQ(refused.result.err, "ostrel-play: " + path + file.holds + "; rename it " + renamed +
                                      ", or play it with --as " + file.as + "\n");

    const Played played = Render({"--as", file.as, path}, environment);
    ASSERT_EQ(played.result.exitCode, 0) << Transcript(played.result);
    EXPECT_GT(Rms(played.render, 0), 0.02) << "--as " << file.as << " played no sound";
    EXPECT_EQ(FolderEntries(tmp.Path()), std::vector<std::string>{}) << "--as left its link behind";
}

void WaveTone(const std::string& path, const TempDir&) {
    WriteWav(path, Sine(440.0, 0.4, Rate, 1, 0.3), 1, Rate);
}

// Encodes a tone with an encoder program into `path`.
void Encoded(const std::string& path, const TempDir& dir, const std::vector<std::string>& encoder) {
    const std::string wav =
        dir.File("source-" + std::to_string(std::hash<std::string>{}(path)) + ".wav");
    WaveTone(wav, dir);
    std::vector<std::string> command = encoder;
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
    command.args = {Player, notes};
    command.environment = {{"ALSOFT_DRIVERS", "null"}, {"ALSOFT_CONF", "/dev/null"}};
    const ToolResult result = RunTool(command);
    EXPECT_EQ(result.exitCode, 1) << Transcript(result);
    EXPECT_EQ(result.err, "ostrel-play: " + notes + " holds text, not MPEG audio\n");
    EXPECT_EQ(result.out, "") << "no status for a file that gave no sound";
}

}  // namespace
}  // namespace ostrel::test
