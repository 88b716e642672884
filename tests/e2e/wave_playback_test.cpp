// Plays generated WAVE files through the library, as a host would, and
// measures what OpenAL Soft actually rendered.

#include <gtest/gtest.h>

#include <AL/al.h>

#include <ostrel/ostrel.h>

#include "e2e/playback_helpers.h"

namespace ostrel::test {
namespace {

// The lambda plays the file to its end and tests what the source itself reports; the checks after
// it measure the rendered file, which is read once the device has been terminated.
TEST(WavePlayback, RendersTheToneForItsLength) {
    Rendered r;
    WriteWav(r.input, Sine(440.0, 1.0, RenderRate, 1, 0.5), 1, RenderRate);
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);
        // Playing and stopped are not opposites: a source that has not been started yet answers
        // false to both.
        EXPECT_FALSE(source->IsPlaying());
        EXPECT_FALSE(source->IsStopped());
        ASSERT_TRUE(source->Play(r.input, false));
        EXPECT_TRUE(source->IsPlaying());
        EXPECT_FLOAT_EQ(source->GetDuration(), 1.0f);
        float lastElapsed = 0.0f;
        EXPECT_TRUE(WaitFor(
            [&] {
                const float elapsed = source->GetElapsed();
                // GetElapsed falls back to 0 once the decoder has gone, as checked below, so a
                // poll that lands after that must not count as a step backwards.
                if (elapsed > 0.0f) {
                    EXPECT_GE(elapsed, lastElapsed) << "the position went back";
                    EXPECT_LE(elapsed, 1.0f);
                    lastElapsed = elapsed;
                }
                return !source->IsPlaying();
            },
            std::chrono::seconds(5)));
        EXPECT_FLOAT_EQ(lastElapsed, 1.0f) << "the whole file was handed out";
        EXPECT_TRUE(source->IsStopped());
        // The playback is over: the decoder has gone.
        EXPECT_TRUE(WaitFor([&] { return source->GetDuration() == 0.0f; }));
        EXPECT_EQ(source->GetElapsed(), 0.0f);
        // The worker may still be on its last steps after the decoder went, and
        // then this Stop waits for it; after that, nothing is left to stop.
        source->Stop();
        EXPECT_FALSE(source->Stop()) << "nothing was left to stop";
        TerminateAudioDevice();
    }));

    const Pcm out = ReadWav(r.render);
    ASSERT_EQ(out.channels, 2);
    const long first = FirstAbove(out, 0.02);
    const long last = LastAbove(out, 0.02);
    ASSERT_GE(first, 0);
    const double heard = Seconds(last - first);
    EXPECT_NEAR(heard, 1.0, 0.01);
    const double start = Seconds(first);
    const Window middle{start + 0.1, start + 0.9};
    EXPECT_GT(ToneLevel(out, 0, 440.0, middle), 0.1);
    // A 440 Hz sine crosses zero every 1.14 ms, so it is briefly quiet even when intact; only a
    // quiet stretch of 2 ms or more counts as a dropout.
    EXPECT_LT(LongestGap(out, 0.001, middle), 0.002) << "the tone has dropouts";
    EXPECT_LT(Rms(out, 0, {start + 1.05, -1}), 1e-4) << "silence after the end";
}

