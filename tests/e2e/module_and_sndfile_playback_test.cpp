// Plays tracker modules and files that only libsndfile reads through the
// library, as a host would, and measures what OpenAL Soft rendered. One
// scenario runs this program again with a stand-in libsndfile that lacks an
// entry point first on LD_LIBRARY_PATH (the loader reads that variable only
// when a program starts).

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "decoders/module/module_fixtures.h"
#include "e2e/playback_helpers.h"
#include "support/external_program.h"
#include "support/scenario.h"
#include "support/signal_analysis.h"
#include "support/wav_file.h"

namespace ostrel::test {
namespace {

constexpr int Rate = 44100;
// The device's kind query: 7 asks whether libsndfile is loaded.
constexpr int KindSndFileLibrary = 7;
const std::string ShortModule = "/usr/share/games/pingus/data/music/success_1.it";
constexpr const char* StandInChild = "OSTREL_TEST_STAND_IN_CHILD";

bool Succeeds(const std::vector<std::string>& command) { return RunProgram(command) == 0; }

bool WaitUntilStopped(SoundSource& source, std::chrono::seconds timeout) {
    return WaitFor([&] { return !source.IsPlaying(); }, timeout);
}

double HeardSeconds(const Pcm& out, double threshold) {
    const long first = FirstAbove(out, threshold);
    const long last = LastAbove(out, threshold);
    return first < 0 ? 0.0 : static_cast<double>(last - first) / Rate;
}

TEST(ModuleAndSndFilePlayback, FlacPlaysThroughLibsndfileAgainAfterARestart) {
    TempDir dir;
    const std::string flac = dir.File("tone.flac");
    const std::string render = dir.File("render.wav");
    // Left 440 Hz, right 660 Hz, one second.
    ASSERT_TRUE(Succeeds({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", flac, "synth", "1",
                          "sine", "440", "sine", "660", "gain", "-6"}));

    ASSERT_TRUE(RunScenario(RenderTo(render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(device->IsFormatSupported(KindSndFileLibrary));
        TerminateAudioDevice();

        // A new start loads libsndfile afresh, and it reads files again.
        device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(device->IsFormatSupported(KindSndFileLibrary));
        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->Play(flac, false));
        EXPECT_NEAR(source->GetDuration(), 1.0f, 1e-4f);
        EXPECT_TRUE(WaitUntilStopped(*source, std::chrono::seconds(20)));
        TerminateAudioDevice();
    }));

    const Pcm out = ReadWav(render);
    ASSERT_EQ(out.channels, 2);
    EXPECT_NEAR(HeardSeconds(out, 0.02), 1.0, 0.01);
    const double start = static_cast<double>(FirstAbove(out, 0.02)) / Rate;
    const Window middle{start + 0.1, start + 0.9};
    EXPECT_GT(ToneLevel(out, 0, 440.0, middle), 0.1);
    EXPECT_GT(ToneLevel(out, 1, 660.0, middle), 0.1);
    EXPECT_LT(ToneLevel(out, 0, 660.0, middle), 0.01) << "the channels are swapped or mixed";
    EXPECT_LT(ToneLevel(out, 1, 440.0, middle), 0.01) << "the channels are swapped or mixed";
    EXPECT_LT(LongestGap(out, 0.001, middle), 0.002) << "the tone has dropouts";
}

TEST(ModuleAndSndFilePlayback, ModulePlaysOnceThroughAndStops) {
    if (!std::filesystem::exists(ShortModule))
        GTEST_SKIP() << ShortModule << " missing (pingus-data)";
    TempDir dir;
    const std::string render = dir.File("render.wav");
    // Named as an XM: the decoder goes by what the file holds.
    const std::string module = dir.File("success.xm");
    std::filesystem::copy_file(ShortModule, module);

    ASSERT_TRUE(RunScenario(RenderTo(render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        for (int kind = 3; kind <= 6; ++kind) EXPECT_TRUE(device->IsFormatSupported(kind)) << kind;
        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(source->Play(module, false));
        EXPECT_NEAR(source->GetDuration(), 6.4f, 0.01f);
        // It ends by itself where the module would loop back: its last two
        // seconds are silent, so the playing time shows where that is.
        EXPECT_TRUE(WaitUntilStopped(*source, std::chrono::seconds(30)));
        const std::chrono::duration<double> played = std::chrono::steady_clock::now() - started;
        EXPECT_GT(played.count(), 6.3);
        EXPECT_LT(played.count(), 7.5);
        TerminateAudioDevice();
    }));

    const Pcm out = ReadWav(render);
    ASSERT_EQ(out.channels, 2);
    // The tune fades out after about 4.3 s (openmpt123's rendering agrees).
    const double heard = HeardSeconds(out, 0.01);
    EXPECT_GT(heard, 4.0);
    EXPECT_LT(heard, 6.45);
    const double start = static_cast<double>(FirstAbove(out, 0.01)) / Rate;
    EXPECT_GT(Rms(out, 0, {start, start + 3.0}), 0.02);
    EXPECT_GT(Rms(out, 1, {start, start + 3.0}), 0.02);
    EXPECT_LT(LongestGap(out, 0.0005, {start, start + 3.0}), 0.05) << "dropouts in the tune";
    EXPECT_LT(Rms(out, 0, {start + 6.5, -1.0}), 0.001) << "sound after the module's end";
}

// A module whose note slides up out of any pitch that can be played, a
// quarter of a second in (this once hung the module library's render).
// Played through the engine, it sounds up to there and is silent after, and
// the source stops and the device terminates at once.
TEST(ModuleAndSndFilePlayback, AModuleSlidingANoteOutOfReachPlaysAndStops) {
    TempDir dir;
    const std::string render = dir.File("render.wav");
    const std::string module = dir.File("zip.it");
    WriteFile(module, SlideUpToJustAboveNothing().Bytes());

    ScenarioOptions options = RenderTo(render);
    options.timeout = std::chrono::seconds(30);
    ASSERT_TRUE(RunScenario(options, [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->Play(module, true));
        Hold(*source, 1.5);
        source->Stop();
        EXPECT_FALSE(source->IsPlaying());
        TerminateAudioDevice();
    })) << "the playback or its end hung";

