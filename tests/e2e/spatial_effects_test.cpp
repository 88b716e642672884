// Placement, gain, distance, an effect and a direct filter, heard in what
// OpenAL Soft rendered. Each scenario plays a tone through a timeline of
// changes and measures the middle of every stretch.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <cmath>

#include "e2e/playback_helpers.h"

namespace ostrel::test {
namespace {

// Plays `input` looping on one source and runs `steps` on it, `stepSeconds`
// apart. The first mark is taken when Play returns, which is when the
// source starts.
Timeline RunTimeline(const Rendered& r,
                     const std::vector<std::function<void(AudioDevice&, SoundSource&)>>& steps,
                     double stepSeconds) {
    SoundSource* source = nullptr;
    std::vector<TimelineStep> onTheSource;
    for (const auto& step : steps) {
        // The source does not exist yet, so the pointer is captured by reference: the start
        // callback below fills it in before a step dereferences it. The steps belong to the caller
        // and outlive the run.
        onTheSource.push_back([&source, &step](AudioDevice& device) { step(device, *source); });
    }
    return test::RunTimeline(
        r,
        [&](AudioDevice& device) -> std::vector<SoundSource*> {
            source = device.CreateSource();
            // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a lambda
            // returning a vector cannot do.
            EXPECT_TRUE(source->Play(r.input, true));
            return {source};
        },
        onTheSource, stepSeconds);
}

TEST(Spatial, LeftAndRightAndGain) {
    Rendered r;
    // Mono, because by default OpenAL places only mono sounds in space. One second of 440 Hz holds
    // 440 whole cycles, so the loop joins in phase.
    WriteWav(r.input, Sine(440.0, 1.0, RenderRate, 1, 0.5), 1, RenderRate);
    Timeline t =
        RunTimeline(r,
                    {
                        [](AudioDevice&, SoundSource& s) { s.SetPosition(-1.0f, 0.0f, 0.0f); },
                        [](AudioDevice&, SoundSource& s) { s.SetPosition(1.0f, 0.0f, 0.0f); },
                        [](AudioDevice&, SoundSource& s) { s.SetPosition(0.0f, 0.0f, -1.0f); },
                        [](AudioDevice&, SoundSource& s) { s.SetGain(0.5f); },
                    },
                    0.35);
    // One mark at the start, one for each of the four steps and one at the end. Stretch n
    // therefore begins with step n, and stretch 0 is the source as created.
    ASSERT_EQ(t.marks.size(), 6u);
    const Pcm out = ReadWav(r.render);
    const long first = FirstAbove(out, 0.01);
    ASSERT_GE(first, 0);
    // Marks are host times, while positions in the render count from its first frame. The first
    // audible frame belongs to mark 0, so this difference carries the later marks over too.
    t.latency = Seconds(first) - t.marks[0];

    auto level = [&](int channel, std::size_t stretch) {
        return ToneLevel(out, channel, 440.0, t.Stretch(stretch));
    };
    // Stretch 1: x = -1, left only; stretch 2: x = +1, right only.
    EXPECT_GT(level(0, 1), 0.1);
    // -20 dB is a tenth of the amplitude. The check above keeps the divisor well away from zero,
    // so silence on both sides cannot pass.
    EXPECT_LT(Decibels(level(1, 1) / level(0, 1)), -20.0) << "x = -1 leaks into the right";
    EXPECT_GT(level(1, 2), 0.1);
    EXPECT_LT(Decibels(level(0, 2) / level(1, 2)), -20.0) << "x = +1 leaks into the left";
    // Stretch 3: ahead, both sides equal; stretch 4: the same at gain 0.5.
    EXPECT_NEAR(Decibels(level(0, 3) / level(1, 3)), 0.0, 0.5);
    // Halving the amplitude is 20 * log10(0.5) = -6.02 dB. Each channel is compared with itself
    // one stretch earlier, so its panning level cancels out.
    EXPECT_NEAR(Decibels(level(0, 4) / level(0, 3)), -6.02, 0.3);
    EXPECT_NEAR(Decibels(level(1, 4) / level(1, 3)), -6.02, 0.3);
}

// Settings accumulate: the source stays at distance 4 from the second step on, and each later step
// changes one term of the calculation on top of those before it.
TEST(Spatial, DistanceFollowsTheModel) {
    Rendered r;
    WriteWav(r.input, Sine(440.0, 1.0, RenderRate, 1, 0.5), 1, RenderRate);
    Timeline t = RunTimeline(
        r,
        {
            // OpenAL's default: inverse distance, clamped; reference 1, roll-off 1.
            [](AudioDevice&, SoundSource& s) { s.SetPosition(0.0f, 0.0f, -1.0f); },
            [](AudioDevice&, SoundSource& s) { s.SetPosition(0.0f, 0.0f, -4.0f); },
            [](AudioDevice&, SoundSource& s) { s.SetReferenceDistance(2.0f); },
            [](AudioDevice&, SoundSource& s) { s.SetMaxDistance(3.0f); },
            [](AudioDevice& d, SoundSource&) { d.SetDistanceModel(DistanceLinearClamped); },
            [](AudioDevice& d, SoundSource&) { d.SetDistanceModel(DistanceNone); },
        },
        0.3);
    ASSERT_EQ(t.marks.size(), 8u);
    const Pcm out = ReadWav(r.render);
    const long first = FirstAbove(out, 0.01);
    ASSERT_GE(first, 0);
    t.latency = Seconds(first) - t.marks[0];
    // In stretch 1 the distance equals the reference distance, so the gain is 1 and ratios to this
    // level are the gains themselves.
    const double reference = ToneLevel(out, 0, 440.0, t.Stretch(1));
    auto relative = [&](std::size_t stretch) {
        return ToneLevel(out, 0, 440.0, t.Stretch(stretch)) / reference;
    };
    // gain = ref / (ref + rolloff * (d - ref)), d clamped to [ref, max].
    EXPECT_NEAR(Decibels(relative(2)), Decibels(1.0 / 4.0), 0.3);
    // Stretch 3 is 2 / (2 + (4 - 2)) = 2/4. In stretch 4 the maximum of 3 clamps the distance,
    // giving 2 / (2 + (3 - 2)) = 2/3.
    EXPECT_NEAR(Decibels(relative(3)), Decibels(2.0 / 4.0), 0.3);
    EXPECT_NEAR(Decibels(relative(4)), Decibels(2.0 / 3.0), 0.3);
    // Linear, clamped: 1 - rolloff * (d - ref) / (max - ref) with d at max.
    EXPECT_LT(relative(5), 0.01);
    // The source is still 4 away with both distances set, so only the model can have brought it
    // back to full level.
    EXPECT_NEAR(Decibels(relative(6)), 0.0, 0.3) << "no attenuation at all";
}

// A 0.2 s burst, played with and then without the reverb.
TEST(Effects, ReverbLeavesATailThatDetachRemoves) {
    Rendered r;
    WriteWav(r.input, Sine(440.0, 0.2, RenderRate, 1, 0.5), 1, RenderRate);
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        HostClock clock;
        if (!device->IsEffectSupported(0)) {
            // An empty list tells the checks after the scenario that there was no reverb; the test
            // is skipped there, once the device has been terminated.
            WriteNumbers(r.numbers, {});
            TerminateAudioDevice();
            return;
        }
        ASSERT_TRUE(source->AttachEffect(0));
        EXPECT_TRUE(source->HasEffect());
        const double wet = clock.Now();
        ASSERT_TRUE(source->Play(r.input, false));
        PlaysToItsEnd(*source, 0.2);
        // Keeps the second Play about a second behind the first sound's end, so the tail window,
        // which closes 0.4 s after that end, holds none of the second burst.
        Hold(*source, 1.0, false);
        source->DetachEffect();
        EXPECT_FALSE(source->HasEffect());
        const double dry = clock.Now();
        ASSERT_TRUE(source->Play(r.input, false));
        PlaysToItsEnd(*source, 0.2);
        Hold(*source, 0.6, false);
        WriteNumbers(r.numbers, {wet, dry});
        TerminateAudioDevice();
    }));
    const std::vector<double> times = ReadNumbers(r.numbers);
    if (times.empty()) GTEST_SKIP() << "the driver has no reverb";
    ASSERT_EQ(times.size(), 2u);
    const Pcm out = ReadWav(r.render);
    const long first = FirstAbove(out, 0.01);
    ASSERT_GE(first, 0);
    const double wetEnd = Seconds(first) + 0.2;
    // Both times were taken just before their Play, so their difference, added to the first onset,
    // predicts the second onset in the render.
    const double dryStart = times[1] - times[0] + Seconds(first);
    const double tail = Rms(out, 0, {wetEnd + 0.05, wetEnd + 0.4});
    EXPECT_GT(tail, 0.003) << "no reverb tail after the dry sound";
    // The prediction is approximate, so the search starts 50 ms early and the dry window is set
    // from the onset it finds.
    const long dryFirst = FirstAboveFrom(out, 0.01, dryStart - 0.05);
    ASSERT_GE(dryFirst, 0);
    const double dryEnd = Seconds(dryFirst) + 0.2;
    EXPECT_LT(Rms(out, 0, {dryEnd + 0.05, dryEnd + 0.4}), 0.1 * tail)
        << "the tail stayed after DetachEffect";
}

