// InitAudioDevice and TerminateAudioDevice as a host sees them, checked
// against what OpenAL Soft itself holds (current context, listener).

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <ostrel/ostrel.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel::test {
namespace {

void ExpectListenerAt(float x, float y, float z) {
    ALfloat position[3] = {-99.0f, -99.0f, -99.0f};
    alGetListenerfv(AL_POSITION, position);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(position[0], x);
    EXPECT_EQ(position[1], y);
    EXPECT_EQ(position[2], z);
}

TEST(DeviceLifecycle, SecondInitReturnsTheSameDeviceAndOpensNothing) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        ALCcontext* context = alcGetCurrentContext();
        ASSERT_NE(context, nullptr);
        ASSERT_NE(device->GetListener(1.0f, 2.0f, 3.0f), nullptr);

        EXPECT_EQ(InitAudioDevice(), device);
        // A second open would have made a new context current and put the
        // listener back at the origin.
        EXPECT_EQ(alcGetCurrentContext(), context);
        ExpectListenerAt(1.0f, 2.0f, 3.0f);

        TerminateAudioDevice();
        EXPECT_EQ(alcGetCurrentContext(), nullptr);
    }));
}

TEST(DeviceLifecycle, InitTerminateInitGivesAFreshWorkingDevice) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            AudioDevice* device = InitAudioDevice();
            ASSERT_NE(device, nullptr);
            ASSERT_NE(alcGetCurrentContext(), nullptr);
            EXPECT_EQ(device->GetVersion(), "1.6.0(enterprise edition)");
            // Each open puts the listener of its new context at the origin.
            ExpectListenerAt(0.0f, 0.0f, 0.0f);
            AudioListener* listener = device->GetListener(7.0f, 0.0f, 0.0f);
            ASSERT_NE(listener, nullptr);
            ExpectListenerAt(7.0f, 0.0f, 0.0f);
            EXPECT_TRUE(device->IsAuxSendCountKnown());
            EXPECT_NE(device->CreateSource(), nullptr);
            TerminateAudioDevice();
            EXPECT_EQ(alcGetCurrentContext(), nullptr);
        }
    }));
}

// What the process holds, by /proc: its threads, its open descriptors, and
// whether libsndfile (loaded by InitAudioDevice) is mapped.
struct ProcessHoldings {
    std::size_t threads = 0;
    std::size_t descriptors = 0;
    bool sndfileMapped = false;
    bool operator==(const ProcessHoldings& o) const {
        return threads == o.threads && descriptors == o.descriptors &&
               sndfileMapped == o.sndfileMapped;
    }
};

std::ostream& operator<<(std::ostream& out, const ProcessHoldings& h) {
    return out << h.threads << " threads, " << h.descriptors << " descriptors, libsndfile "
               << (h.sndfileMapped ? "mapped" : "not mapped");
}

std::size_t EntriesOf(const char* folder) {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

ProcessHoldings Holdings() {
    ProcessHoldings h;
    h.threads = EntriesOf("/proc/self/task");
    h.descriptors = EntriesOf("/proc/self/fd");
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("libsndfile") != std::string::npos) h.sndfileMapped = true;
    }
    return h;
}

// A device that plays: its source starts and OpenAL reports it playing.
void ExpectAWorkingDevice(const std::string& input) {
    AudioDevice* device = InitAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_NE(alcGetCurrentContext(), nullptr);
    SoundSource* source = device->CreateSource();
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->Play(input, true));
    EXPECT_TRUE(WaitFor([&] { return source->IsPlaying(); }));
}

// The process's holdings once they have settled: a thread that has been
// joined can still be listed for a moment while the kernel finishes it.
ProcessHoldings SettledAt(const ProcessHoldings& expected) {
    ProcessHoldings now;
    WaitFor([&] { return (now = Holdings()) == expected; }, std::chrono::seconds(2));
    return now;
}

TEST(DeviceLifecycle, TerminateWithoutADeviceDoesNothing) {
    TempDir dir;
    const std::string input = dir.File("tone.wav");
    WriteWav(input, Sine(440.0, 0.2, 44100, 1), 1, 44100);
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [&] {
        // ThreadSanitizer starts a helper thread of its own on a process's
        // first thread; one made and joined here puts it in the baseline.
        std::thread([] {}).join();
        // Before any device: nothing is opened, started or loaded.
        const ProcessHoldings untouched = SettledAt(Holdings());
        ASSERT_FALSE(untouched.sndfileMapped);
        TerminateAudioDevice();
        EXPECT_EQ(Holdings(), untouched);
        EXPECT_EQ(alcGetCurrentContext(), nullptr);

        ExpectAWorkingDevice(input);
        EXPECT_TRUE(Holdings().sndfileMapped);
        TerminateAudioDevice();
        EXPECT_EQ(alcGetCurrentContext(), nullptr);
        // The device took all it held with it, and a second Terminate
        // releases nothing more and starts nothing.
        EXPECT_EQ(SettledAt(untouched), untouched) << "the device left something behind";
        TerminateAudioDevice();
        EXPECT_EQ(Holdings(), untouched);
        EXPECT_EQ(alcGetCurrentContext(), nullptr);

        ExpectAWorkingDevice(input);
        TerminateAudioDevice();
        EXPECT_EQ(SettledAt(untouched), untouched) << "the next device left something behind";
    }));
}

TEST(DeviceLifecycle, UnavailableOpenAlGivesNullEveryTimeUntilTerminated) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::Unavailable), [] {
        EXPECT_EQ(InitAudioDevice(), nullptr);
        EXPECT_EQ(alcGetCurrentContext(), nullptr);
        // The device that failed to open is not handed out on a later call:
        // the call tries again and fails again.
        EXPECT_EQ(InitAudioDevice(), nullptr);
        TerminateAudioDevice();
        TerminateAudioDevice();
        EXPECT_EQ(InitAudioDevice(), nullptr);
        TerminateAudioDevice();
    }));
}

// The wave backend cannot open its output file while the folder is missing,
// so the first open fails; once the folder exists the next InitAudioDevice
// opens the same device object it kept.
TEST(DeviceLifecycle, InitRetriesTheOpenAndSucceedsOnceOutputAppears) {
    TempDir dir;
    const std::string folder = dir.File("later");
    const std::string render = folder + "/render.wav";
    ASSERT_TRUE(RunScenario(RenderTo(render), [&] {
        EXPECT_EQ(InitAudioDevice(), nullptr);
        EXPECT_EQ(InitAudioDevice(), nullptr);
        std::filesystem::create_directory(folder);
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_NE(alcGetCurrentContext(), nullptr);
        ExpectListenerAt(0.0f, 0.0f, 0.0f);
        EXPECT_TRUE(device->IsAuxSendCountKnown());
        EXPECT_EQ(InitAudioDevice(), device);
        TerminateAudioDevice();
    }));
    EXPECT_TRUE(std::filesystem::exists(render));
}

TEST(DeviceLifecycle, TerminateEndsAPlaybackThatIsStillRunning) {
    TempDir dir;
    const std::string input = dir.File("tone.wav");
    WriteWav(input, Sine(440.0, 0.2, 44100, 1), 1, 44100);
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->Play(input, true));
        EXPECT_TRUE(WaitFor([&] { return source->IsPlaying(); }));
        TerminateAudioDevice();
        // The process exits normally afterwards: no worker is left behind
        // touching the destroyed source.
        ASSERT_NE(InitAudioDevice(), nullptr);
        TerminateAudioDevice();
    }));
}

}  // namespace
}  // namespace ostrel::test
