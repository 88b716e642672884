// Effects as a game uses them, heard in what OpenAL Soft rendered: tails that
// follow the decay and the presets, changes heard at once, filters that move
// and move back, one environment heard through many sources, and slots that
// go to the source that asks.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "e2e/playback_helpers.h"

namespace ostrel::test {
namespace {

// NaN compares false with every number, so a range check written as "below the minimum or above
// the maximum" would let it through. It is one of the values the refused-values case expects the
// setter to turn down.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Silences a source's direct path, so that all it adds to the render is
// what its effect and environment make of it.
bool MuteDirectPath(SoundSource& source) {
    // The gains are only set once the filter kind has been accepted, and one false answer covers
    // both failures. The filter acts on the direct path alone, so whatever the source sends to its
    // effect or environment stays audible.
    return source.SetDirectFilter(FilterLowpass) && source.SetDirectFilterGains(0.0f, 0.0f, 0.0f);
}

// One way to give a source a tail. When `setUp` answers false the case is not played, and
// `longTail` decides whether its level counts among the long tails or the short ones.
struct TailCase {
    const char* name;
    bool longTail;
    /// Sets the effect up on the source; false when the driver lacks it.
    std::function<bool(AudioDevice&, SoundSource&)> setUp;
};

// `then` runs only after the effect is attached, since parameters and presets need an effect to
// act on. It is called before `Attach` returns, so the callers' lambdas may capture their source
// by reference.
bool Attach(SoundSource& source, unsigned kind, const std::function<bool()>& then) {
    return source.AttachEffect(static_cast<int>(kind)) && then();
}

// A 0.2 s burst through each set-up in turn; the tail is measured from 0.5 to
// 0.9 s after the burst, when a 0.2 s decay has long died and a 5 s one has
// barely begun to.
TEST(EffectRender, TheTailFollowsTheDecayTimeAndThePreset) {
    // The order matters: the first case supplies the latency for all the others, and the cases at
    // index 1 and 2 are compared with each other at the end.
    const std::vector<TailCase> cases = {
        {"reverb decay 0.2 s", false,
         [](AudioDevice&, SoundSource& s) {
             return Attach(s, EffectReverb,
                           [&] { return s.SetEffectParameter(ReverbDecayTime, 0.2f); });
         }},
        {"reverb decay 5 s", true,
         [](AudioDevice&, SoundSource& s) {
             return Attach(s, EffectReverb,
                           [&] { return s.SetEffectParameter(ReverbDecayTime, 5.0f); });
         }},
        {"reverb decay 5 s, then refused values", true,
         [](AudioDevice&, SoundSource& s) {
             return Attach(s, EffectReverb, [&] {
                 // The valid 5 s goes in first, so a refused call that still changed something
                 // would alter this case's tail. Only `set` decides whether the case is played.
                 const bool set = s.SetEffectParameter(ReverbDecayTime, 5.0f);
                 // EFX allows decay times from 0.1 to 20 s and gains from 0 to 1, so 0.05, 25 and
                 // 1.5 fall outside, and the preset name lacks its last letter. The chain stops at
                 // the first value that is taken.
                 const bool refused = !s.SetEffectParameter(ReverbDecayTime, 0.05f) &&
                                      !s.SetEffectParameter(ReverbDecayTime, 25.0f) &&
                                      !s.SetEffectParameter(ReverbDecayTime, NaN) &&
                                      !s.SetEffectParameter(ReverbGain, 1.5f) &&
                                      !s.SetEffectParameter(0x0042, 0.2f) &&
                                      !s.LoadEffectPreset("paddedcel");
                 EXPECT_TRUE(refused) << "a value outside EFX's range was taken";
                 return set;
             });
         }},
        {"reverb preset paddedcell", false,
         [](AudioDevice&, SoundSource& s) {
             return Attach(s, EffectReverb, [&] { return s.LoadEffectPreset("paddedcell"); });
         }},
        {"reverb preset hangar", true,
         [](AudioDevice&, SoundSource& s) {
             return Attach(s, EffectReverb, [&] { return s.LoadEffectPreset("hangar"); });
         }},
        {"EAX reverb preset paddedcell", false,
         [](AudioDevice&, SoundSource& s) {
             return Attach(s, EffectEaxReverb, [&] { return s.LoadEffectPreset("paddedcell"); });
         }},
        {"EAX reverb preset hangar", true,
         [](AudioDevice&, SoundSource& s) {
             return Attach(s, EffectEaxReverb, [&] { return s.LoadEffectPreset("hangar"); });
         }},
        {"environment decay 0.2 s", false,
         [](AudioDevice& d, SoundSource& s) {
             // Here the reverb belongs to an environment and the source has no effect of its own,
             // so the tail shows that a parameter set on the environment reaches a source routed
             // into it.
             EffectEnvironment* room = d.CreateEnvironment(EffectReverb);
             return room != nullptr && room->SetParameter(ReverbDecayTime, 0.2f) &&
                    s.SetEnvironment(room);
         }},
        {"environment decay 5 s", true,
         [](AudioDevice& d, SoundSource& s) {
             EffectEnvironment* room = d.CreateEnvironment(EffectReverb);
             return room != nullptr && room->SetParameter(ReverbDecayTime, 5.0f) &&
                    s.SetEnvironment(room);
         }},
    };
    Rendered r;
    WriteWav(r.input, Sine(440.0, 0.2, RenderRate, 1, 0.5), 1, RenderRate);
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        HostClock clock;
        std::vector<double> starts;
        for (const TailCase& c : cases) {
            SCOPED_TRACE(c.name);
            SoundSource* source = device->CreateSource();
            ASSERT_NE(source, nullptr);
            if (!c.setUp(*device, *source)) {
                // The -1 keeps `starts` in step with `cases`, so that index i means the same case
                // in both when the render is measured.
                starts.push_back(-1.0);
                continue;
            }
            // The time is read before Play, so any delay in starting the sound becomes part of the
            // measured latency.
            starts.push_back(clock.Now());
            ASSERT_TRUE(source->Play(r.input, false));
            PlaysToItsEnd(*source, 0.2);
            // The measuring window closes 0.9 s after the burst, so a hold of 1.0 s keeps the next
            // burst out of it.
            Hold(*source, 1.0, false);
            // Ends the tail before the next case, where the source has one.
            source->DetachEffect();
            // Both routes are cleared because a case may have used either. A 5 s tail left ringing
            // would be measured as part of the next case, which may be a short one.
            source->SetEnvironment(nullptr);
        }
        WriteNumbers(r.numbers, starts);
        TerminateAudioDevice();
    }));
    const std::vector<double> starts = ReadNumbers(r.numbers);
    ASSERT_EQ(starts.size(), cases.size());
    const Pcm out = ReadWav(r.render);
    const long first = FirstAbove(out, 0.01);
    ASSERT_GE(first, 0);
    // The gap between the host's clock and the position in the render. If the first burst started
    // at 0.10 s and is heard at 0.35 s, the latency is 0.25 s.
    const double latency = Seconds(first) - starts[0];
    std::vector<double> tails(cases.size(), -1.0);
    double shortest = 1.0;
    double longest = 0.0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (starts[i] < 0.0) continue;
        // The search begins 0.05 s early to allow for jitter between cases. With a latency of 0.25
        // s, a case started at 2.0 s is searched from 2.20 s.
        const long onset = FirstAboveFrom(out, 0.01, starts[i] + latency - 0.05);
        ASSERT_GE(onset, 0) << "the burst was not heard";
        const double end = Seconds(onset) + 0.2;
        // The window hangs on the onset actually heard, not on the clock. An onset at 2.25 s puts
        // the burst's end at 2.45 s and the window at 2.95 to 3.35 s, when the direct sound is
        // over and only the tail is left.
        tails[i] = Rms(out, 0, {end + 0.5, end + 0.9});
        if (cases[i].longTail) {
            EXPECT_GT(tails[i], 0.002) << "no long tail";
            shortest = std::min(shortest, tails[i]);
        } else {
            longest = std::max(longest, tails[i]);
        }
    }
    if (starts[0] < 0.0) GTEST_SKIP() << "the driver has no reverb";
    // Despite their names these are levels: `longest` is the loudest short tail and `shortest` the
    // quietest long one. Comparing the extremes lets a single bad case fail the test. With a
    // quietest long tail of 0.02, each short one must stay below 0.001.
    EXPECT_LT(longest, 0.05 * shortest) << "a short decay rang as long as a long one";
    EXPECT_NEAR(Decibels(tails[2] / tails[1]), 0.0, 1.0) << "a refused value changed the tail";
}

