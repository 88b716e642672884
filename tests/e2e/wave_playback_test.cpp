// Plays generated WAVE files through the library, as a host would, and
// measures what OpenAL Soft actually rendered.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include "support/scenario.h"
#include "support/signal_analysis.h"
#include "support/wav_file.h"

namespace ostrel::test {
namespace {

constexpr int Rate = 44100;

struct Rendered {
    TempDir dir;
    std::string input = dir.File("input.wav");
    std::string render = dir.File("render.wav");
};

// Plays `input` to its end (or for `seconds` when looping) and terminates.
void PlayThrough(const std::string& input, bool loop, double seconds,
                 const std::function<void(AudioDevice&, SoundSource&)>& setUp = {}) {
    AudioDevice* device = InitAudioDevice();
    ASSERT_NE(device, nullptr);
    SoundSource* source = device->CreateSource();
    ASSERT_NE(source, nullptr);
    if (setUp) setUp(*device, *source);
    ASSERT_TRUE(source->Play(input, loop));
    if (loop) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        EXPECT_FALSE(WaitFor([&] { return !source->IsPlaying(); },
                             std::chrono::duration_cast<std::chrono::milliseconds>(
                                 until - std::chrono::steady_clock::now())));
    } else {
        EXPECT_TRUE(WaitFor([&] { return !source->IsPlaying(); }, std::chrono::seconds(30)));
    }
    TerminateAudioDevice();
}

TEST(WavePlayback, RendersTheToneForItsLength) {
    Rendered r;
    WriteWav(r.input, Sine(440.0, 1.0, Rate, 1, 0.5), 1, Rate);
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] { PlayThrough(r.input, false, 0); }));

    const Pcm out = ReadWav(r.render);
    ASSERT_EQ(out.channels, 2);
    const long first = FirstAbove(out, 0.02);
    const long last = LastAbove(out, 0.02);
    ASSERT_GE(first, 0);
    const double heard = static_cast<double>(last - first) / Rate;
    EXPECT_NEAR(heard, 1.0, 0.01);
    const double start = static_cast<double>(first) / Rate;
    const Window middle{start + 0.1, start + 0.9};
    EXPECT_GT(ToneLevel(out, 0, 440.0, middle), 0.1);
    EXPECT_LT(LongestGap(out, 0.001, middle), 0.002) << "the tone has dropouts";
}

}  // namespace
}  // namespace ostrel::test
