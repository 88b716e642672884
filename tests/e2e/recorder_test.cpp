// Records through the library as a host would: the device hands out the
// recorder, and what a private PulseAudio server's null sink plays (another
// program, or the library's own source) must end up in the file.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <filesystem>
#include <memory>

#include "support/pulse_server.h"
#include "support/scenario.h"
#include "support/signal_analysis.h"
#include "support/wav_file.h"

namespace ostrel::test {
namespace {

constexpr int CaptureRate = 22050;
constexpr std::uint64_t Block = 4410;
constexpr double BlockSeconds = 0.1;

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint64_t SizeOf(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// A finished recording: 16-bit mono at 22050 Hz in the 46-byte header, whose
// two size fields match the data in the file. Its data size, or -1.
long long FinishedDataBytes(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    if (bytes.size() < 46) {
        ADD_FAILURE() << path << " has " << bytes.size() << " bytes";
        return -1;
    }
    const std::uint32_t data = Le32(bytes, 42);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 42), std::string("\0\0data", 6));
    EXPECT_EQ(Le32(bytes, 16), 18u) << "format chunk size";
    EXPECT_EQ(Le32(bytes, 24), 22050u);
    EXPECT_EQ(Le32(bytes, 4), data + 38) << "RIFF size";
    EXPECT_EQ(bytes.size(), 46 + std::uint64_t{data});
    EXPECT_EQ(data % 2, 0u);
    const Pcm pcm = ReadWav(path);
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.bits, 16);
    EXPECT_EQ(pcm.rate, CaptureRate);
    return data;
}

double ToneSeconds(const Pcm& pcm, double frequency) {
    const double step = 0.01;
    double first = -1.0, last = -1.0;
    for (double at = 0.0; at + step <= pcm.Seconds(); at += step) {
        if (ToneLevel(pcm, 0, frequency, Window{at, at + step}) > 0.1) {
            if (first < 0) first = at;
            last = at + step;
        }
    }
    return first < 0 ? 0.0 : last - first;
}

bool WaitForMoreData(const std::string& path, std::uint64_t bytes) {
    const std::uint64_t target = SizeOf(path) + bytes;
    return WaitFor([&] { return SizeOf(path) >= target; });
}

class RecorderThroughDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (PulseServer::Installed()) server = std::make_unique<PulseServer>();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        if (!PulseServer::Installed()) {
            GTEST_SKIP() << "pulseaudio is not installed, so there is no capture device to record";
        }
        ASSERT_TRUE(server->Running()) << server->Problem();
    }

    static std::unique_ptr<PulseServer> server;
    TempDir dir;
    std::string base = dir.File("take");
    std::string path = base + ".wav";
};

std::unique_ptr<PulseServer> RecorderThroughDevice::server;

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
