// MP3 through the library as a host sees it: a file that is no MP3 is
// refused by Play, and a looping MP3 made by lame joins as its source would,
// measured on what OpenAL Soft rendered.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <string>
#include <vector>

#include "e2e/playback_helpers.h"
#include "support/external_program.h"

namespace ostrel::test {
namespace {

TEST(Mp3Playback, PlayRefusesFilesThatAreNoMp3) {
    TempDir dir;
    const std::string text = dir.File("notes.mp3");
    {
        const std::string words = "Not a sound file, whatever its name says.\n";
        std::vector<std::uint8_t> bytes;
        while (bytes.size() < 10000) bytes.insert(bytes.end(), words.begin(), words.end());
        WriteFile(text, bytes);
    }
    const std::string png = dir.File("cover.mp3");
    WriteFile(png, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    const std::string wave = dir.File("wave.mp3");
    WriteWav(wave, Sine(440.0, 0.2, RenderRate, 2), 2, RenderRate);
    const std::string empty = dir.File("empty.mp3");
    WriteFile(empty, {});

    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);
        for (const std::string& path : {text, png, wave, empty}) {
            SCOPED_TRACE(path);
            EXPECT_FALSE(source->Play(path, false));
            EXPECT_FALSE(source->Play(path, true));
            EXPECT_FALSE(source->IsPlaying());
            EXPECT_EQ(source->GetDuration(), 0.0f);
        }
        TerminateAudioDevice();
    }));
}

// Half a second of 440 Hz holds whole cycles: looped with lame's delay and
// padding cut away, the rendered sine runs on as if it never wrapped. Left
// in, each join would be some 40 ms of near silence.
TEST(Mp3Playback, LoopJoinsWithoutAGapOrAClick) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    Rendered r;
    const double frequency = 440.0;
    const double seconds = 0.5;
    WriteWav(r.input, Sine(frequency, seconds, RenderRate, 2, 0.5), 2, RenderRate);
    const std::string mp3 = r.dir.File("loop.mp3");
    ASSERT_EQ(RunProgram({"lame", "--quiet", "-b", "192", r.input, mp3}), 0);
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        ASSERT_TRUE(source->Play(mp3, true));
        EXPECT_FLOAT_EQ(source->GetDuration(), static_cast<float>(seconds));
        Hold(*source, 1.8);  // three loop points at least
        EXPECT_LE(source->GetElapsed(), source->GetDuration());
        EXPECT_TRUE(source->Stop());
        TerminateAudioDevice();
    }));
    const Pcm out = ReadWav(r.render);
    const long first = FirstAbove(out, 0.01);
    ASSERT_GE(first, 0);
    const double start = Seconds(first);
    const Window loops{start + 0.02, start + 1.6};
    EXPECT_LT(LongestGap(out, 0.001, loops), 0.002) << "a loop join left a gap";
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_LT(LargestStep(out, channel, loops), 1.5 * SineStep(frequency, 0.5))
            << "a click at a loop point, channel " << channel;
    }
    for (double join = seconds; join < 1.6; join += seconds) {
        const Window around{start + join - 0.05, start + join + 0.05};
        EXPECT_GT(ToneLevel(out, 0, frequency, around), 0.2) << "join at " << join << " s";
    }
}

}  // namespace
}  // namespace ostrel::test
