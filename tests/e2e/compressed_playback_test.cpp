// Plays Ogg Vorbis and MP3 files through the library, as a host would, and
// measures what OpenAL Soft rendered: the tone, for the file's length,
// without dropouts, and (for Ogg) across a loop join.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <chrono>

#include "e2e/playback_helpers.h"
#include "support/external_program.h"

namespace ostrel::test {
namespace {

std::string EncodeOgg(const Rendered& r, double frequency, double seconds, int rate, int channels) {
    WriteWav(r.input, Sine(frequency, seconds, rate, channels, 0.5), channels, rate);
    const std::string ogg = r.dir.File("tone.ogg");
    EXPECT_EQ(RunProgram({"oggenc", "-Q", "-o", ogg, r.input}), 0);
    return ogg;
}

std::string EncodeMp3(const Rendered& r, double frequency, double seconds, int rate, int channels) {
    WriteWav(r.input, Sine(frequency, seconds, rate, channels, 0.5), channels, rate);
    const std::string mp3 = r.dir.File("tone.mp3");
    EXPECT_EQ(RunProgram({"lame", "--quiet", "-b", "160", r.input, mp3}), 0);
    return mp3;
}

// Plays `input` to its end, or for `loopSeconds` when that is > 0, and
// checks the length the source reports while it plays.
void Play(const std::string& input, double loopSeconds, double expectedDuration, double tolerance) {
    AudioDevice* device = InitAudioDevice();
    ASSERT_NE(device, nullptr);
    SoundSource* source = device->CreateSource();
    ASSERT_NE(source, nullptr);
    const bool loop = loopSeconds > 0;
    ASSERT_TRUE(source->Play(input, loop));
    EXPECT_NEAR(source->GetDuration(), expectedDuration, tolerance);
    if (loop) {
        Hold(*source, loopSeconds);
        EXPECT_NEAR(source->GetDuration(), expectedDuration, tolerance);
        source->Stop();
    } else {
        EXPECT_TRUE(WaitFor([&] { return !source->IsPlaying(); }, std::chrono::seconds(30)));
    }
    TerminateAudioDevice();
}

// The tone is there from its onset for `seconds`, steady and unbroken.
void ExpectTone(const Pcm& out, double frequency, double seconds, double lengthTolerance) {
    ASSERT_EQ(out.channels, 2);
    const long first = FirstAbove(out, 0.02);
    const long last = LastAbove(out, 0.02);
    ASSERT_GE(first, 0) << "nothing was heard";
    const double heard = Seconds(last - first);
    EXPECT_NEAR(heard, seconds, lengthTolerance);
    const double start = Seconds(first);
    const Window middle{start + 0.05, start + seconds - 0.05};
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_GT(ToneLevel(out, channel, frequency, middle), 0.15) << "channel " << channel;
    }
    EXPECT_LT(LongestGap(out, 0.001, middle), 0.002) << "the tone has dropouts";
}

TEST(CompressedPlayback, OggPlaysItsToneForItsLength) {
    OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    Rendered r;
    // Mono at 22050 Hz: OpenAL resamples it and places it in both channels.
    const std::string ogg = EncodeOgg(r, 440.0, 1.5, 22050, 1);
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] { Play(ogg, 0, 1.5, 0.001); }));
    ExpectTone(ReadWav(r.render), 440.0, 1.5, 0.01);
}

TEST(CompressedPlayback, Mp3PlaysItsToneForItsLength) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    Rendered r;
    const std::string mp3 = EncodeMp3(r, 660.0, 1.5, 44100, 2);
    // lame's tag gives the encoder's delay and padding, which the decoder
    // drops: the stream is exactly as long as the tone.
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] { Play(mp3, 0, 1.5, 0.001); }));
    ExpectTone(ReadWav(r.render), 660.0, 1.5, 0.02);
}

TEST(CompressedPlayback, OggLoopJoinsWithoutAGap) {
    OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    Rendered r;
    // 0.5 s of 440 Hz holds whole cycles, so the join continues the wave.
    const std::string ogg = EncodeOgg(r, 440.0, 0.5, 44100, 2);
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] { Play(ogg, 1.8, 0.5, 0.001); }));
    const Pcm out = ReadWav(r.render);
    const long first = FirstAbove(out, 0.02);
    ASSERT_GE(first, 0);
    const double start = Seconds(first);
    // Three joins at least fall in this window.
    const Window looping{start + 0.05, start + 1.6};
    EXPECT_LT(LongestGap(out, 0.001, looping), 0.002) << "a loop join left a gap";
    for (double join = 0.5; join < 1.6; join += 0.5) {
        const Window around{start + join - 0.05, start + join + 0.05};
        EXPECT_GT(ToneLevel(out, 0, 440.0, around), 0.15) << "join at " << join << " s";
    }
}

}  // namespace
}  // namespace ostrel::test
