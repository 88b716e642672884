// The streaming engine on its own, fed by a scripted decoder on a real
// OpenAL Soft source (null backend, which plays in real time): what it reads,
// what it queues, and how a playback ends.

#include "playback/streaming_engine.h"

#include <gtest/gtest.h>

#include <AL/al.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/worker_threads.h"
#include "support/al_context.h"
#include "support/scenario.h"

namespace ostrel {
namespace {

using test::WaitFor;

/// What makes OpenAL refuse the upload of the refused block.
enum class Refusal { NoFormat, NoRate, PartFrame };

/// What a scripted decoder saw, shared with the test so it outlives the
/// decoder the engine destroys.
struct Script {
    int blocks = 0;              ///< blocks in the "file"
    std::size_t blockBytes = 4;  ///< bytes per block (16-bit stereo frames)
    int refusedBlock = -1;       ///< the block OpenAL must refuse
    Refusal refusal = Refusal::NoFormat;
    std::atomic<int> reads{0};  ///< Read calls, the empty ones included
    std::atomic<int> rewinds{0};
    std::atomic<int> overlaps{0};  ///< calls that began while another ran
    std::atomic<bool> destroyed{false};
};

class ScriptedDecoder final : public StreamDecoder {
public:
    explicit ScriptedDecoder(Script& script) : script_(script) {}
    ~ScriptedDecoder() override { script_.destroyed.store(true); }

    bool Open(const char*) noexcept override { return true; }
    int GetFormat() noexcept override {
        Call call(*this);
        return Refused(Refusal::NoFormat) ? 0 : AL_FORMAT_STEREO16;
    }
    int GetFrequency() noexcept override {
        Call call(*this);
        return Refused(Refusal::NoRate) ? 0 : 44100;
    }
    PcmBlock Read() noexcept override {
        Call call(*this);
        ++script_.reads;
        if (next_ >= script_.blocks) return {};
        // Each block is filled with its own number, so a test can tell them apart.
        PcmBlock block(script_.blockBytes, static_cast<unsigned char>(next_));
        ++next_;
        if (Refused(Refusal::PartFrame)) block.pop_back();
        return block;
    }
    void Rewind() noexcept override {
        Call call(*this);
        ++script_.rewinds;
        next_ = 0;
    }
    int GetKind() noexcept override { return SoundKindWave; }
    float GetDuration() noexcept override {
        Call call(*this);
        return 1.0f;
    }
    float GetElapsed() noexcept override {
        Call call(*this);
        return static_cast<float>(next_);
    }
    const char* GetRefusal() const noexcept override { return nullptr; }

private:
    /// The last block read is the refused one, refused this way.
    bool Refused(Refusal refusal) const {
        return next_ - 1 == script_.refusedBlock && script_.refusal == refusal;
    }

    // Counts a call that starts while another is inside the decoder.
    class Call {
    public:
        explicit Call(ScriptedDecoder& d) : d_(d) {
            if (d_.inside_.fetch_add(1) != 0) ++d_.script_.overlaps;
        }
        ~Call() { d_.inside_.fetch_sub(1); }

    private:
        ScriptedDecoder& d_;
    };