// Every shape of WAVE file the library meets plays its tone, and only its
// tone: header bytes, metadata or a misplaced start would be heard as clicks.
struct FormatCase {
    const char* name;
    int channels;
    int bits;
    int rate;
    WavLayout layout;
    // One bit per channel, lowest bit first: ~0u puts the tone in every channel, 1u in the first
    // channel only.
    unsigned channelMask = ~0u;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in FormatCase's namespace;
// without it a failure would print the struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

WavLayout Layout(int fmtSize, bool listFirst = false, bool listBetween = false, int formatTag = 1,
                 std::int64_t declared = -1) {
    WavLayout layout;
    layout.fmtSize = fmtSize;
    layout.listChunkFirst = listFirst;
    layout.listChunkBetween = listBetween;
    layout.formatTag = formatTag;
    layout.declaredDataBytes = declared;
    return layout;
}

class WaveFormats : public ::testing::TestWithParam<FormatCase> {};

constexpr double FormatSeconds = 0.3;
constexpr double FormatTone = 440.0;  // 132 whole cycles in 0.3 s

// Writes one shape of file, plays it and measures the render. Whether the driver takes float data
// is found out inside the scenario, so that outcome travels out through a numbers file: 1.0 for
// played, 0.0 for refused.
TEST_P(WaveFormats, PlaysTheToneCleanly) {
    const FormatCase& c = GetParam();
    Rendered r;
    WriteWav(r.input, Sine(FormatTone, FormatSeconds, c.rate, c.channels, 0.5, c.channelMask),
             c.channels, c.rate, c.bits, c.layout);
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        // Asked only after InitAudioDevice, because an extension query needs a current context.
        const bool floats = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
        const bool started = source->Play(r.input, false);
        // Format tag 3 is floating point. The 64-bit case comes here too, and is likewise expected
        // to be refused without the 32-bit extension.
        if (c.layout.formatTag == 3 && !floats) {
            EXPECT_FALSE(started) << "float data without AL_EXT_FLOAT32";
            WriteNumbers(r.numbers, {0.0});
            TerminateAudioDevice();
            return;
        }
        ASSERT_TRUE(started);
        // For example, 0.3 s of mono 24-bit sound at 48000 Hz is 14400 frames of 3 bytes, 43200
        // bytes; counted as 2-byte frames it would come out as 0.45 s.
        EXPECT_NEAR(source->GetDuration(), FormatSeconds, 1e-4)
            << "duration from the real frame size";
        PlaysToItsEnd(*source, FormatSeconds);
        WriteNumbers(r.numbers, {1.0});
        TerminateAudioDevice();
    }));
    const std::vector<double> result = ReadNumbers(r.numbers);
    ASSERT_EQ(result.size(), 1u);
    if (result[0] == 0.0) GTEST_SKIP() << "the driver has no AL_EXT_FLOAT32";

    const Pcm out = ReadWav(r.render);
    const long first = FirstAbove(out, 0.01);
    ASSERT_GE(first, 0) << "nothing was heard";
    const long last = LastAbove(out, 0.01);
    EXPECT_NEAR(Seconds(last - first), FormatSeconds, 0.02);
    const double start = Seconds(first);
    const Window middle{start + 0.05, start + FormatSeconds - 0.05};
    // An amplitude: a pure sine's RMS times the square root of 2 equals it, so the ratio tested
    // below is near 1 only when little else sounds.
    const double left = ToneLevel(out, 0, FormatTone, middle);
    EXPECT_GT(left, 0.1);
    // Pure: the tone carries nearly all the energy.
    EXPECT_GT(left / (Rms(out, 0, middle) * std::sqrt(2.0)), 0.95);
    // Rounding to 8 bits can move two neighbouring samples apart by one extra level, about 0.0078
    // on a scale from -1 to 1, so the limit is raised by that much.
    const double quantisation = c.bits == 8 ? 2.0 / 255.0 : 0.0;
    // The window reaches 10 ms beyond the tone on both sides, since stray header or trailing bytes
    // would sound right at its edges.
    EXPECT_LT(LargestStep(out, 0, {start - 0.01, start + FormatSeconds + 0.01}),
              1.5 * SineStep(FormatTone, 0.5) + quantisation)
        << "a click: something that is not sample data was played";
    if (c.channelMask == 1u) {
        EXPECT_LT(ToneLevel(out, 1, FormatTone, middle), 0.5 * left)
            << "the front-left channel leans left";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, WaveFormats,
    ::testing::Values(FormatCase{"Mono16", 1, 16, RenderRate, Layout(16)},
                      FormatCase{"ListBeforeFmt", 1, 16, RenderRate, Layout(16, true)},
                      FormatCase{"ListAfterFmt", 2, 16, RenderRate, Layout(16, false, true)},
                      FormatCase{"RecorderForm46Bytes", 1, 16, 22050, Layout(18)},
                      FormatCase{"Extensible40", 2, 16, RenderRate, Layout(40)},
                      FormatCase{"EightBit", 1, 8, 22050, Layout(16)},
                      FormatCase{"FiveOneSixteenBit", 6, 16, 48000, Layout(40), 1u},
                      FormatCase{"DataSizeBeyondTheFile", 1, 16, RenderRate,
                                 Layout(16, false, false, 1, 1 << 28)},
                      FormatCase{"Float32", 2, 32, RenderRate, Layout(18, false, false, 3)},
                      FormatCase{"Float32Extensible", 1, 32, RenderRate,
                                 Layout(40, true, false, 3)},
                      FormatCase{"TwentyFourBit", 2, 24, RenderRate, Layout(16)},
                      FormatCase{"TwentyFourBitExtensible", 1, 24, 48000, Layout(40)},
                      FormatCase{"ThirtyTwoBitInteger", 2, 32, RenderRate, Layout(16)},
                      FormatCase{"Float64", 1, 64, RenderRate, Layout(18, false, false, 3)}),
    [](const ::testing::TestParamInfo<FormatCase>& param) {
        // Test names must be unique and made of letters, digits and underscores, which binds the
        // name field of each new case.
        return std::string(param.param.name);
    });

}  // namespace
}  // namespace ostrel::test
