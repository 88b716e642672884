// Where the listener stands, where it looks and how loud it hears, measured
// in what OpenAL Soft rendered: a tone source one unit to the right of the
// origin, heard through a listener placed or turned by the host.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <functional>

#include "support/scenario.h"
#include "support/signal_analysis.h"
#include "support/wav_file.h"

namespace ostrel::test {
namespace {

constexpr int Rate = 44100;
constexpr double Tone = 440.0;

struct Levels {
    double left = 0.0;
    double right = 0.0;
};

Levels RenderWithListener(const std::function<void(AudioListener&)>& arrange) {
    TempDir dir;
    const std::string input = dir.File("tone.wav");
    const std::string render = dir.File("render.wav");
    WriteWav(input, Sine(Tone, 0.4, Rate, 1, 0.5), 1, Rate);
    const bool ran = RunScenario(RenderTo(render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        AudioListener* listener = device->GetListener(0.0f, 0.0f, 0.0f);
        ASSERT_NE(listener, nullptr);
        arrange(*listener);
        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);
        source->SetPosition(1.0f, 0.0f, 0.0f);
        ASSERT_TRUE(source->Play(input, false));
        EXPECT_TRUE(WaitFor([&] { return !source->IsPlaying(); }, std::chrono::seconds(10)));
        TerminateAudioDevice();
    });
    EXPECT_TRUE(ran);
    const Pcm out = ReadWav(render);
    EXPECT_EQ(out.channels, 2);
    if (out.channels != 2) return {};
    // Only where the tone sounds: how much silence comes before and after it
    // depends on how fast the host got through start-up and shut-down.
    const long first = FirstAbove(out, 0.001);
    const long last = LastAbove(out, 0.001);
    if (first < 0) return {};
    const Window sounding{static_cast<double>(first) / Rate + 0.01,
                          static_cast<double>(last) / Rate - 0.01};
    return {ToneLevel(out, 0, Tone, sounding), ToneLevel(out, 1, Tone, sounding)};
}

TEST(ListenerRender, ASourceToTheRightOfTheListenerIsHeardOnTheRight) {
    const Levels heard = RenderWithListener([](AudioListener&) {});
    EXPECT_GT(heard.right, 0.05);
    EXPECT_LT(heard.left, heard.right * 0.1);
}

TEST(ListenerRender, MovingTheListenerPastTheSourcePutsItOnTheLeft) {
    const Levels heard =
        RenderWithListener([](AudioListener& listener) { listener.SetPosition(2.0f, 0.0f, 0.0f); });
    EXPECT_GT(heard.left, 0.05);
    EXPECT_LT(heard.right, heard.left * 0.1);
}

// Facing +z with up +y, the listener's right hand points to -x.
TEST(ListenerRender, TurningTheListenerAroundSwapsTheSides) {
    const Levels heard = RenderWithListener([](AudioListener& listener) {
        listener.SetDirection(0.0f, 0.0f, 1.0f);
    });
    EXPECT_GT(heard.left, 0.05);
    EXPECT_LT(heard.right, heard.left * 0.1);
}

TEST(ListenerRender, ListenerGainScalesEverything) {
    const Levels full = RenderWithListener([](AudioListener&) {});
    const Levels half = RenderWithListener([](AudioListener& listener) { listener.SetGain(0.5f); });
    ASSERT_GT(full.right, 0.05);
    EXPECT_NEAR(Decibels(half.right / full.right), -6.02, 0.5);
    const Levels silent =
        RenderWithListener([](AudioListener& listener) { listener.SetGain(0.0f); });
    EXPECT_LT(silent.right, 0.001);
    EXPECT_LT(silent.left, 0.001);
}

}  // namespace
}  // namespace ostrel::test