// A reverb on a looping tone with the direct path muted: what is heard is the
// reverb alone, so each change of its gain must show in the next stretch.
TEST(EffectRender, ParameterChangesAreHeardAtOnce) {
    Rendered r;
    WriteWav(r.input, Sine(440.0, 1.0, RenderRate, 1, 0.5), 1, RenderRate);
    SoundSource* source = nullptr;
    bool reverb = true;
    const Timeline timeline = RunTimeline(
        r,
        [&](AudioDevice& device) -> std::vector<SoundSource*> {
            source = device.CreateSource();
            // The answer becomes the expected result of the later steps: with a reverb each call
            // must succeed, without one each must be refused.
            reverb = source->AttachEffect(EffectReverb);
            EXPECT_TRUE(source->Play(r.input, true));
            return {source};
        },
        {
            [](AudioDevice&) {},  // the direct sound and the reverb
            [&](AudioDevice&) { EXPECT_EQ(MuteDirectPath(*source), reverb); },
            [&](AudioDevice&) { EXPECT_EQ(source->SetEffectParameter(ReverbGain, 0.0f), reverb); },
            [&](AudioDevice&) { EXPECT_EQ(source->SetEffectParameter(ReverbGain, 1.0f), reverb); },
            [&](AudioDevice&) {
                EXPECT_EQ(source->SetDirectFilterGains(1.0f, 1.0f, 1.0f), reverb);
            },
        },
        0.6);
    if (!reverb) GTEST_SKIP() << "the driver has no reverb";
    const Pcm out = ReadWav(r.render);
    Timeline t = timeline;
    t.latency = LatencyOf(out, t);
    const auto level = [&](std::size_t stretch) {
        // The 0.5 s window fits inside the 0.6 s given for each stretch and holds 220 whole cycles
        // of 440 Hz.
        return ToneLevel(out, 0, 440.0, t.StretchOf(stretch, 0.5));
    };
    // Stretch i + 1 follows step i.
    const double wet = level(2);
    EXPECT_GT(wet, 0.005) << "the reverb is not heard with the direct path muted";
    EXPECT_LT(wet, 0.5 * level(1)) << "the direct path was not muted";
    EXPECT_LT(level(3), 0.05 * wet) << "a reverb gain of 0 was not heard at once";
    // No step has touched the reverb's gain before stretch 2, so `wet` was heard at the library's
    // own 0.32. Going to 1 is a factor of 3.125, about 9.9 dB, and the tolerance accepts 6.9 to
    // 12.9 dB.
    EXPECT_NEAR(Decibels(level(4) / wet), Decibels(1.0 / 0.32), 3.0)
        << "the reverb's gain of 1 is not 10 dB above the library's 0.32";
    EXPECT_GT(level(5), 1.5 * level(4)) << "the direct path did not come back";
}

