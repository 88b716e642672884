// Bad files, many sources at once, and the host's queries racing the
// workers. Nothing here needs the rendered sound, so it runs on OpenAL
// Soft's null backend.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "e2e/playback_helpers.h"

namespace ostrel::test {
namespace {

void OnNullDevice(const std::function<void(AudioDevice&)>& body) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        body(*device);
        TerminateAudioDevice();
    }));
}

TEST(BadInput, PlayRefusesWhatCannotBePlayed) {
    TempDir dir;
    const std::string text = dir.File("notes.wav");
    {
        const std::string words = "This is not a sound file, whatever its name says.\n";
        WriteFile(text, std::vector<std::uint8_t>(words.begin(), words.end()));
    }
    const std::string garbage = dir.File("garbage.wav");
    {
        std::vector<std::uint8_t> bytes(5000);
        std::uint32_t x = 12345;
        for (auto& b : bytes) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        WriteFile(garbage, bytes);
    }
    const std::string truncated = dir.File("truncated.wav");
    {
        std::vector<std::uint8_t> bytes = EncodeWav(Sine(440.0, 0.1, RenderRate, 1), 1, RenderRate, 16);
        bytes.resize(30);
        WriteFile(truncated, bytes);
    }
    const std::string empty = dir.File("empty.wav");
    WriteFile(empty, {});
    // No extension: only libsndfile may take it, and it is not sound.
    const std::string noDot = dir.File("sound");
    WriteFile(noDot, ReadFile(text));
    const std::string ogg = dir.File("sound.ogg");
    WriteWav(ogg, Sine(440.0, 0.1, RenderRate, 1), 1, RenderRate);

    OnNullDevice([&](AudioDevice& device) {
        SoundSource* source = device.CreateSource();
        for (const std::string& path : {dir.File("missing.wav"), text, garbage, truncated, empty, noDot, ogg,
                                        std::string(), dir.Path() + "/"}) {
            SCOPED_TRACE(path);
            EXPECT_FALSE(source->Play(path, false));
            EXPECT_FALSE(source->Play(path, true));
            EXPECT_FALSE(source->IsPlaying());
            EXPECT_EQ(source->GetDuration(), 0.0f);
            EXPECT_EQ(source->GetElapsed(), 0.0f);
            EXPECT_FALSE(source->Stop());
        }
    });
}

TEST(BadInput, FilesWithoutSoundEndCleanly) {
    TempDir dir;
    const std::string zero = dir.File("zero.wav");
    WavLayout zeroLayout;
    zeroLayout.declaredDataBytes = 0;
    WriteWav(zero, Sine(440.0, 0.1, RenderRate, 1), 1, RenderRate, 16, zeroLayout);
    const std::string overclaimed = dir.File("overclaimed.wav");
    WavLayout big;
    big.declaredDataBytes = 0x7FFFFFF0;
    WriteWav(overclaimed, Sine(440.0, 0.2, RenderRate, 2), 2, RenderRate, 16, big);

    OnNullDevice([&](AudioDevice& device) {
        SoundSource* source = device.CreateSource();
        for (bool loop : {false, true}) {
            SCOPED_TRACE(loop ? "looping" : "once");
            // Nothing to play: the playback ends by itself, looping or not.
            if (source->Play(zero, loop)) {
                EXPECT_TRUE(WaitFor([&] { return !source->IsPlaying() && !source->Stop(); }));
            }
            EXPECT_EQ(source->GetDuration(), 0.0f);
        }
        // Claims 0x7FFFFFF0 bytes and holds 0.2 s: plays 0.2 s and ends.
        ASSERT_TRUE(source->Play(overclaimed, false));
        EXPECT_NEAR(source->GetDuration(), 0.2f, 1e-4);
        EXPECT_TRUE(WaitFor([&] { return source->GetDuration() == 0.0f; }, std::chrono::seconds(3)))
            << "the playback did not end at the real end of the data";
        EXPECT_TRUE(source->IsStopped());
    });
}

