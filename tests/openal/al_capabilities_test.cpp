/*
 * Checks the record of driver abilities that Capabilities() returns: empty at first, then filled
 * by ProbeContext, LoadEfx and LoadXram. Each probing test makes its own context inside
 * RunScenario, because the record and the fetch count belong to the whole process and keep what
 * earlier calls left. One test steers LoadEfx through a replaceable lookup function and counts its
 * fetches; others compare what it stored with what OpenAL Soft is known to accept. The index table
 * at the end needs no context and runs directly.
 */
#include "openal/al_capabilities.h"

#include <gtest/gtest.h>

#include <AL/alc.h>

#include <string>

#include "support/al_context.h"
#include "support/scenario.h"

namespace ostrel {
namespace {

using test::Output;
using test::RunScenario;
using test::WithOutput;

using CurrentContext = test::AlContext;

// The test below hides these one at a time. It relies on alGetAuxiliaryEffectSlotfv being last,
// since after the loop it expects that pointer, and not its neighbour, to be null.
constexpr const char* EfxNames[] = {
    "alGenEffects",
    "alDeleteEffects",
    "alIsEffect",
    "alEffecti",
    "alEffectiv",
    "alEffectf",
    "alEffectfv",
    "alGetEffecti",
    "alGetEffectiv",
    "alGetEffectf",
    "alGetEffectfv",
    "alGenFilters",
    "alDeleteFilters",
    "alIsFilter",
    "alFilteri",
    "alFilteriv",
    "alFilterf",
    "alFilterfv",
    "alGetFilteri",
    "alGetFilteriv",
    "alGetFilterf",
    "alGetFilterfv",
    "alGenAuxiliaryEffectSlots",
    "alDeleteAuxiliaryEffectSlots",
    "alIsAuxiliaryEffectSlot",
    "alAuxiliaryEffectSloti",
    "alAuxiliaryEffectSlotiv",
    "alAuxiliaryEffectSlotf",
    "alAuxiliaryEffectSlotfv",
    "alGetAuxiliaryEffectSloti",
    "alGetAuxiliaryEffectSlotiv",
    "alGetAuxiliaryEffectSlotf",
    "alGetAuxiliaryEffectSlotfv",
};
// Ties the list to the 33 fetches the tests count, so that adding or dropping a name here stops
// the build.
static_assert(sizeof EfxNames / sizeof EfxNames[0] == 33);

// Reads each effect flag both from the record and through IsEffectIndexSupported, so the two
// cannot drift apart unnoticed.
void ExpectNoEffectOrFilterFlags() {
    const AlCapabilities& caps = Capabilities();
    for (unsigned i = 0; i < EffectIndexCount; ++i) {
        EXPECT_FALSE(caps.effectSupported[i]) << "effect " << i;
        EXPECT_FALSE(IsEffectIndexSupported(i)) << "effect " << i;
    }
    for (bool supported : caps.filterSupported) EXPECT_FALSE(supported);
}

TEST(AlCapabilities, BeforeAnyProbeEverythingIsFalse) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        const AlCapabilities& caps = Capabilities();
        EXPECT_FALSE(caps.auxSendCountKnown);
        EXPECT_FALSE(caps.efxAvailable);
        EXPECT_FALSE(caps.xramAvailable);
        EXPECT_EQ(caps.efx.genEffects, nullptr);
        EXPECT_EQ(EfxFetchCount(), 0);
        ExpectNoEffectOrFilterFlags();
        EXPECT_FALSE(IsEffectIndexSupported(13));
    }));
}

TEST(AlCapabilities, ContextProbeNeedsAContextWithADevice) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        EXPECT_FALSE(ProbeContext(nullptr));
        EXPECT_FALSE(Capabilities().auxSendCountKnown);
        CurrentContext al;
        ASSERT_TRUE(al.Ready());
        EXPECT_TRUE(ProbeContext(al.Context()));
        EXPECT_TRUE(Capabilities().auxSendCountKnown);
        // Nothing clears it again.
        EXPECT_FALSE(ProbeContext(nullptr));
        EXPECT_TRUE(Capabilities().auxSendCountKnown);
    }));
}

// The seam's lookup: OpenAL's own, except for one name it pretends is absent.
const char* missingName = nullptr;
// LoadEfx is given a plain function here, so the name to hide is passed in through the variable
// above; null hides nothing.
void* LookupAllBut(const char* name) {
    // The text is compared, not the pointer, and in full: hiding alEffecti leaves alEffectiv
    // visible.
    if (missingName != nullptr && std::string(name) == missingName) return nullptr;
    return alGetProcAddress(name);
}

