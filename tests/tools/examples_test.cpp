// The examples a user copies still build and do what they say, and the
// README shows the example that the install test builds.

#include <gtest/gtest.h>

#include <cmath>

#include "support/pulse_server.h"
#include "support/scenario.h"
#include "support/signal_analysis.h"
#include "support/wav_file.h"
#include "tools/tool_process.h"

namespace ostrel::test {
namespace {

// The playback tests run a built example as a child process whose ALSOFT_CONF makes OpenAL Soft
// write its mix to a WAVE file, then measure level and timing in that file. The recording test
// needs a capture device instead, so it starts a PulseServer and passes its client environment to
// the child. The last test runs nothing and compares the README with the example's source.
constexpr int Rate = 44100;

struct ExampleRun {
    ToolResult result;
    Pcm render;
};

// The exit status is left to the caller, since one test expects a failure. ReadWav fails the
// calling test on a malformed file, so even a run that refuses its input is held to leaving a
// well-formed render.
ExampleRun RenderExample(const std::string& name, const std::vector<std::string>& args,
                         TempDir& dir) {
    const std::string config = dir.File(name + ".conf");
    const std::string out = dir.File(name + ".wav");
    WriteWaveConfig(config, out);
    ToolCommand command;
    command.args = {BuiltProgram("examples/" + name)};
    command.args.insert(command.args.end(), args.begin(), args.end());
    command.environment["ALSOFT_CONF"] = config;
    ExampleRun run;
    run.result = RunTool(command);
    run.render = ReadWav(out);
    return run;
}

TEST(Examples, Play3dPlaysTheFileOnTheRight) {
    TempDir dir;
    const std::string tone = dir.File("tone.wav");
    WriteWav(tone, Sine(440.0, 0.5, Rate, 1), 1, Rate);
    const ExampleRun run = RenderExample("play_3d", {tone}, dir);
    ASSERT_EQ(run.result.exitCode, 0) << Transcript(run.result);
    const double right = Rms(run.render, 1);
    // This floor gives the ratio below its meaning: a right channel at 1e-7 beside a silent left
    // one would still come out at 40 dB. The 1e-9 keeps a silent left channel from dividing by
    // zero.
    EXPECT_GT(right, 0.02);
    EXPECT_GT(Decibels(right / std::max(Rms(run.render, 0), 1e-9)), 20.0);
}

TEST(Examples, Play3dSaysWhenItCannotPlay) {
    TempDir dir;
    const ExampleRun run = RenderExample("play_3d", {dir.File("missing.wav")}, dir);
    EXPECT_EQ(run.result.exitCode, 1);
    EXPECT_NE(run.result.err.find("cannot play"), std::string::npos) << run.result.err;
}

TEST(Examples, EffectAndFilterSoundsThroughReverbAndLowPass) {
    TempDir dir;
    const std::string tone = dir.File("tone.wav");
    WriteWav(tone, Sine(440.0, 0.4, Rate, 1), 1, Rate);
    const ExampleRun run = RenderExample("effect_and_filter", {tone}, dir);
    ASSERT_EQ(run.result.exitCode, 0) << Transcript(run.result);
    EXPECT_EQ(run.result.err, "") << "reverb and low-pass are both there on OpenAL Soft";
    const long first = FirstAbove(run.render, 0.005);
    ASSERT_GE(first, 0);
    // Windows are counted from the first audible frame, as the render may open with silence. With
    // an onset at 0.1 s, end is 0.5 s: the first window, 0.2 to 0.4 s, lies inside the tone and
    // the second, 0.7 to 1.1 s, well after it.
    const double end = static_cast<double>(first) / Rate + 0.4;
    // The source starts on the left, and the reverb sounds on after the tone.
    EXPECT_GT(Rms(run.render, 0, {end - 0.3, end - 0.1}),
              Rms(run.render, 1, {end - 0.3, end - 0.1}));
    EXPECT_GT(std::max(Rms(run.render, 0, {end + 0.2, end + 0.6}),
                       Rms(run.render, 1, {end + 0.2, end + 0.6})),
              2e-3);
}

// Three looping sources in one cave; 2.5 s after the first starts, the door
// closes: the highs of the direct sound go, and the level with them.
TEST(Examples, SharedRoomClosesTheDoorOnTheCave) {
    TempDir dir;
    const std::string tone = dir.File("tone.wav");
    // Four low and four high tones: three sources an unknown distance apart
    // add each tone in some phase of its own, which the sum over four evens out.
    const double lows[] = {300.0, 350.0, 400.0, 450.0};
    const double highs[] = {5500.0, 6000.0, 6500.0, 7000.0};
    std::vector<float> samples(static_cast<std::size_t>(Rate), 0.0f);
    for (const double* tones : {lows, highs}) {
        for (int t = 0; t < 4; ++t) {
            const std::vector<float> partial = Sine(tones[t], 1.0, Rate, 1, 0.08);
            for (std::size_t i = 0; i < samples.size(); ++i) samples[i] += partial[i];
        }
    }
    WriteWav(tone, samples, 1, Rate);
    const ExampleRun run = RenderExample("shared_room", {tone}, dir);
    ASSERT_EQ(run.result.exitCode, 0) << Transcript(run.result);
    EXPECT_EQ(run.result.err, "") << "OpenAL Soft has the reverb and its presets";
    const long first = FirstAbove(run.render, 0.005);
    ASSERT_GE(first, 0);
    // The sources start over 0.5 s and the door closes 2 s after the last.
    // The door is found in the render, where the level falls by half, and
    // each window is taken from it, so that a slow start (under a
    // sanitizer) moves no window across it.
    const double start = static_cast<double>(first) / Rate;
    const double level = Rms(run.render, 0, {start + 0.8, start + 1.5});
    double door = -1.0;
    for (double t = start + 1.5; t + 0.05 < run.render.Seconds(); t += 0.01) {
        if (Rms(run.render, 0, {t, t + 0.05}) < 0.5 * level) {
            door = t;
            break;
        }
    }
    ASSERT_GT(door, 0.0) << "the level never fell: no door was heard";
    const Window open{door - 0.8, door - 0.1};
    const Window closed{door + 0.3, door + 1.3};
    ASSERT_LT(closed.end, run.render.Seconds()) << "the render ends too soon after the door";
    const double openLevel = Rms(run.render, 0, open);
    // The door's low-pass takes the highs down against the lows; its gain
    // and the cave's take the whole down.
    const auto power = [&](const double* tones, Window window) {
        double sum = 0.0;
        for (int t = 0; t < 4; ++t) sum += std::pow(ToneLevel(run.render, 0, tones[t], window), 2);
        return sum;
    };
    const auto tilt = [&](Window window) {
        return std::sqrt(power(highs, window) / power(lows, window));
    };
    const double tiltDrop = Decibels(tilt(closed) / tilt(open));
    const double levelDrop = Decibels(Rms(run.render, 0, closed) / openLevel);
    EXPECT_LT(tiltDrop, -8.0) << "the door did not take the highs";
    EXPECT_LT(levelDrop, -6.0) << "the door did not take the level";
    EXPECT_GT(Rms(run.render, 0, closed), 1e-3) << "nothing heard through the door";
}

TEST(Examples, RecordFiveSecondsLeavesAFiveSecondFile) {
    if (!PulseServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed: no capture device";
    PulseServer server;
    ASSERT_TRUE(server.Running()) << server.Problem();
    TempDir dir;
    ToolCommand command;
    // The name is passed without an extension, and the recording is expected at "five.wav".
    command.args = {BuiltProgram("examples/record_five_seconds"), dir.File("five")};
    command.environment = server.ClientEnvironment();
    const ToolResult result = RunTool(command);
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    const Pcm pcm = ReadWav(dir.File("five.wav"));
    EXPECT_EQ(pcm.rate, 22050);
    EXPECT_NEAR(pcm.Seconds(), 5.0, 0.3);
}

TEST(Examples, ReadmeShowsThePlay3dExampleAsItIs) {
    const std::string readme = FileText(std::string(OSTREL_TEST_SOURCE_DIR) + "/README.md");
    const std::string example =
        FileText(std::string(OSTREL_TEST_SOURCE_DIR) + "/examples/play_3d.cpp");
    ASSERT_FALSE(example.empty());
    // The match is byte for byte, fences included, so any edit to play_3d.cpp has to be copied
    // into the README.
    EXPECT_NE(readme.find("```cpp\n" + example + "```"), std::string::npos)
        << "README.md must quote examples/play_3d.cpp in full, so that what it shows builds";
}

}  // namespace
}  // namespace ostrel::test
