// The examples a user copies still build and do what they say, and the
// README shows the example that the install test builds.

#include <gtest/gtest.h>

#include "support/pulse_server.h"
#include "support/scenario.h"
#include "support/signal_analysis.h"
#include "support/wav_file.h"
#include "tools/tool_process.h"

namespace ostrel::test {
namespace {

constexpr int Rate = 44100;

struct ExampleRun {
    ToolResult result;
    Pcm render;
};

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
    const double end = static_cast<double>(first) / Rate + 0.4;
    // The source starts on the left, and the reverb sounds on after the tone.
    EXPECT_GT(Rms(run.render, 0, {end - 0.3, end - 0.1}),
              Rms(run.render, 1, {end - 0.3, end - 0.1}));
    EXPECT_GT(std::max(Rms(run.render, 0, {end + 0.2, end + 0.6}),
                       Rms(run.render, 1, {end + 0.2, end + 0.6})),
              2e-3);
}

// Three looping sources in one cave; 2.75 s after the first starts, the door
// closes: the highs of the direct sound go, and the level with them.
TEST(Examples, SharedRoomClosesTheDoorOnTheCave) {
    TempDir dir;
    const std::string tone = dir.File("tone.wav");
    std::vector<float> samples = Sine(400.0, 1.0, Rate, 1, 0.2);
    const std::vector<float> high = Sine(6000.0, 1.0, Rate, 1, 0.2);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] += high[i];
    WriteWav(tone, samples, 1, Rate);
    const ExampleRun run = RenderExample("shared_room", {tone}, dir);
    ASSERT_EQ(run.result.exitCode, 0) << Transcript(run.result);
    EXPECT_EQ(run.result.err, "") << "OpenAL Soft has the reverb and its presets";
    const long first = FirstAbove(run.render, 0.005);
    ASSERT_GE(first, 0);
    const double start = static_cast<double>(first) / Rate;
    const Window open{start + 1.0, start + 2.5};
    const Window closed{start + 3.2, start + 4.4};
    const double highDrop =
        Decibels(ToneLevel(run.render, 0, 6000.0, closed) / ToneLevel(run.render, 0, 6000.0, open));
    const double levelDrop = Decibels(Rms(run.render, 0, closed) / Rms(run.render, 0, open));
    EXPECT_LT(highDrop, -15.0) << "the door did not take the highs";
    EXPECT_LT(levelDrop, -6.0) << "the door did not take the level";
    EXPECT_GT(Rms(run.render, 0, closed), 1e-3) << "nothing heard through the door";
}

TEST(Examples, RecordFiveSecondsLeavesAFiveSecondFile) {
    if (!PulseServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed: no capture device";
    PulseServer server;
    ASSERT_TRUE(server.Running()) << server.Problem();
    TempDir dir;
    ToolCommand command;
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
    EXPECT_NE(readme.find("```cpp\n" + example + "```"), std::string::npos)
        << "README.md must quote examples/play_3d.cpp in full, so that what it shows builds";
}

}  // namespace
}  // namespace ostrel::test
