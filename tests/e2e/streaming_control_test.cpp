// Long files, loops, Stop, Play again and Pause, measured on what OpenAL
// Soft rendered.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include "e2e/playback_helpers.h"

namespace ostrel::test {
namespace {

TEST(Streaming, FileLongerThanTheQueuePlaysWithoutAGap) {
    // Three seconds are about 13 blocks of 16-bit mono: the worker refills
    // both sets more than once.
    Rendered r;
    const double seconds = 3.0;
    WriteWav(r.input, Sine(440.0, seconds, RenderRate, 1, 0.5), 1, RenderRate);
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        ASSERT_TRUE(source->Play(r.input, false));
        EXPECT_FLOAT_EQ(source->GetDuration(), 3.0f);
        PlaysToItsEnd(*source, seconds);
        TerminateAudioDevice();
    }));
    const Pcm out = ReadWav(r.render);
    const long first = FirstAbove(out, 0.01);
    ASSERT_GE(first, 0);
    const double start = Seconds(first);
    EXPECT_NEAR(Seconds(LastAbove(out, 0.01) - first), seconds, 0.02) << "every block was heard";
    const Window all{start + 0.01, start + seconds - 0.01};
    EXPECT_LT(LongestGap(out, 0.001, all), 0.002);
    // A lost, repeated or misplaced block breaks the sine's phase.
    EXPECT_LT(LargestStep(out, 0, all), 1.5 * SineStep(440.0, 0.5));
    const double reference = ToneLevel(out, 0, 440.0, {start + 0.1, start + 0.5});
    for (double at = 0.5; at + 0.5 < seconds; at += 0.5) {
        EXPECT_NEAR(Decibels(ToneLevel(out, 0, 440.0, {start + at, start + at + 0.4}) / reference),
                    0.0, 0.2)
            << "at " << at << " s";
    }
}

TEST(Streaming, LoopJoinsWithoutAGapOrAClick) {
    // Two blocks of 16-bit mono (20480 frames) holding a whole number of
    // cycles: looped, the rendered sine must run on as if it never wrapped.
    Rendered r;
    const double frequency = RenderRate * 200.0 / 20480.0;
    WriteWav(r.input, Sine(frequency, 20480.0 / RenderRate, RenderRate, 1, 0.5), 1, RenderRate);
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        HostClock clock;
        ASSERT_TRUE(source->Play(r.input, true));
        const double started = clock.Now();
        Hold(*source, 2.5);  // five loop points
        EXPECT_GT(source->GetElapsed(), 0.0f);
        EXPECT_LE(source->GetElapsed(), source->GetDuration());
        EXPECT_TRUE(source->Stop());
        WriteNumbers(r.numbers, {clock.Now() - started});
        TerminateAudioDevice();
    }));
    const std::vector<double> times = ReadNumbers(r.numbers);
    ASSERT_EQ(times.size(), 1u);
    const double played = times[0];
    const Pcm out = ReadWav(r.render);
    const long first = FirstAbove(out, 0.01);
    ASSERT_GE(first, 0);
    const double start = Seconds(first);
    const double heard = Seconds(LastAbove(out, 0.01) - first);
    EXPECT_NEAR(heard, played, 0.05) << "the loop went on until Stop";
    const Window loops{start + 0.01, start + heard - 0.05};
    EXPECT_LT(LongestGap(out, 0.001, loops), 0.002);
    EXPECT_LT(LargestStep(out, 0, loops), 1.5 * SineStep(frequency, 0.5))
        << "a click at a loop point";
}

