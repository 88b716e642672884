// Records through the library as a host would: the device hands out the
// recorder, and what a private PulseAudio server's null sink plays (another
// program, or the library's own source) must end up in the file.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <filesystem>
#include <memory>

#include "support/pulse_server.h"
#include "support/recording_checks.h"
#include "support/scenario.h"
#include "support/signal_analysis.h"
#include "support/wav_file.h"

namespace ostrel::test {
namespace {

constexpr std::uint64_t Block = CaptureBlockBytes;
constexpr double BlockSeconds = CaptureBlockSeconds;

// A finished recording that the test support's own reader also takes as
// 16-bit mono at 22050 Hz. Its data size, or -1.
long long FinishedDataBytes(const std::string& path) {
    std::uint32_t data = 0;
    const ::testing::AssertionResult complete = IsCompleteRecording(path, &data);
    EXPECT_TRUE(complete);
    if (!complete) return -1;
    const Pcm pcm = ReadWav(path);
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.bits, 16);
    EXPECT_EQ(pcm.rate, CaptureRate);
    return data;
}

class RecorderThroughDevice : public PulseServerTest {
protected:
    TempDir dir;
    std::string base = dir.File("take");
    std::string path = base + ".wav";
};

// The host forgets StopRecording; terminating the device must not lose the
// recording.
TEST_F(RecorderThroughDevice, TerminateFinishesAnUnstoppedRecording) {
    const std::string tone = dir.File("tone.wav");
    WriteWav(tone, Sine(1000.0, 0.6, 44100, 2, 0.5), 2, 44100);
    ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        Recorder* recorder = device->CreateRecorder(base);
        ASSERT_NE(recorder, nullptr);
        recorder->StartRecording();
        EXPECT_TRUE(server->RunClient({"paplay", tone}));
        EXPECT_TRUE(WaitForMoreData(path, 3 * Block));
        TerminateAudioDevice();
    }));
    ASSERT_GT(FinishedDataBytes(path), 0);
    EXPECT_NEAR(ToneSeconds(ReadWav(path), 1000.0), 0.6, BlockSeconds);
}

// Play a file through the library and record it at the same time: the
// source's output reaches the sink, and its monitor is the capture device.
TEST_F(RecorderThroughDevice, RecordsTheLibrarysOwnPlayback) {
    const std::string tone = dir.File("tone.wav");
    WriteWav(tone, Sine(660.0, 1.0, 44100, 1, 0.5), 1, 44100);
    ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        Recorder* recorder = device->CreateRecorder(base);
        ASSERT_TRUE(source != nullptr && recorder != nullptr);
        recorder->StartRecording();
        ASSERT_TRUE(source->Play(tone, false));
        EXPECT_TRUE(WaitFor([&] { return !source->IsPlaying(); }, std::chrono::seconds(20)));
        EXPECT_TRUE(WaitForMoreData(path, 3 * Block));
        recorder->StopRecording();
        TerminateAudioDevice();
    }));
    ASSERT_GT(FinishedDataBytes(path), 0);
    const Pcm pcm = ReadWav(path);
    EXPECT_NEAR(ToneSeconds(pcm, 660.0), 1.0, BlockSeconds);
    const double start = static_cast<double>(FirstAbove(pcm, 0.05)) / CaptureRate;
    const double level = ToneLevel(pcm, 0, 660.0, Window{start + 0.2, start + 0.8});
    EXPECT_GT(level, 0.1);
    EXPECT_LT(level, 0.6);
}

// The null backend plays but cannot capture: the host still gets recorders,
// and each leaves a valid, empty WAVE file, stopped or not.
TEST(RecorderWithoutCapture, GivesValidEmptyFiles) {
    TempDir dir;
    const std::string stopped = dir.File("stopped");
    const std::string unstopped = dir.File("unstopped");
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        Recorder* first = device->CreateRecorder(stopped);
        Recorder* second = device->CreateRecorder(unstopped);
        ASSERT_TRUE(first != nullptr && second != nullptr);
        first->StartRecording();
        second->StartRecording();
        first->StopRecording();
        TerminateAudioDevice();
    }));
    EXPECT_EQ(FinishedDataBytes(stopped + ".wav"), 0);
    EXPECT_EQ(FinishedDataBytes(unstopped + ".wav"), 0);
}

}  // namespace
}  // namespace ostrel::test
