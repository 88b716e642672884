// Eight host threads on one source's setters and getters while another
// thread plays and stops it. In the ThreadSanitizer build (make
// sanitize-thread) this is the race check of the source's locking: a report
// in our code fails the scenario (OpenAL Soft's and PulseAudio's own are
// suppressed in tests/tsan.supp). Everywhere it checks that nothing
// deadlocks and that no getter answers a value no setter set.
//
// It runs OSTREL_HAMMER_SECONDS (3 by default; 60 for a long run).

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "e2e/fault_helpers.h"
#include "e2e/playback_helpers.h"

namespace ostrel::test {
namespace {

constexpr int Hammers = 8;

// Values every setter of a family picks from, so that a getter can tell a
// value that was set from one that was torn or invented.
constexpr std::array<float, 3> Steps = {1.0f, 2.0f, 3.0f};
constexpr std::array<float, 4> Gains = {0.25f, 0.5f, 0.75f, 1.0f};

bool IsOneOf(float value, const float* begin, const float* end) {
    for (const float* at = begin; at != end; ++at) {
        if (value == *at) return true;
    }
    return false;
}

template <std::size_t N>
bool IsOneOf(float value, const std::array<float, N>& values) {
    return IsOneOf(value, values.data(), values.data() + N);
}

// A vector as every setter of the spatial family writes it: (k, -k, 2k).
// MoveTo's velocity, the difference of two such positions, has the shape
// too. OpenAL sets and reads the three together.
bool HasFamilyShape(float x, float y, float z) { return y == -x && z == 2.0f * x; }

struct Counters {
    std::atomic<long> calls{0};
    std::atomic<long> wrong{0};
};

// One hammering thread's round of calls; `i` varies the values.
void HammerRound(SoundSource& source, int role, unsigned i, Counters& counters) {
    float x = 0;
    float y = 0;
    float z = 0;
    long wrong = 0;
    const float k = Steps[i % Steps.size()];
    switch (role) {
    case 0:  // where it is and where it goes
        source.SetPosition(k, -k, 2 * k);
        source.GetPosition(x, y, z);
        wrong += !HasFamilyShape(x, y, z);
        source.SetDirection(k, -k, 2 * k);
        source.GetDirection(x, y, z);
        wrong += !HasFamilyShape(x, y, z);
        source.SetVelocity(k, -k, 2 * k);
        source.MoveTo(k, -k, 2 * k);
        source.GetVelocity(x, y, z);
        wrong += !HasFamilyShape(x, y, z);
        break;
    case 1: {  // how loud
        source.SetGain(Gains[i % Gains.size()]);
        wrong += !IsOneOf(source.GetGain(), Gains);
        source.SetMinGain(Gains[i % 2] - 0.25f);
        const float minGains[] = {0.0f, 0.25f};
        wrong += !IsOneOf(source.GetMinGain(), minGains, minGains + 2);
        source.SetMaxGain(Gains[2 + i % 2]);
        wrong += !IsOneOf(source.GetMaxGain(), Gains.data() + 2, Gains.data() + 4);
        break;
    }
    case 2: {  // how far and which way it is heard
        float distance = 0;
        source.SetMaxDistance(100.0f * k);
        source.GetMaxDistance(distance);
        wrong += !IsOneOf(distance / 100.0f, Steps);
        source.SetReferenceDistance(k);
        source.GetReferenceDistance(distance);
        wrong += !IsOneOf(distance, Steps);
        // Three properties, read one by one: each is one that was set, but
        // the three need not come from one call.
        source.SetCone(30.0f * k, 60.0f * k, 0.25f * k);
        float inner = 0;
        float outer = 0;
        float outerGain = 0;
        source.GetCone(inner, outer, outerGain);
        wrong += !IsOneOf(inner / 30.0f, Steps) + !IsOneOf(outer / 60.0f, Steps) +
                 !IsOneOf(outerGain / 0.25f, Steps);
        break;
    }
    default: {  // what it does, and what it is routed through
        const float duration = source.GetDuration();
        const float elapsed = source.GetElapsed();
        wrong += !(duration >= 0.0f && duration <= 2.0f) + !(elapsed >= 0.0f && elapsed <= 2.0f);
        // Asked one after the other, the state may change in between.
        (void)source.IsPlaying();
        (void)source.IsStopped();
        (void)source.IsPaused();
        if (i % 16 == 0) {
            (void)source.AttachEffect(static_cast<int>(i / 16 % 5));
            (void)source.HasEffect();
        } else if (i % 16 == 8) {
            source.DetachEffect();
        }
        if (i % 64 == 0) (void)source.SetDirectFilter(static_cast<int>(i / 64 % 3));
        break;
    }
    }
    counters.calls.fetch_add(1, std::memory_order_relaxed);
    if (wrong != 0) counters.wrong.fetch_add(wrong, std::memory_order_relaxed);
}

TEST(Hammer, EightThreadsOnOneSourceWhileAnotherPlaysAndStopsIt) {
    const double seconds = NumberFromEnvironment("OSTREL_HAMMER_SECONDS", 3.0);
    TempDir dir;
    const std::string longTone = dir.File("long.wav");
    WriteWav(longTone, Sine(440.0, 2.0, RenderRate, 2), 2, RenderRate);
    const std::string shortTone = dir.File("short.wav");
    WriteWav(shortTone, Sine(440.0, 0.05, RenderRate, 1), 1, RenderRate);
    ScenarioOptions options = WithOutput(Output::NullDevice);
    options.timeout = std::chrono::seconds(static_cast<long>(seconds) + 120);

    ASSERT_TRUE(RunScenario(options, [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);

        std::atomic<bool> done{false};
        std::array<Counters, Hammers + 1> counters;
        std::vector<std::thread> threads;
        for (int t = 0; t < Hammers; ++t) {
            threads.emplace_back([&, t] {
                for (unsigned i = 0; !done.load(std::memory_order_acquire); ++i) {
                    HammerRound(*source, t % 4, i + static_cast<unsigned>(t),
                                counters[static_cast<std::size_t>(t)]);
                }
            });
        }
        // The one thread that plays and stops, as the source's rules say.
        threads.emplace_back([&] {
            Counters& mine = counters[Hammers];
            for (unsigned i = 0; !done.load(std::memory_order_acquire); ++i) {
                if (i % 8 == 7) {
                    // A short file that ends on its own: the worker, not
                    // Stop, ends the playback under the hammering.
                    if (!source->Play(shortTone, false)) mine.wrong.fetch_add(1);
                    while (source->GetDuration() != 0.0f && !done.load(std::memory_order_acquire)) {
                    }
                } else {
                    if (!source->Play(longTone, i % 2 == 0)) mine.wrong.fetch_add(1);
                    for (int spin = 0; spin < 200; ++spin) (void)source->IsPlaying();
                }
                source->Stop();
                mine.calls.fetch_add(1, std::memory_order_relaxed);
            }
        });

        // A thread whose count stops moving for 10 s is stuck: report it
        // and end the process (its threads cannot be joined).
        std::array<long, Hammers + 1> seen{};
        std::array<std::chrono::steady_clock::time_point, Hammers + 1> moved;
        moved.fill(std::chrono::steady_clock::now());
        int stuck = -1;
        const auto started = std::chrono::steady_clock::now();
        const auto limit = std::chrono::milliseconds(static_cast<long>(seconds * 1000.0) + 1000);
        WaitFor(
            [&] {
                for (std::size_t t = 0; t < seen.size(); ++t) {
                    const long now = counters[t].calls.load(std::memory_order_relaxed);
                    if (now != seen[t]) {
                        seen[t] = now;
                        moved[t] = std::chrono::steady_clock::now();
                    } else if (SecondsSince(moved[t]) > 10.0) {
                        stuck = static_cast<int>(t);
                    }
                }
                return stuck >= 0 || SecondsSince(started) >= seconds;
            },
            limit);
        if (stuck >= 0) {
            ADD_FAILURE() << "thread " << stuck << " made no call for 10 s: a deadlock";
            std::fflush(nullptr);
            std::_Exit(3);
        }
        done.store(true, std::memory_order_release);
        for (std::thread& thread : threads) thread.join();
        const double ran = SecondsSince(started);

        long rounds = 0;
        long wrong = 0;
        std::string perThread;
        for (std::size_t t = 0; t < Hammers; ++t) {
            rounds += counters[t].calls.load();
            wrong += counters[t].wrong.load();
            perThread += " " + std::to_string(counters[t].calls.load());
        }
        Figure("hammer",
               "%.1f s: %ld rounds of setters and getters (%.0f a second; per thread%s), %ld plays "
               "and stops, %ld wrong answers",
               ran, rounds, static_cast<double>(rounds) / ran, perThread.c_str(),
               counters[Hammers].calls.load(), wrong + counters[Hammers].wrong.load());
        EXPECT_EQ(wrong, 0) << "a getter answered a value no setter set";
        EXPECT_EQ(counters[Hammers].wrong.load(), 0) << "a Play of a good file answered false";
        for (std::size_t t = 0; t < counters.size(); ++t)
            EXPECT_GT(counters[t].calls.load(), 0) << t;
        TerminateAudioDevice();
    }));
}

}  // namespace
}  // namespace ostrel::test