// Two tones, 100 Hz and 8 kHz, through each kind of filter: one band cut at
// once, a refused call changing nothing, the cut undone, then the overall gain.
TEST(EffectRender, FilterGainsChangeTheSoundAtOnceAndChangeBack) {
    struct Case {
        const char* name;
        int kind;
        // The overall gain comes first, then the band gains, whose meaning depends on the kind:
        // the second value is the high band for a low-pass, but the low band for a high-pass or
        // band-pass. Only the band-pass cases use the third.
        float cut[3];
        double cutTone;
        double keptTone;
    };
    const Case cases[] = {
        {"low-pass HF gain", FilterLowpass, {1.0f, 0.05f, 1.0f}, 8000.0, 100.0},
        {"high-pass LF gain", FilterHighpass, {1.0f, 0.05f, 1.0f}, 100.0, 8000.0},
        {"band-pass LF gain", FilterBandpass, {1.0f, 0.05f, 1.0f}, 100.0, 8000.0},
        {"band-pass HF gain", FilterBandpass, {1.0f, 1.0f, 0.05f}, 8000.0, 100.0},
    };
    std::vector<float> samples = Sine(100.0, 1.0, RenderRate, 1, 0.25);
    const std::vector<float> high = Sine(8000.0, 1.0, RenderRate, 1, 0.25);
    // Both tones share one file so that each run has its own control: the kept tone shows that
    // only the intended band moved.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] += high[i];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rendered r;
        WriteWav(r.input, samples, 1, RenderRate);
        SoundSource* source = nullptr;
        bool filter = true;
        const Timeline timeline = RunTimeline(
            r,
            [&](AudioDevice& device) -> std::vector<SoundSource*> {
                source = device.CreateSource();
                // The filter is in place with all gains at 1 before playback starts, so the
                // reference stretch already passes through it and later differences come from the
                // gains alone.
                filter = source->SetDirectFilter(c.kind) &&
                         source->SetDirectFilterGains(1.0f, 1.0f, 1.0f);
                EXPECT_TRUE(source->Play(r.input, true));
                return {source};
            },
            {
                [](AudioDevice&) {},  // the uncut reference
                [&](AudioDevice&) {
                    EXPECT_EQ(source->SetDirectFilterGains(c.cut[0], c.cut[1], c.cut[2]), filter);
                },
                [&](AudioDevice&) {
                    // These calls arrive while the cut is in force. Had the first one stored its
                    // valid second gain of 1.0 despite the bad 1.5, the low-pass cut would be gone
                    // and stretch 3 would differ from stretch 2.
                    EXPECT_FALSE(source->SetDirectFilterGains(1.5f, 1.0f, 1.0f));
                    EXPECT_FALSE(source->SetDirectFilterGains(1.0f, -0.5f, 1.0f));
                },
                [&](AudioDevice&) {
                    EXPECT_EQ(source->SetDirectFilterGains(1.0f, 1.0f, 1.0f), filter);
                },
                [&](AudioDevice&) {
                    EXPECT_EQ(source->SetDirectFilterGains(0.25f, 1.0f, 1.0f), filter);
                },
            },
            0.5);
        if (!filter) {
            ADD_FAILURE() << "OpenAL Soft has every filter kind";
            continue;
        }
        const Pcm out = ReadWav(r.render);
        Timeline t = timeline;
        t.latency = LatencyOf(out, t);
        // Stretch i + 1 follows step i. 0.4 s windows: both tones are whole
        // multiples of 2.5 Hz.
        const auto change = [&](double tone, std::size_t stretch) {
            // The level of one tone relative to the same tone in the reference stretch, in
            // decibels, so the two tones' own levels in the file do not matter.
            return Decibels(ToneLevel(out, 0, tone, t.StretchOf(stretch, 0.4)) /
                            ToneLevel(out, 0, tone, t.StretchOf(1, 0.4)));
        };
        // A gain of 0.05 is about -26 dB where a filter acts in full. The bound asks for only 10
        // dB at the tone itself.
        EXPECT_LT(change(c.cutTone, 2), -10.0) << "the band was not cut at once";
        EXPECT_NEAR(change(c.keptTone, 2), 0.0, 1.5) << "the other band moved";
        EXPECT_NEAR(change(c.cutTone, 3), change(c.cutTone, 2), 1.0) << "a refused call changed it";
        EXPECT_NEAR(change(c.cutTone, 4), 0.0, 1.0) << "the cut was not undone";
        // An overall gain of 0.25 is about -12 dB and must lower both tones alike, whichever band
        // the filter shapes.
        EXPECT_NEAR(change(c.cutTone, 5), Decibels(0.25), 1.5);
        EXPECT_NEAR(change(c.keptTone, 5), Decibels(0.25), 1.5);
    }
}