TEST(AlCapabilities, AnyMissingEntryPointLeavesEfxUnavailable) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        CurrentContext al;
        ASSERT_TRUE(al.Ready());
        ASSERT_EQ(alcIsExtensionPresent(al.Device(), "ALC_EXT_EFX"), ALC_TRUE);
        int fetched = 0;
        for (const char* name : EfxNames) {
            SCOPED_TRACE(name);
            missingName = name;
            EXPECT_FALSE(LoadEfx(al.Device(), &LookupAllBut));
            // A failed load is not remembered, so each round fetches the whole set again: 33 after
            // the first name, 66 after the second, 1089 after the last.
            fetched += 33;
            EXPECT_EQ(EfxFetchCount(), fetched) << "all 33 are fetched before any is tested";
            EXPECT_FALSE(Capabilities().efxAvailable);
            ExpectNoEffectOrFilterFlags();
        }
        // The pointers that were found stay stored; only the last missing
        // one is null.
        const EfxEntryPoints& e = Capabilities().efx;
        EXPECT_EQ(e.getAuxiliaryEffectSlotfv, nullptr);
        EXPECT_NE(e.genEffects, nullptr);
        EXPECT_NE(e.getAuxiliaryEffectSlotf, nullptr);

        // With every entry point present the same device gives EFX.
        missingName = nullptr;
        EXPECT_TRUE(LoadEfx(al.Device(), &LookupAllBut));
        EXPECT_TRUE(Capabilities().efxAvailable);
        EXPECT_NE(Capabilities().efx.getAuxiliaryEffectSlotfv, nullptr);
    }));
}

// OpenAL Soft 1.19.1 accepts every effect type but the vocal morpher, and
// all three filter types.
TEST(AlCapabilities, EffectProbeRecordsWhatTheDriverAccepts) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        CurrentContext al;
        ASSERT_TRUE(al.Ready());
        ASSERT_TRUE(LoadEfx(al.Device()));
        const AlCapabilities& caps = Capabilities();
        for (unsigned i = 0; i < EffectIndexCount; ++i) {
            // The vocal morpher is the one kind expected to be refused, so both readings must be
            // false there and true at the other twelve indexes.
            EXPECT_EQ(IsEffectIndexSupported(i), i != EffectVocalMorpher) << "effect " << i;
            EXPECT_EQ(caps.effectSupported[i], i != EffectVocalMorpher) << "effect " << i;
        }
        // Valid indexes run from 0 to 12: 13 is the first beyond the end and ~0u the largest
        // possible, and both must answer false.
        EXPECT_FALSE(IsEffectIndexSupported(13));
        EXPECT_FALSE(IsEffectIndexSupported(~0u));
        for (bool supported : caps.filterSupported) EXPECT_TRUE(supported);
        // Trying an effect type the driver refuses raises an OpenAL error, and a leftover one
        // would be blamed on whatever call next precedes alGetError.
        EXPECT_EQ(alGetError(), AL_NO_ERROR) << "the probe leaves no error behind";
    }));
}

TEST(AlCapabilities, EfxIsFetchedOnlyOncePerProcess) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        {
            CurrentContext al;
            ASSERT_TRUE(al.Ready());
            ASSERT_TRUE(LoadEfx(al.Device()));
            EXPECT_EQ(EfxFetchCount(), 33);
        }
        // A new device and context later in the process: the record stands.
        CurrentContext again;
        ASSERT_TRUE(again.Ready());
        EXPECT_TRUE(LoadEfx(again.Device()));
        // Still 33, not 66: after a success LoadEfx answers from the record, even for a different
        // device.
        EXPECT_EQ(EfxFetchCount(), 33);
        EXPECT_TRUE(Capabilities().efxAvailable);
        EXPECT_FALSE(IsEffectIndexSupported(EffectVocalMorpher));
        EXPECT_TRUE(IsEffectIndexSupported(EffectReverb));
    }));
}

TEST(AlCapabilities, NoXramOnOpenAlSoft) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        CurrentContext al;
        ASSERT_TRUE(al.Ready());
        ASSERT_EQ(alIsExtensionPresent("EAX-RAM"), AL_FALSE);
        EXPECT_FALSE(LoadXram());
        EXPECT_FALSE(Capabilities().xramAvailable);
        EXPECT_EQ(Capabilities().xram.setBufferMode, nullptr);
    }));
}

TEST(AlCapabilities, EffectIndexTable) {
    // Position is the library's effect index, so the order matters; it differs from the order of
    // OpenAL's own type numbers.
    const ALint expected[] = {
        AL_EFFECT_REVERB,
        AL_EFFECT_EAXREVERB,
        AL_EFFECT_CHORUS,
        AL_EFFECT_DISTORTION,
        AL_EFFECT_ECHO,
        AL_EFFECT_FLANGER,
        AL_EFFECT_FREQUENCY_SHIFTER,
        AL_EFFECT_VOCAL_MORPHER,
        AL_EFFECT_PITCH_SHIFTER,
        AL_EFFECT_RING_MODULATOR,
        AL_EFFECT_AUTOWAH,
        AL_EFFECT_COMPRESSOR,
        AL_EFFECT_EQUALIZER,
    };
    for (unsigned i = 0; i < EffectIndexCount; ++i) {
        EXPECT_EQ(EffectTypeForIndex(i), expected[i]) << "index " << i;
    }
    EXPECT_EQ(EffectTypeForIndex(0), 1);
    EXPECT_EQ(EffectTypeForIndex(1), 0x8000) << "index 1 is EAX reverb, not OpenAL's type 1";
    EXPECT_EQ(EffectTypeForIndex(13), AL_EFFECT_NULL);
    EXPECT_EQ(EffectTypeForIndex(1000), AL_EFFECT_NULL);
}

}  // namespace
}  // namespace ostrel