    Script& script_;
    int next_ = 0;
    std::atomic<int> inside_{0};
};

void WithEngine(const std::function<void(StreamingEngine&)>& body) {
    ASSERT_TRUE(test::RunScenario(test::WithOutput(test::Output::NullDevice), [&] {
        StartThreadRuntime();
        {
            test::AlContext al;
            ASSERT_TRUE(al.Ready());
            StreamingEngine engine;
            ASSERT_NE(engine.Source(), 0u);
            body(engine);
        }
        EXPECT_EQ(ListedWorkerCount(), 0) << "a worker outlived its engine";
        StopThreadRuntime();
    }));
}

ALint SourceInt(const StreamingEngine& engine, ALenum property) {
    ALint value = -1;
    alGetSourcei(engine.Source(), property, &value);
    return value;
}

TEST(StreamingEngine, AShortFileIsQueuedWholeAndItsPlaybackEndsByItself) {
    WithEngine([](StreamingEngine& engine) {
        Script script;
        script.blocks = 3;
        engine.Start(std::make_unique<ScriptedDecoder>(script), false);
        EXPECT_EQ(SourceInt(engine, AL_BUFFERS_QUEUED), 3);
        EXPECT_EQ(script.reads.load(), 4) << "three blocks and the empty read that ends them";
        ASSERT_TRUE(WaitFor([&] { return !engine.IsActive(); }, std::chrono::seconds(3)));
        EXPECT_TRUE(script.destroyed.load()) << "the ended playback keeps its decoder";
        EXPECT_EQ(SourceInt(engine, AL_BUFFERS_QUEUED), 0);
        EXPECT_EQ(SourceInt(engine, AL_SOURCE_STATE), AL_STOPPED);
        EXPECT_EQ(WaitWorkerThread(engine.WorkerId(), WAIT_POLL), 1);
        EXPECT_EQ(engine.Duration(), 0.0f);
        EXPECT_FALSE(engine.Stop()) << "nothing is playing any more";
    });
}

TEST(StreamingEngine, ALoopRewindsInsideASetWithoutAGap) {
    WithEngine([](StreamingEngine& engine) {
        Script script;
        script.blocks = 2;
        engine.Start(std::make_unique<ScriptedDecoder>(script), true);
        // Ten buffers of two blocks each: 1 2 1 2 ..., a rewind after every
        // second block, the empty read before each rewind counted.
        EXPECT_EQ(SourceInt(engine, AL_BUFFERS_QUEUED), 10);
        EXPECT_EQ(script.rewinds.load(), 4);
        EXPECT_EQ(script.reads.load(), 14);
        // Tiny blocks run through in no time, so the worker keeps rewinding.
        EXPECT_TRUE(WaitFor([&] { return script.rewinds.load() > 20; }));
        EXPECT_TRUE(engine.IsActive());
        EXPECT_TRUE(engine.Stop());
        EXPECT_TRUE(script.destroyed.load());
        EXPECT_EQ(SourceInt(engine, AL_BUFFERS_QUEUED), 0);
        EXPECT_FALSE(engine.Stop());
    });
}

TEST(StreamingEngine, ARefusedBlockEndsTheDataAndNothingAfterItIsRead) {
    WithEngine([](StreamingEngine& engine) {
        Script script;
        script.blocks = 100;
        script.refusedBlock = 3;
        engine.Start(std::make_unique<ScriptedDecoder>(script), true);
        EXPECT_EQ(SourceInt(engine, AL_BUFFERS_QUEUED), 3) << "the refused buffer was queued";
        EXPECT_EQ(script.reads.load(), 4);
        ASSERT_TRUE(WaitFor([&] { return !engine.IsActive(); }, std::chrono::seconds(3)));
        EXPECT_EQ(script.reads.load(), 4) << "the data went on past the refused block";
        EXPECT_EQ(script.rewinds.load(), 0);
    });
}

// A buffer keeps the storage of a block like the last it took, so the
// engine asks OpenAL nothing about such an upload: a block refused in a
// buffer that held a good one of the same size and rate (from the playback
// before) must still end the data, whatever OpenAL refuses in it.
TEST(StreamingEngine, ABlockRefusedWhereAGoodOneWasEndsTheData) {
    for (const Refusal refusal : {Refusal::NoFormat, Refusal::NoRate, Refusal::PartFrame}) {
        SCOPED_TRACE(static_cast<int>(refusal));
        WithEngine([&](StreamingEngine& engine) {
            Script before;
            before.blocks = 100;
            engine.Start(std::make_unique<ScriptedDecoder>(before), true);
            ASSERT_EQ(SourceInt(engine, AL_BUFFERS_QUEUED), 10);
            ASSERT_TRUE(engine.Stop());
            Script script;
            script.blocks = 100;
            script.refusedBlock = 0;
            script.refusal = refusal;
            engine.Start(std::make_unique<ScriptedDecoder>(script), true);
            EXPECT_EQ(SourceInt(engine, AL_BUFFERS_QUEUED), 0) << "the refused buffer was queued";
            ASSERT_TRUE(WaitFor([&] { return !engine.IsActive(); }, std::chrono::seconds(3)));
            EXPECT_EQ(script.reads.load(), 1) << "the data went on past the refused block";
        });
    }
}

// A looping file that yields nothing would otherwise keep a worker restarting
// an empty source for ever: the playback ends as for a file that does not loop.
TEST(StreamingEngine, AnEmptyFileEndsItsPlaybackEvenWhenLooping) {
    WithEngine([](StreamingEngine& engine) {
        Script script;
        script.blocks = 0;
        engine.Start(std::make_unique<ScriptedDecoder>(script), true);
        EXPECT_EQ(SourceInt(engine, AL_BUFFERS_QUEUED), 0);
        ASSERT_TRUE(WaitFor([&] { return !engine.IsActive(); }, std::chrono::seconds(3)));
        EXPECT_EQ(WaitWorkerThread(engine.WorkerId(), WAIT_POLL), 1);
        EXPECT_TRUE(script.destroyed.load());
        EXPECT_EQ(script.rewinds.load(), 1) << "one rewind, then the data counts as ended";
        EXPECT_FALSE(engine.Stop());
    });
}

// The host's position and duration queries run beside the worker's reads
// and must never overlap them.
TEST(StreamingEngine, HostQueriesNeverOverlapTheWorkersDecoderCalls) {
    WithEngine([](StreamingEngine& engine) {
        Script script;
        script.blocks = 50;
        script.blockBytes = 64;
        engine.Start(std::make_unique<ScriptedDecoder>(script), true);
        const int startRewinds = script.rewinds.load();
        std::atomic<bool> done{false};
        std::thread host([&] {
            while (!done.load()) {
                engine.Elapsed();
                engine.Duration();
            }
        });
        EXPECT_TRUE(WaitFor([&] { return script.rewinds.load() > startRewinds + 20; }));
        done.store(true);
        host.join();
        EXPECT_TRUE(engine.Stop());
        EXPECT_EQ(script.overlaps.load(), 0);
        EXPECT_EQ(engine.Elapsed(), 0.0f) << "no decoder after Stop";
    });
}

TEST(StreamingEngine, StopDuringTheTailReturnsAtOnceWithAnEmptyQueue) {
    WithEngine([](StreamingEngine& engine) {
        Script script;
        script.blocks = 4;
        script.blockBytes = 44100 * 4;  // a second each: the tail lasts
        engine.Start(std::make_unique<ScriptedDecoder>(script), false);
        ASSERT_EQ(SourceInt(engine, AL_BUFFERS_QUEUED), 4);
        EXPECT_TRUE(engine.IsActive());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(engine.Stop());
        // Generous: the point is that Stop does not wait for the tail (4 s).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(SourceInt(engine, AL_BUFFERS_QUEUED), 0);
        EXPECT_EQ(SourceInt(engine, AL_SOURCE_STATE), AL_STOPPED);
        EXPECT_TRUE(script.destroyed.load());
    });
}

}  // namespace
}  // namespace ostrel