TEST(Streaming, StopPlayAgainAndPause) {
    // 0.15 s of 1 kHz, then 440 Hz: the 1 kHz start shows where the file
    // started from its beginning.
    Rendered r;
    std::vector<float> samples = Sine(1000.0, 0.15, RenderRate, 1, 0.5);
    const std::vector<float> rest = Sine(440.0, 2.85, RenderRate, 1, 0.5);
    samples.insert(samples.end(), rest.begin(), rest.end());
    WriteWav(r.input, samples, 1, RenderRate);
    double tPlay = 0, tReplay = 0, tStop = 0, tPlayAgain = 0, tPause = 0, tEnd = 0;
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        HostClock clock;
        // Each mark is taken right after the call: the source starts or stops
        // at the call's end, once it has decoded or joined its worker.
        ASSERT_TRUE(source->Play(r.input, false));
        tPlay = clock.Now();
        Hold(*source, 0.5);
        ASSERT_TRUE(source->Play(r.input, false)) << "Play while playing restarts";
        tReplay = clock.Now();
        Hold(*source, 0.4);
        EXPECT_TRUE(source->Stop());
        tStop = clock.Now();
        EXPECT_TRUE(source->IsStopped());
        EXPECT_EQ(source->GetDuration(), 0.0f);
        EXPECT_FALSE(source->Stop());
        Hold(*source, 0.3, false);
        const double beforePlayAgain = clock.Now();
        ASSERT_TRUE(source->Play(r.input, false));
        tPlayAgain = clock.Now();
        Hold(*source, 0.4);
        EXPECT_TRUE(source->Pause());
        tPause = clock.Now();
        EXPECT_TRUE(source->IsPaused());
        EXPECT_FALSE(source->IsPlaying());
        Hold(*source, 0.4, false);
        EXPECT_TRUE(source->IsPaused()) << "a paused playback stays paused";
        EXPECT_FLOAT_EQ(source->GetDuration(), 3.0f) << "and alive";
        tEnd = clock.Now();
        EXPECT_TRUE(source->Stop());
        WriteNumbers(r.numbers, {tPlay, tReplay, tStop, tPlayAgain, tPause, tEnd, beforePlayAgain});
        TerminateAudioDevice();
    }));
    const std::vector<double> times = ReadNumbers(r.numbers);
    ASSERT_EQ(times.size(), 7u);
    const double beforePlayAgain = times[6];
    tPlay = times[0], tReplay = times[1], tStop = times[2];
    tPlayAgain = times[3], tPause = times[4], tEnd = times[5];
    const Pcm out = ReadWav(r.render);
    const long first = FirstAbove(out, 0.01);
    ASSERT_GE(first, 0);
    const double latency = Seconds(first) - tPlay;  // host time -> render time
    auto at = [&](double hostTime) { return hostTime + latency; };
    const double onset = Seconds(first);
    EXPECT_GT(ToneLevel(out, 0, 1000.0, {onset + 0.02, onset + 0.12}), 0.1);
    EXPECT_LT(ToneLevel(out, 0, 1000.0, {at(tReplay) - 0.25, at(tReplay) - 0.05}), 0.02);
    EXPECT_GT(ToneLevel(out, 0, 1000.0, {at(tReplay) + 0.03, at(tReplay) + 0.12}), 0.1)
        << "the second Play started from the beginning";

    // Stop silences at once: the last loud frame before the next Play sits
    // at the Stop, within the render's own granularity.
    Pcm beforeReplay = out;
    beforeReplay.samples.resize(
        std::min(out.samples.size(),
                 static_cast<std::size_t>((at(beforePlayAgain) - 0.05) * RenderRate) * 2));
    const long lastLoud = LastAbove(beforeReplay, 0.01);
    EXPECT_NEAR(Seconds(lastLoud), at(tStop), 0.03);
    EXPECT_LT(Rms(out, 0, {at(tStop) + 0.05, at(beforePlayAgain) - 0.05}), 1e-4);

    EXPECT_GT(ToneLevel(out, 0, 1000.0, {at(tPlayAgain) + 0.03, at(tPlayAgain) + 0.12}), 0.1)
        << "Play after Stop starts the file again";
    EXPECT_GT(ToneLevel(out, 0, 440.0, {at(tPlayAgain) + 0.2, at(tPause) - 0.03}), 0.1);
    EXPECT_LT(Rms(out, 0, {at(tPause) + 0.05, at(tEnd) - 0.05}), 1e-4)
        << "Pause silences the output";
}

}  // namespace
}  // namespace ostrel::test
