// A device whose OpenAL offers no EFX: effects and filters are refused, and
// playback goes on as if they had never been asked for.
//
// OpenAL Soft always lists ALC_EXT_EFX, and no configuration option of
// 1.19.1 removes it, so this program answers for it: it defines
// alcIsExtensionPresent itself. The dynamic linker binds every library's
// reference to the definition it finds first, and the executable comes
// before libopenal, so the library's question reaches this function, the
// same interposition an LD_PRELOAD library gets, without starting the
// program again. Every other question, and this one when `hideEfx` is off,
// goes on to OpenAL Soft's own function. The same program with `hideEfx`
// off is the control: there the very same calls get effects and filters.

#include <gtest/gtest.h>

#include <AL/alc.h>
#include <dlfcn.h>
#include <strings.h>

#include <ostrel/ostrel.h>

#include <string>
#include <vector>

#include "e2e/playback_helpers.h"

namespace {

// Set in a scenario child only, before its device opens.
bool hideEfx = false;
// How often the library asked about ALC_EXT_EFX, to show the answer counted.
int efxQuestions = 0;

}  // namespace

extern "C" __attribute__((visibility("default"))) ALCboolean ALC_APIENTRY
alcIsExtensionPresent(ALCdevice* device, const ALCchar* name) {
    using Real = ALCboolean(ALC_APIENTRY*)(ALCdevice*, const ALCchar*);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "alcIsExtensionPresent"));
    if (name != nullptr && strcasecmp(name, "ALC_EXT_EFX") == 0) {
        ++efxQuestions;
        if (hideEfx) return ALC_FALSE;
    }
    return real != nullptr ? real(device, name) : ALC_FALSE;
}

namespace ostrel::test {
namespace {

struct Driver {
    const char* name;
    bool efx;
};

void PrintTo(const Driver& driver, std::ostream* out) { *out << driver.name; }

class WithoutEfx : public ::testing::TestWithParam<Driver> {};

// A tone of 500 Hz and 8 kHz together, 0.4 s, played once on a plain
// source and then on one that asked for a reverb and a low-pass, each left
// to ring for a while. Without EFX the second sounds exactly like the first.
TEST_P(WithoutEfx, EffectsAndFiltersAreRefusedAndPlaybackIsUnaffected) {
    const bool efx = GetParam().efx;
    Rendered r;
    std::vector<float> samples = Sine(500.0, 0.4, RenderRate, 1, 0.25);
    const std::vector<float> high = Sine(8000.0, 0.4, RenderRate, 1, 0.25);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] += high[i];
    WriteWav(r.input, samples, 1, RenderRate);

    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] {
        hideEfx = !efx;
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_GT(efxQuestions, 0) << "the library never asked about ALC_EXT_EFX";
        // OpenAL Soft 1.19.1 has every kind but the vocal morpher (7).
        for (unsigned kind = 0; kind <= 12; ++kind) {
            EXPECT_EQ(device->IsEffectSupported(kind), efx && kind != 7) << "effect " << kind;
        }
        SoundSource* plain = device->CreateSource();
        SoundSource* asking = device->CreateSource();
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(asking, nullptr);
        for (int kind : {1, 2, 3, 4, 8}) {
            EXPECT_EQ(asking->AttachEffect(kind), efx) << "effect " << kind;
            EXPECT_EQ(asking->HasEffect(), efx) << "effect " << kind;
        }
        asking->DetachEffect();
        EXPECT_FALSE(asking->HasEffect());
        EXPECT_EQ(asking->AttachEffect(0), efx);
        EXPECT_EQ(asking->HasEffect(), efx);
        EXPECT_EQ(asking->SetEffectParameter(ReverbDecayTime, 3.0f), efx);
        EXPECT_EQ(asking->LoadEffectPreset("cave"), efx);
        EXPECT_EQ(asking->SetDirectFilter(0), efx);
        // Without EFX every kind is refused; with it the first one stays
        // and later calls answer true.
        EXPECT_EQ(asking->SetDirectFilter(1), efx);
        EXPECT_EQ(asking->SetDirectFilter(2), efx);
        // Gains the filter is made with, so the render is the one before.
        EXPECT_EQ(asking->SetDirectFilterGains(1.0f, 0.5f, 0.0f), efx);
        EffectEnvironment* room = device->CreateEnvironment(EffectReverb);
        EXPECT_EQ(room != nullptr, efx);
        EXPECT_EQ(plain->SetEnvironment(room), efx);
        EXPECT_EQ(plain->SetEnvironment(nullptr), efx);

        for (SoundSource* source : {plain, asking}) {
            ASSERT_TRUE(source->Play(r.input, false));
            PlaysToItsEnd(*source, 0.4);
            Hold(*source, 0.4, false);
        }
        TerminateAudioDevice();
    }));

    const Pcm out = ReadWav(r.render);
    const long plainFirst = FirstAbove(out, 0.01);
    ASSERT_GE(plainFirst, 0) << "nothing was heard";
    const double plainStart = Seconds(plainFirst);
    const long askingFirst = FirstAboveFrom(out, 0.01, plainStart + 0.5);
    ASSERT_GE(askingFirst, 0) << "the second source was not heard";
    const double askingStart = Seconds(askingFirst);
    const auto level = [&](double frequency, double start) {
        return ToneLevel(out, 0, frequency, {start + 0.05, start + 0.35});
    };
    const double lowChange = Decibels(level(500.0, askingStart) / level(500.0, plainStart));
    const double highChange = Decibels(level(8000.0, askingStart) / level(8000.0, plainStart));
    const double plainTail = Rms(out, 0, {plainStart + 0.45, plainStart + 0.75});
    const double askingTail = Rms(out, 0, {askingStart + 0.45, askingStart + 0.75});
    EXPECT_GT(level(500.0, plainStart), 0.05) << "the plain source is too quiet to compare";
    EXPECT_LT(plainTail, 1e-4) << "the plain source rang on";
    if (efx) {
        EXPECT_LT(highChange, -3.0) << "the low-pass did not cut 8 kHz";
        EXPECT_GT(askingTail, 2e-3) << "no reverb tail";
    } else {
        EXPECT_NEAR(lowChange, 0.0, 0.1) << "500 Hz changed without EFX";
        EXPECT_NEAR(highChange, 0.0, 0.1) << "8 kHz was filtered without EFX";
        EXPECT_LT(askingTail, 1e-4) << "a tail without EFX";
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, WithoutEfx,
                         ::testing::Values(Driver{"EfxHidden", false},
                                           Driver{"EfxOfferedControl", true}),
                         [](const auto& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace ostrel::test
