// The streaming engine seen from inside: what the OpenAL queue holds after
// Stop and after the end, the worker's end, and a queue that ran dry.

#include <gtest/gtest.h>

#include <AL/al.h>

#include <vector>

#include "openal/al_capabilities.h"
#include "playback/playback_device.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel {
namespace {

using test::WaitFor;

constexpr int Rate = 44100;

ALint Queued(StreamingSource& source) {
    ALint queued = -1;
    alGetSourcei(source.OpenAlSource(), AL_BUFFERS_QUEUED, &queued);
    return queued;
}

TEST(StreamingSource, StopEmptiesTheQueueAndEndsTheWorker) {
    test::TempDir dir;
    const std::string longFile = dir.File("long.wav");
    test::WriteWav(longFile, test::Sine(440.0, 3.0, Rate, 2), 2, Rate);
    const std::string shortFile = dir.File("short.wav");
    // Three blocks: all queued by Play, so the worker is in its tail at once.
    test::WriteWav(shortFile, test::Sine(440.0, 3 * 20480.0 / 4 / Rate, Rate, 2), 2, Rate);
    WithDevice([&](OpenAlDevice& device) {
        StreamingSource& source = NewSource(device);
        for (const std::string& path : {longFile, shortFile}) {
            SCOPED_TRACE(path);
            ASSERT_TRUE(source.Play(path, false));
            EXPECT_EQ(Queued(source), path == longFile ? 10 : 3);
            const int worker = source.WorkerId();
            EXPECT_GT(worker, 0);
            EXPECT_EQ(WaitWorkerThread(worker, WAIT_POLL), 0) << "the worker runs";
            EXPECT_TRUE(source.Stop());
            EXPECT_EQ(Queued(source), 0);
            EXPECT_TRUE(source.IsStopped());
            EXPECT_EQ(WaitWorkerThread(worker, WAIT_POLL), 1) << "Stop waited for the worker";
        }
    });
}

TEST(StreamingSource, EndOfTheFileEndsTheWorker) {
    test::TempDir dir;
    const std::string file = dir.File("tone.wav");
    test::WriteWav(file, test::Sine(440.0, 0.3, Rate, 1), 1, Rate);
    WithDevice([&](OpenAlDevice& device) {
        StreamingSource& source = NewSource(device);
        ASSERT_TRUE(source.Play(file, false));
        const int worker = source.WorkerId();
        EXPECT_TRUE(WaitFor([&] { return WaitWorkerThread(worker, WAIT_POLL) == 1; },
                            std::chrono::seconds(3)));
        EXPECT_EQ(Queued(source), 0);
        EXPECT_EQ(source.GetDuration(), 0.0f);
        EXPECT_FALSE(source.Stop());
    });
}

// A file that opens but holds no frames (a WAVE file whose data chunk is
// empty) queues nothing; its worker ends the playback by itself, looping or
// not, without the host's Stop. An MP3 without frames is refused at Open.
TEST(StreamingSource, FileWithoutFramesEndsItsOwnPlayback) {
    test::TempDir dir;
    test::WavLayout zero;
    zero.declaredDataBytes = 0;
    const std::string wav = dir.File("zero.wav");
    test::WriteWav(wav, test::Sine(440.0, 0.1, Rate, 1), 1, Rate, 16, zero);
    const std::string mp3 = dir.File("empty.mp3");
    test::WriteFile(mp3, {});
    WithDevice([&](OpenAlDevice& device) {
        StreamingSource& source = NewSource(device);
        EXPECT_FALSE(source.Play(mp3, true));
        EXPECT_FALSE(source.Stop());
        for (const std::string& path : {wav}) {
            for (bool loop : {false, true}) {
                SCOPED_TRACE(path + (loop ? ", looping" : ", once"));
                ASSERT_TRUE(source.Play(path, loop));
                EXPECT_EQ(Queued(source), 0);
                const int worker = source.WorkerId();
                EXPECT_TRUE(WaitFor([&] { return WaitWorkerThread(worker, WAIT_POLL) == 1; },
                                    std::chrono::seconds(3)))
                    << "the worker did not end";
                EXPECT_FALSE(source.Stop()) << "the playback was still there";
                EXPECT_TRUE(source.IsStopped());
            }
        }
    });
}

TEST(StreamingSource, QueueThatRanDryIsRestartedUntilTheRealEnd) {
    // OpenAL stops a source whose queue runs dry, exactly as a stop from
    // outside leaves it: every queued buffer processed. The playback must go
    // on with the rest of the file, not end there.
    test::TempDir dir;
    const std::string file = dir.File("long.wav");
    test::WriteWav(file, test::Sine(440.0, 2.5, Rate, 2), 2, Rate);
    WithDevice([&](OpenAlDevice& device) {
        StreamingSource& source = NewSource(device);
        for (bool loop : {false, true}) {
            SCOPED_TRACE(loop ? "looping" : "once");
            ASSERT_TRUE(source.Play(file, loop));
            ASSERT_TRUE(WaitFor([&] { return source.IsPlaying(); }));
            alSourceStop(source.OpenAlSource());
            EXPECT_TRUE(WaitFor([&] { return source.IsPlaying(); }, std::chrono::milliseconds(500)))
                << "the source was not restarted";
            EXPECT_GT(source.GetDuration(), 0.0f) << "the playback ended with data left";
            if (!loop) {
                // The data runs out in the end, and then the playback ends.
                EXPECT_TRUE(WaitFor(
                    [&] { return source.GetElapsed() >= 2.5f || source.GetDuration() == 0.0f; },
                    std::chrono::seconds(4)));
                EXPECT_TRUE(WaitFor([&] { return source.GetDuration() == 0.0f; },
                                    std::chrono::seconds(4)));
                // The decoder goes first, then the queue is emptied: the end
                // is there once both are.
                EXPECT_TRUE(WaitFor([&] { return Queued(source) == 0; }, std::chrono::seconds(1)));
            } else {
                EXPECT_TRUE(source.Stop());
            }
        }
    });
}

TEST(StreamingSource, PlayAfterAnEndedPlaybackStartsAtTheBeginning) {
    // The source stands stopped from the last playback when Play queues the
    // new one: the worker must not take that for a queue that ran dry and
    // throw the first blocks away.
    test::TempDir dir;
    const std::string file = dir.File("tone.wav");
    test::WriteWav(file, test::Sine(440.0, 3.0, Rate, 2), 2, Rate);
    WithDevice([&](OpenAlDevice& device) {
        StreamingSource& source = NewSource(device);
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(source.Play(file, false));
            // Ten blocks of 20480 bytes are queued and nothing more is read
            // until OpenAL has played five of them (0.58 s).
            EXPECT_FLOAT_EQ(source.GetElapsed(), 10 * 20480.0f / (4 * Rate)) << "round " << round;
            ALint processed = 0;
            alGetSourcei(source.OpenAlSource(), AL_BUFFERS_PROCESSED, &processed);
            EXPECT_LT(processed, 5);
            EXPECT_TRUE(source.Stop());
        }
    });
}