TEST(ManySources, ThirtyTwoLoopingThenTerminate) {
    TempDir dir;
    const std::string input = dir.File("tone.wav");
    WriteWav(input, Sine(440.0, 0.5, RenderRate, 2), 2, RenderRate);
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [&] {
        for (int round = 0; round < 2; ++round) {
            AudioDevice* device = InitAudioDevice();
            ASSERT_NE(device, nullptr);
            std::vector<SoundSource*> sources;
            for (int i = 0; i < 32; ++i) {
                SoundSource* source = device->CreateSource();
                ASSERT_NE(source, nullptr);
                source->SetPosition(static_cast<float>(i % 8) - 4.0f, 0.0f, -1.0f);
                ASSERT_TRUE(source->Play(input, true)) << "source " << i;
                sources.push_back(source);
            }
            // Past the first refill of every source, and past a loop point.
            for (SoundSource* source : sources) Hold(*source, 0.02);
            EXPECT_TRUE(WaitFor([&] {
                for (SoundSource* source : sources) {
                    if (!source->IsPlaying()) return false;
                }
                return true;
            }));
            std::this_thread::yield();
            const auto before = std::chrono::steady_clock::now();
            TerminateAudioDevice();
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
            // Generous: a hung worker would take the scenario's whole timeout.
            EXPECT_LT(took, 5.0) << "TerminateAudioDevice waited on its workers";
        }
    }));
}

// OpenAL Soft gives out 256 sources; a source created past that has no
// OpenAL source, and its Play must say so instead of streaming into nothing.
TEST(ManySources, PlayFailsWhereOpenAlHasNoSourceLeft) {
    TempDir dir;
    const std::string input = dir.File("tone.wav");
    WriteWav(input, Sine(440.0, 0.5, RenderRate, 1), 1, RenderRate);
    OnNullDevice([&](AudioDevice& device) {
        int accepted = 0;
        int refused = 0;
        for (int i = 0; i < 300; ++i) {
            SoundSource* source = device.CreateSource();
            ASSERT_NE(source, nullptr);
            if (source->Play(input, true)) {
                ++accepted;
                EXPECT_TRUE(source->IsPlaying()) << "source " << i << " accepted Play but is silent";
            } else {
                ++refused;
                EXPECT_FALSE(source->IsPlaying());
                EXPECT_FALSE(source->Stop());
            }
        }
        EXPECT_GT(accepted, 0);
        EXPECT_GT(refused, 0) << "OpenAL Soft was expected to run out of sources below 300";
        EXPECT_EQ(accepted + refused, 300);
    });
}

TEST(Races, DurationAndElapsedWhileWorkersStreamAndEnd) {
    // A second host thread keeps asking for duration and position while the
    // first starts, stops and lets playbacks end: TSan watches the decoder.
    TempDir dir;
    const std::string shortFile = dir.File("short.wav");
    WriteWav(shortFile, Sine(440.0, 0.05, RenderRate, 2), 2, RenderRate);  // one block and a bit
    const std::string longFile = dir.File("long.wav");
    WriteWav(longFile, Sine(440.0, 2.0, RenderRate, 2), 2, RenderRate);
    OnNullDevice([&](AudioDevice& device) {
        SoundSource* source = device.CreateSource();
        std::atomic<bool> done{false};
        std::atomic<long> queries{0};
        std::thread asker([&] {
            while (!done.load(std::memory_order_acquire)) {
                const float duration = source->GetDuration();
                const float elapsed = source->GetElapsed();
                EXPECT_GE(duration, 0.0f);
                EXPECT_LE(duration, 2.0f);
                EXPECT_GE(elapsed, 0.0f);
                EXPECT_LE(elapsed, 2.0f);
                queries.fetch_add(1, std::memory_order_relaxed);
            }
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        int round = 0;
        while (std::chrono::steady_clock::now() < until) {
            ++round;
            if (round % 3 == 0) {
                // Let it end on its own: the worker destroys the decoder.
                ASSERT_TRUE(source->Play(shortFile, false));
                EXPECT_TRUE(WaitFor([&] { return source->GetDuration() == 0.0f; }, std::chrono::seconds(3)));
            } else {
                ASSERT_TRUE(source->Play(longFile, round % 2 == 0));
                Hold(*source, 0.03);
                EXPECT_TRUE(source->Stop());
            }
        }
        done.store(true, std::memory_order_release);
        asker.join();
        EXPECT_GT(queries.load(), 0);
    });
}

}  // namespace
}  // namespace ostrel::test