    const Pcm out = ReadWav(render);
    const long first = FirstAbove(out, 0.001);
    ASSERT_GE(first, 0) << "nothing was heard";
    const double start = static_cast<double>(first) / Rate;
    EXPECT_GT(Rms(out, 0, {start, start + 0.1}), 0.01);
    EXPECT_LT(Rms(out, 0, {start + 0.4, start + 1.3}), 0.0005) << "sound after the slide landed";
}

// Files whose channel layout OpenAL has no format for (three channels, or
// five) could only play as silence: Play refuses them at once, and nothing of
// the file played before (still in the source's buffers) is heard again.
TEST(ModuleAndSndFilePlayback, AFileOpenAlHasNoFormatForIsRefusedAndReplaysNothing) {
    TempDir dir;
    const std::string tone = dir.File("tone.wav");
    const std::string render = dir.File("render.wav");
    WriteWav(tone, Sine(1000.0, 0.3, Rate, 1, 0.5), 1, Rate);
    std::vector<std::string> refused;
    for (const char* name : {"three.caf", "three.ogg", "five.flac"}) {
        const std::string path = dir.File(name);
        const std::string channels = name[0] == 't' ? "3" : "5";
        ASSERT_TRUE(Succeeds({"sox", "-n", "-r", "44100", "-c", channels, "-b", "16", path, "synth",
                              "1", "sine", "300", "gain", "-6"}));
        refused.push_back(path);
    }

    ASSERT_TRUE(RunScenario(RenderTo(render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->Play(tone, false));
        ASSERT_TRUE(WaitUntilStopped(*source, std::chrono::seconds(5)));
        ASSERT_TRUE(WaitFor([&] { return source->GetDuration() == 0.0f; }));
        for (const std::string& path : refused) {
            for (bool loop : {false, true}) {
                SCOPED_TRACE(path);
                EXPECT_FALSE(source->Play(path, loop));
                EXPECT_FALSE(source->IsPlaying());
                EXPECT_EQ(source->GetDuration(), 0.0f);
                EXPECT_FALSE(source->Stop()) << "a refused file left a playback behind";
            }
        }
        TerminateAudioDevice();
    }));

    const Pcm out = ReadWav(render);
    ASSERT_EQ(out.channels, 2);
    EXPECT_NEAR(HeardSeconds(out, 0.02), 0.3, 0.01) << "sound was heard after the tone ended";
}

// Runs in the copy of this program started by the test below, with the
// stand-in found first: libsndfile counts as absent, everything else plays.
void PlayWithoutSndFile(const std::string& dirPath) {
    const std::string wav = dirPath + "/tone.wav";
    const std::string aiff = dirPath + "/tone.aiff";
    const std::string render = dirPath + "/render.wav";
    WriteWav(wav, Sine(550.0, 0.4, Rate, 1, 0.5), 1, Rate);
    ASSERT_TRUE(Succeeds({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", aiff, "synth", "0.4",
                          "sine", "550"}));

    ASSERT_TRUE(RunScenario(RenderTo(render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_FALSE(device->IsFormatSupported(KindSndFileLibrary));
        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);
        EXPECT_FALSE(source->Play(aiff, false));
        EXPECT_FALSE(source->Play(dirPath + "/tone.flac", false));
        EXPECT_EQ(source->GetDuration(), 0.0f);
        if (std::filesystem::exists(ShortModule)) {
            ASSERT_TRUE(source->Play(ShortModule, false));
            EXPECT_TRUE(source->IsPlaying());
            EXPECT_TRUE(source->Stop());
        }
        ASSERT_TRUE(source->Play(wav, false));
        EXPECT_TRUE(WaitUntilStopped(*source, std::chrono::seconds(20)));
        TerminateAudioDevice();
    }));

    const Pcm out = ReadWav(render);
    ASSERT_EQ(out.channels, 2);
    const double heard = HeardSeconds(out, 0.02);
    EXPECT_GT(heard, 0.39);
    const double start = static_cast<double>(FirstAbove(out, 0.02)) / Rate;
    EXPECT_GT(ToneLevel(out, 0, 550.0, {start + heard - 0.3, start + heard - 0.05}), 0.1)
        << "the WAVE tone did not play after the refusals";
}

TEST(ModuleAndSndFilePlayback, AStandInLackingAnEntryPointCountsAsNoLibsndfile) {
    if (const char* childDir = std::getenv(StandInChild)) {
        PlayWithoutSndFile(childDir);
        return;
    }
    const std::string standIn = std::string(OSTREL_SNDFILE_STAND_INS) + "/sf_write_raw";
    ASSERT_TRUE(std::filesystem::exists(standIn + "/libsndfile.so.1"));
    TempDir dir;

    const char* oldPath = std::getenv("LD_LIBRARY_PATH");
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    ProgramLaunch self;
    self.args = {"/proc/self/exe",
                 std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()};
    self.environment = {
        {"LD_LIBRARY_PATH", standIn + (oldPath != nullptr ? ":" + std::string(oldPath) : "")},
        {StandInChild, dir.Path()},
    };
    const pid_t child = StartProgram(self);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_TRUE(WaitForExit(child, std::chrono::seconds(120), status)) << "the child did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "the child crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed; see its output above";
}

}  // namespace
}  // namespace ostrel::test
