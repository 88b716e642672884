// Bad files, many sources at once, and the host's queries racing the
// workers. Nothing here needs the rendered sound, so it runs on OpenAL
// Soft's null backend.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "e2e/playback_helpers.h"
#include "support/external_program.h"

namespace ostrel::test {
namespace {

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
        std::vector<std::uint8_t> bytes = EncodeWav(Sine(440.0, 0.1, RenderRate, 1), 1, RenderRate,
                                                    16);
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
        for (const std::string& path : {dir.File("missing.wav"), text, garbage, truncated, empty,
                                        noDot, ogg, std::string(), dir.Path() + "/"}) {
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

// A file of each kind that holds no sound at all. What Play answers is the
// decoder's: the WAVE reader, vorbisfile and libsndfile accept a well-formed
// file with no frames, the MP3 reader accepts any file and finds no frame in
// it, the module decoder refuses an empty module. An accepted file plays nothing and its
// playback ends by itself, looping or not, leaving the source as a finished
// playback leaves it; either way the source plays the next file as usual.
TEST(BadInput, FilesWithoutSoundEndCleanly) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string path;
        bool plays;
    };
    std::vector<Case> cases;
    {
        WavLayout zero;
        zero.declaredDataBytes = 0;
        const std::string path = dir.File("zero-data.wav");
        // The data chunk says 0 bytes; what follows it is not sound.
        WriteWav(path, Sine(440.0, 0.1, RenderRate, 1), 1, RenderRate, 16, zero);
        cases.push_back({"WAVE with an empty data chunk", path, true});
    }
    {
        const std::string path = dir.File("no-frames.wav");
        WriteWav(path, {}, 2, RenderRate);
        cases.push_back({"WAVE without frames", path, true});
    }
    {
        const std::string path = dir.File("empty.mp3");
        WriteFile(path, {});
        // No MPEG frames at all: refused, as for any file that cannot sound.
        cases.push_back({"MP3, an empty file", path, false});
    }
    {
        // An ID3v2.3 tag of 100 bytes of padding and nothing after it.
        std::vector<std::uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 100};
        tag.resize(tag.size() + 100, 0);
        const std::string path = dir.File("only-a-tag.mp3");
        WriteFile(path, tag);
        cases.push_back({"MP3, only a tag", path, false});
    }
    if (!FindProgram("oggenc").empty()) {
        const std::string silence = dir.File("no-frames-for-ogg.wav");
        WriteWav(silence, {}, 1, RenderRate);
        const std::string path = dir.File("no-audio.ogg");
        EXPECT_EQ(RunProgram({"oggenc", "-Q", "-o", path, silence}), 0);
        cases.push_back({"Ogg Vorbis without audio", path, true});
    }
    {
        const std::string path = dir.File("empty.xm");
        WriteFile(path, {});
        cases.push_back({"XM module, an empty file", path, false});
    }
    {
        // Sun/NeXT audio, which only libsndfile reads: a header of 24 bytes
        // (16-bit linear, 44100 Hz, mono) and a data size of 0.
        const std::vector<std::uint8_t> header = {'.', 's', 'n', 'd', 0, 0, 0,    24,   0, 0, 0, 0,
                                                  0,   0,   0,   3,   0, 0, 0xAC, 0x44, 0, 0, 0, 1};
        const std::string path = dir.File("no-frames.au");
        WriteFile(path, header);
        cases.push_back({"Sun audio through libsndfile, no frames", path, true});
    }
    const std::string tone = dir.File("tone.wav");
    WriteWav(tone, Sine(440.0, 0.3, RenderRate, 1), 1, RenderRate);

    OnNullDevice([&](AudioDevice& device) {
        ASSERT_TRUE(device.IsFormatSupported(KindSndFile)) << "libsndfile is installed";
        for (const Case& c : cases) {
            for (bool loop : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (loop ? ", looping" : ", once"));
                SoundSource* source = device.CreateSource();
                EXPECT_EQ(source->Play(c.path, loop), c.plays);
                EXPECT_EQ(source->GetDuration(), 0.0f) << "a length for no frames";
                EXPECT_TRUE(WaitFor([&] { return !source->IsPlaying(); }))
                    << "the source went on playing";
                // An accepted file leaves the source as a finished playback
                // does (OpenAL stops a source with nothing queued); a refused
                // one leaves it as it was, never played.
                EXPECT_EQ(source->IsStopped(), c.plays);
                EXPECT_FALSE(source->IsPaused());
                // The worker ends the playback by itself; the end is not
                // visible from here, so Stop is asked until it finds none.
                EXPECT_TRUE(WaitFor([&] { return !source->Stop(); }));
                EXPECT_FALSE(source->Stop());
                EXPECT_EQ(source->GetDuration(), 0.0f);
                EXPECT_EQ(source->GetElapsed(), 0.0f);
                // The source is not stuck: the next file plays.
                ASSERT_TRUE(source->Play(tone, false));
                EXPECT_TRUE(source->IsPlaying());
                EXPECT_GT(source->GetDuration(), 0.25f);
                EXPECT_TRUE(source->Stop());
            }
        }
    });

    // Claims 0x7FFFFFF0 bytes and holds 0.2 s: plays 0.2 s and ends.
    const std::string overclaimed = dir.File("overclaimed.wav");
    WavLayout big;
    big.declaredDataBytes = 0x7FFFFFF0;
    WriteWav(overclaimed, Sine(440.0, 0.2, RenderRate, 2), 2, RenderRate, 16, big);
    OnNullDevice([&](AudioDevice& device) {
        SoundSource* source = device.CreateSource();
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
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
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
                EXPECT_TRUE(source->IsPlaying())
                    << "source " << i << " accepted Play but is silent";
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
                EXPECT_TRUE(WaitFor([&] { return source->GetDuration() == 0.0f; },
                                    std::chrono::seconds(3)));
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