// What AttachEffect's refusals leave behind: an unknown kind changes
// nothing; a supported kind without parameters (flanger) removes the effect
// that was attached and leaves no effect object behind.
TEST(StreamingSource, AttachRefusalsKeepOrRemoveTheEffectAsDocumented) {
    WithDevice([&](OpenAlDevice& device) {
        StreamingSource& source = NewSource(device);
        if (!device.IsEffectSupported(0) || !device.IsEffectSupported(5)) {
            GTEST_SKIP() << "the driver lacks reverb or flanger";
        }
        const EfxEntryPoints& efx = Capabilities().efx;
        ASSERT_TRUE(source.AttachEffect(0));
        const ALuint reverb = source.OpenAlEffect();
        ASSERT_EQ(efx.isEffect(reverb), AL_TRUE);
        for (int unknown : {-1, 13, 99}) {
            SCOPED_TRACE(unknown);
            EXPECT_FALSE(source.AttachEffect(unknown));
            EXPECT_TRUE(source.HasEffect());
            EXPECT_EQ(source.OpenAlEffect(), reverb);
            EXPECT_EQ(efx.isEffect(reverb), AL_TRUE);
        }
        EXPECT_FALSE(source.AttachEffect(5));
        EXPECT_FALSE(source.HasEffect());
        EXPECT_EQ(source.OpenAlEffect(), 0u);
        EXPECT_EQ(efx.isEffect(reverb), AL_FALSE) << "the replaced effect was kept";
    });
}

TEST(StreamingSource, ThirtyTwoLoopingSourcesEndWithTheDevice) {
    test::TempDir dir;
    const std::string file = dir.File("tone.wav");
    test::WriteWav(file, test::Sine(440.0, 0.2, Rate, 2), 2, Rate);
    WithDevice([&](OpenAlDevice& device) {
        for (int i = 0; i < 32; ++i) ASSERT_TRUE(NewSource(device).Play(file, true));
        EXPECT_EQ(ListedWorkerCount(), 32);
        // WithDevice closes the device while they play and checks that no
        // worker is left.
    });
}

}  // namespace
}  // namespace ostrel