// Eight sources share one environment, each with its direct path muted: each
// of their bursts is heard through the environment's reverb. A source outside
// it, and one taken out of it, add nothing.
TEST(EffectRender, OneEnvironmentIsHeardThroughEachOfManySources) {
    constexpr int Members = 8;
    Rendered r;
    WriteWav(r.input, Sine(440.0, 0.2, RenderRate, 1, 0.5), 1, RenderRate);
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        EffectEnvironment* room = device->CreateEnvironment(EffectReverb);
        if (room == nullptr) {
            // An empty list is the signal for "no reverb": the code after the scenario reads it
            // back and skips.
            WriteNumbers(r.numbers, {});
            TerminateAudioDevice();
            return;
        }
        // The decay is shorter than the 0.5 s hold after each burst, so one member's reverb has
        // died away before the next source is measured.
        ASSERT_TRUE(room->SetParameter(ReverbDecayTime, 0.3f));
        SoundSource* reference = device->CreateSource();
        // The order fixes the indices used below: 0 is the reference, 1 to 8 the members, 9 the
        // outsider and 10 the leaver, 11 in all. The reference keeps its direct path, giving a dry
        // onset to take the latency from.
        std::vector<SoundSource*> order{reference};
        for (int i = 0; i < Members; ++i) {
            SoundSource* member = device->CreateSource();
            ASSERT_TRUE(MuteDirectPath(*member));
            ASSERT_TRUE(member->SetEnvironment(room));
            order.push_back(member);
        }
        SoundSource* outsider = device->CreateSource();
        ASSERT_TRUE(MuteDirectPath(*outsider));
        SoundSource* leaver = device->CreateSource();
        ASSERT_TRUE(MuteDirectPath(*leaver));
        // It joins and leaves before it plays, so any sound from it would mean the route outlived
        // the call that removed it.
        ASSERT_TRUE(leaver->SetEnvironment(room));
        ASSERT_TRUE(leaver->SetEnvironment(nullptr));
        order.push_back(outsider);
        order.push_back(leaver);
        HostClock clock;
        std::vector<double> starts;
        for (SoundSource* source : order) {
            starts.push_back(clock.Now());
            ASSERT_TRUE(source->Play(r.input, false));
            PlaysToItsEnd(*source, 0.2);
            Hold(*source, 0.5, false);
        }
        WriteNumbers(r.numbers, starts);
        // Ends with the members still in the environment.
        TerminateAudioDevice();
    }));
    const std::vector<double> starts = ReadNumbers(r.numbers);
    if (starts.empty()) GTEST_SKIP() << "the driver has no reverb";
    ASSERT_EQ(starts.size(), static_cast<std::size_t>(Members + 3));
    const Pcm out = ReadWav(r.render);
    const long first = FirstAbove(out, 0.01);
    ASSERT_GE(first, 0);
    const double latency = Seconds(first) - starts[0];
    // The window is placed by clock and latency, because a silent source has no onset to search
    // for. A start at 3.0 s with a latency of 0.25 s is measured from 3.27 to 3.65 s, covering the
    // burst and its early tail.
    const auto heard = [&](std::size_t i) {
        const double start = starts[i] + latency;
        return Rms(out, 0, {start + 0.02, start + 0.4});
    };
    for (int i = 1; i <= Members; ++i) {
        EXPECT_GT(heard(static_cast<std::size_t>(i)), 0.003) << "member " << i << " not heard";
    }
    EXPECT_LT(heard(Members + 1), 1e-4) << "a source outside the environment was heard";
    EXPECT_LT(heard(Members + 2), 1e-4) << "a source taken out of the environment was heard";
}

