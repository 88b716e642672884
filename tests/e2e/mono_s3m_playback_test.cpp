// Plays a small S3M made here, flagged stereo and then mono, through the
// library as a host would, and measures what OpenAL Soft rendered: the
// stereo module keeps each channel on its side, the mono one comes out the
// same on both.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <chrono>
#include <cmath>

#include "e2e/playback_helpers.h"
#include "support/s3m_fixture.h"

namespace ostrel::test {
namespace {

struct Played {
    Pcm out;
    Window middle;  // the notes' steady part, in the rendered file
};

// The scenario runs in a child process, so the rendered WAV is the only sound data that comes back
// to the caller. Failures here are EXPECTs because ASSERT cannot return from a function with a
// result; the ASSERTs sit inside the void lambda.
Played PlayFixture(const S3mFixture& fixture) {
    Rendered r;
    const std::string module = r.dir.File("fixture.s3m");
    WriteFile(module, fixture.Bytes());
    EXPECT_TRUE(RunScenario(RenderTo(r.render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->Play(module, false));
        // Asked while the module still plays: a playback that has ended reports a duration of 0.
        EXPECT_NEAR(source->GetDuration(), fixture.Seconds(), 0.01);
        PlaysToItsEnd(*source, fixture.Seconds());
        TerminateAudioDevice();
    }));
    Played played{ReadWav(r.render), {}};
    const long first = FirstAbove(played.out, 0.02);
    EXPECT_GE(first, 0) << "nothing was heard";
    // Trims 0.2 s from each end to leave out the notes' onset and release, so the fixture has to
    // last longer than 0.4 s.
    played.middle = {Seconds(first) + 0.2, Seconds(first) + fixture.Seconds() - 0.2};
    return played;
}

TEST(MonoS3mPlayback, AStereoModuleKeepsEachChannelOnItsSide) {
    const S3mFixture fixture;
    const Played played = PlayFixture(fixture);
    // Stops here on any other layout, since the checks below index channel 1.
    ASSERT_EQ(played.out.channels, 2);
    const double left = fixture.Frequency(fixture.leftNote);
    const double right = fixture.Frequency(fixture.rightNote);
    // Both tones must be audible first, or the ratios below would compare noise with noise.
    EXPECT_GT(ToneLevelNear(played.out, 0, left, played.middle), 0.05);
    EXPECT_GT(ToneLevelNear(played.out, 1, right, played.middle), 0.05);
    EXPECT_GT(Decibels(ToneLevelNear(played.out, 0, left, played.middle) /
                       ToneLevelNear(played.out, 1, left, played.middle)),
              10.0);
    EXPECT_GT(Decibels(ToneLevelNear(played.out, 1, right, played.middle) /
                       ToneLevelNear(played.out, 0, right, played.middle)),
              10.0);
}

TEST(MonoS3mPlayback, AMonoModuleSoundsTheSameOnBothSides) {
    S3mFixture fixture;
    fixture.stereo = false;
    const Played played = PlayFixture(fixture);
    ASSERT_EQ(played.out.channels, 2);
    double largestDifference = 0.0;
    // Covers the whole render, onset and tail included; silence would pass, which the 0.05 floor
    // below rules out.
    for (std::size_t i = 0; i < played.out.Frames(); ++i) {
        largestDifference = std::max(largestDifference,
                                     std::fabs(double{played.out.At(i, 0)} - played.out.At(i, 1)));
    }
    // Two steps of a 16-bit sample, with full scale at 1.0.
    EXPECT_LT(largestDifference, 1.0 / 16384) << "left and right differ";
    for (const double tone :
         {fixture.Frequency(fixture.leftNote), fixture.Frequency(fixture.rightNote)}) {
        SCOPED_TRACE(tone);
        const double onLeft = ToneLevelNear(played.out, 0, tone, played.middle);
        EXPECT_GT(onLeft, 0.05);
        EXPECT_NEAR(ToneLevelNear(played.out, 1, tone, played.middle), onLeft, 0.01 * onLeft);
    }
    // Limited to the middle, as the silence around the notes would count as a gap.
    EXPECT_LT(LongestGap(played.out, 0.001, played.middle), 0.002) << "dropouts";
}

}  // namespace
}  // namespace ostrel::test
