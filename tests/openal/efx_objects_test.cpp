/*
 * Checks the free functions that create and delete EFX effects and filters by raw name. Creation
 * returns a bool and writes the name through an out pointer; nothing owns that name, so the tests
 * delete what they make. A false result does not have one meaning for the out location: a null
 * filter still yields a live name, while without EFX the location is left unwritten. Type, gains
 * and existence are read back through separately fetched driver functions.
 */
#include "openal/efx_objects.h"

#include <gtest/gtest.h>

#include <AL/efx.h>

#include "openal/al_capabilities.h"
#include "openal/efx_test_access.h"
#include "support/al_context.h"
#include "support/scenario.h"

namespace ostrel {
namespace {

using test::AlContext;
using test::EfxReadBack;
using test::Output;
using test::RunScenario;
using test::WithEfx;
using test::WithOutput;

TEST(EfxObjects, CreateEffectMakesAnEffectOfTheType) {
    WithEfx([](const EfxReadBack& efx) {
        for (ALint type : {AL_EFFECT_REVERB, AL_EFFECT_EAXREVERB, AL_EFFECT_ECHO,
                           AL_EFFECT_EQUALIZER}) {
            ALuint effect = 0;
            ASSERT_TRUE(CreateEffect(&effect, type)) << type;
            EXPECT_EQ(efx.isEffect(effect), AL_TRUE);
            ALint held = 0;
            efx.getEffecti(effect, AL_EFFECT_TYPE, &held);
            EXPECT_EQ(held, type);
            DeleteEffects(&effect, 1);
            EXPECT_EQ(efx.isEffect(effect), AL_FALSE) << "DeleteEffects left it behind";
        }
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    });
}

// OpenAL Soft gives out the lowest free effect name, so a refused creation
// that forgot to delete its effect would keep that name alive.
TEST(EfxObjects, ARefusedTypeLeavesNoEffectBehind) {
    WithEfx([](const EfxReadBack& efx) {
        ALuint probe = 0;
        efx.genEffects(1, &probe);
        efx.deleteEffects(1, &probe);
        ASSERT_NE(probe, 0u);

        // What the refused calls leave in this variable is not checked; the test looks at the
        // driver's view of the probe name instead.
        ALuint effect = 77;
        EXPECT_FALSE(CreateEffect(&effect, AL_EFFECT_VOCAL_MORPHER));
        EXPECT_EQ(efx.isEffect(probe), AL_FALSE);
        EXPECT_FALSE(CreateEffect(&effect, 0x7777));
        EXPECT_EQ(efx.isEffect(probe), AL_FALSE);

        ALuint next = 0;
        ASSERT_TRUE(CreateEffect(&next, AL_EFFECT_REVERB));
        // If probe is 1, an effect leaked by either refusal would still hold 1, and this creation
        // would get a different name.
        EXPECT_EQ(next, probe) << "the names of the refused effects were not given back";
        DeleteEffects(&next, 1);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    });
}

TEST(EfxObjects, MissingArgumentsAreRefusedQuietly) {
    WithEfx([](const EfxReadBack&) {
        EXPECT_FALSE(CreateEffect(nullptr, AL_EFFECT_REVERB));
        EXPECT_FALSE(CreateFilter(nullptr, AL_FILTER_LOWPASS, 1.0f, 0.5f));
        // The count of 1 claims an entry that the null array does not have, so the pointer has to
        // be checked as well as the count.
        DeleteEffects(nullptr, 1);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    });
}

TEST(EfxObjects, CreateFilterSetsTypeAndBothGains) {
    WithEfx([](const EfxReadBack& efx) {
        struct Case {
            ALint type;
            ALenum second;  // what parameter 2 is for this kind
            const char* name;
        };
        // A band-pass filter also has a high-frequency gain. CreateFilter takes only two gains, so
        // that third one is not read here.
        const Case cases[] = {
            {AL_FILTER_LOWPASS, AL_LOWPASS_GAINHF, "low-pass"},
            {AL_FILTER_HIGHPASS, AL_HIGHPASS_GAINLF, "high-pass"},
            {AL_FILTER_BANDPASS, AL_BANDPASS_GAINLF, "band-pass"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ALuint filter = 0;
            // The two gains differ from each other and from OpenAL's default of 1.0, so swapped
            // arguments or a gain that was never set would fail the comparisons below.
            ASSERT_TRUE(CreateFilter(&filter, c.type, 0.7f, 0.3f));
            ASSERT_EQ(efx.isFilter(filter), AL_TRUE);
            ALint type = 0;
            efx.getFilteri(filter, AL_FILTER_TYPE, &type);
            EXPECT_EQ(type, c.type);
            ALfloat gain = 0, second = 0;
            // Parameter 1 is the overall gain for all three filter types, so one literal serves
            // every case, while the second gain needs the constant for its type.
            efx.getFilterf(filter, 1, &gain);
            efx.getFilterf(filter, c.second, &second);
            EXPECT_FLOAT_EQ(gain, 0.7f);
            EXPECT_FLOAT_EQ(second, 0.3f);
            efx.deleteFilters(1, &filter);
        }
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    });
}

// What every source does at construction: OpenAL Soft refuses gains on a
// null filter, so the call reports false, and the name stays for later.
TEST(EfxObjects, ANullFilterKeepsItsNameThoughItsGainsAreRefused) {
    WithEfx([](const EfxReadBack& efx) {
        ALuint filter = 0;
        EXPECT_FALSE(CreateFilter(&filter, AL_FILTER_NULL, 1.0f, 0.5f));
        // False does not mean that there is nothing to delete: the filter exists, and the caller
        // has to release it.
        ASSERT_NE(filter, 0u);
        EXPECT_EQ(efx.isFilter(filter), AL_TRUE);
        EXPECT_EQ(alGetError(), AL_NO_ERROR) << "the refusal is read away";
        efx.deleteFilters(1, &filter);
    });
}

TEST(EfxObjects, WithoutEfxNothingIsCreated) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        AlContext al;
        ASSERT_TRUE(al.Ready());
        ASSERT_FALSE(Capabilities().efxAvailable);
        // Starting from a nonzero value makes any overwrite visible, even one that only clears the
        // location to 0.
        ALuint filter = 4242;
        EXPECT_FALSE(CreateFilter(&filter, AL_FILTER_LOWPASS, 1.0f, 0.5f));
        EXPECT_EQ(filter, 4242u) << "the out-location must stay untouched";
        ALuint effect = 4242;
        EXPECT_FALSE(CreateEffect(&effect, AL_EFFECT_REVERB));
        EXPECT_EQ(effect, 4242u);
        DeleteEffects(&effect, 1);
    }));
}

}  // namespace
}  // namespace ostrel