TEST(Effects, LowpassDirectFilterCutsHighsAndKeepsLows) {
    // 500 Hz and 8 kHz together, first on a source without a filter, then on
    // one with the low-pass (and a later high-pass request that must change
    // nothing).
    Rendered r;
    std::vector<float> samples = Sine(500.0, 0.5, RenderRate, 1, 0.25);
    const std::vector<float> high = Sine(8000.0, 0.5, RenderRate, 1, 0.25);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] += high[i];
    WriteWav(r.input, samples, 1, RenderRate);
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* plain = device->CreateSource();
        SoundSource* filtered = device->CreateSource();
        HostClock clock;
        const double one = clock.Now();
        ASSERT_TRUE(plain->Play(r.input, false));
        PlaysToItsEnd(*plain, 0.5);
        // Requested before Play, so that the second sound goes through the filter from its start.
        const bool lowpass = filtered->SetDirectFilter(0);
        if (lowpass) {
            EXPECT_TRUE(filtered->SetDirectFilter(1)) << "a second call answers true";
        }
        const double two = clock.Now();
        ASSERT_TRUE(filtered->Play(r.input, false));
        PlaysToItsEnd(*filtered, 0.5);
        WriteNumbers(r.numbers, {lowpass ? 1.0 : 0.0, one, two});
        TerminateAudioDevice();
    }));
    const std::vector<double> numbers = ReadNumbers(r.numbers);
    ASSERT_EQ(numbers.size(), 3u);
    if (numbers[0] == 0.0) GTEST_SKIP() << "the driver has no low-pass filter";
    const Pcm out = ReadWav(r.render);
    const long first = FirstAbove(out, 0.01);
    ASSERT_GE(first, 0);
    // Only the plain sound's onset is measured; the filtered one's is predicted with the same
    // offset. The windows stay 0.1 s clear of both ends of the 0.5 s sound, which leaves room for
    // error in that prediction.
    const double latency = Seconds(first) - numbers[1];
    const Window plain{numbers[1] + latency + 0.1, numbers[1] + latency + 0.4};
    const Window filtered{numbers[2] + latency + 0.1, numbers[2] + latency + 0.4};
    const double highCut =
        Decibels(ToneLevel(out, 0, 8000.0, filtered) / ToneLevel(out, 0, 8000.0, plain));
    const double lowCut =
        Decibels(ToneLevel(out, 0, 500.0, filtered) / ToneLevel(out, 0, 500.0, plain));
    EXPECT_LT(highCut, -3.0) << "8 kHz not cut";
    EXPECT_NEAR(lowCut, 0.0, 0.5) << "500 Hz changed (a high-pass took the low-pass's place?)";
}

}  // namespace
}  // namespace ostrel::test