// Sixty-nine sources that never use effects take no slot, so the seventieth's
// reverb is heard (it used to get no slot and play dry, answering true).
TEST(EffectRender, TheSeventiethSourcesReverbIsHeard) {
    Rendered r;
    WriteWav(r.input, Sine(440.0, 0.3, RenderRate, 1, 0.5), 1, RenderRate);
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* last = nullptr;
        // Only the last pointer is kept; the other 69 sources just have to exist on the device
        // when it asks for a reverb.
        for (int i = 0; i < 70; ++i) last = device->CreateSource();
        ASSERT_NE(last, nullptr);
        ASSERT_TRUE(last->AttachEffect(EffectReverb));
        ASSERT_TRUE(MuteDirectPath(*last));
        ASSERT_TRUE(last->Play(r.input, false));
        PlaysToItsEnd(*last, 0.3);
        Hold(*last, 0.5, false);
        TerminateAudioDevice();
    }));
    const Pcm out = ReadWav(r.render);
    // With the direct path muted and nothing else played, any level in the whole render is the
    // reverb.
    EXPECT_GT(Rms(out, 0), 0.002) << "the reverb of the 70th source was not heard";
}

// Host threads change one environment, the sources' routes into it and their
// own effects while the sources play; the device then ends with them inside.
TEST(EffectRender, ThreadsShareAnEnvironmentAndTerminateEndsCleanly) {
    Rendered r;
    WriteWav(r.input, Sine(440.0, 0.3, RenderRate, 1, 0.5), 1, RenderRate);
    OnNullDevice([&](AudioDevice& device) {
        EffectEnvironment* room = device.CreateEnvironment(EffectEaxReverb);
        ASSERT_NE(room, nullptr);
        std::vector<SoundSource*> sources;
        for (int i = 0; i < 4; ++i) {
            sources.push_back(device.CreateSource());
            // The filter is set once here because the threads change only its gains, and each of
            // those calls is expected to succeed.
            ASSERT_TRUE(sources.back()->SetDirectFilter(FilterLowpass));
            ASSERT_TRUE(sources.back()->Play(r.input, true));
        }
        // Five threads add to this count, one for the environment and one for each source, so it
        // has to be atomic.
        std::atomic<int> refused{0};
        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                // The decay runs from 0.5 to 9.5 s, inside EFX's range, so a refusal can only come
                // from the calls disturbing one another.
                if (!room->SetParameter(EaxReverbDecayTime, 0.5f + static_cast<float>(i % 10)))
                    ++refused;
                if (!room->LoadPreset(ReverbPresetNames[i % ReverbPresetCount])) ++refused;
                room->SetGain(static_cast<float>(i % 2));
                float decay = 0.0f;
                if (!room->GetParameter(EaxReverbDecayTime, decay)) ++refused;
            }
        });
        for (std::size_t s = 0; s < sources.size(); ++s) {
            // `s` is captured by value because the loop moves on while the thread runs. The locals
            // captured by reference stay alive until the joins below.
            threads.emplace_back([&, s] {
                SoundSource& source = *sources[s];
                for (int i = 0; i < 300; ++i) {
                    // Each round of three leaves the environment, enters it, then enters it again
                    // while already inside; all three must be accepted.
                    if (!source.SetEnvironment(i % 3 == 0 ? nullptr : room)) ++refused;
                    // The first pass attaches the echo, so the delay below has an effect to act
                    // on; later passes replace it while the source plays.
                    if (i % 50 == 0) {
                        if (!source.AttachEffect(EffectEcho)) ++refused;
                    }
                    source.SetEffectParameter(EchoDelay, 0.001f * static_cast<float>(i % 200));
                    if (!source.SetDirectFilterGains(1.0f, static_cast<float>(i % 10) / 10.0f,
                                                     0.0f))
                        ++refused;
                }
                // Every source finishes inside the environment, so the device ends with all its
                // routes still in use.
                EXPECT_TRUE(source.SetEnvironment(room));
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(refused.load(), 0);
        // The files loop, so a source that has stopped was stopped by the changes made around it.
        for (SoundSource* source : sources) EXPECT_TRUE(source->IsPlaying());
    });
}

}  // namespace
}  // namespace ostrel::test
