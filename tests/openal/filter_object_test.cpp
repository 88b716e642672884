/*
 * Checks that a FilterObject creates, configures and deletes an OpenAL filter, by reading its
 * state back from the driver through EfxReadBack. Generate gives a filter of the null type, and
 * Configure applies the settings that SettingsForFilterKind picks for a kind. SetType and
 * Configure report failure by returning false, and an empty object refuses both. Filters need a
 * current context with EFX loaded, which WithEfx sets up; the last test goes without EFX.
 */
#include "openal/filter_object.h"

#include <gtest/gtest.h>

#include <AL/efx.h>

#include <ostrel/filter_kind.h>

#include <type_traits>

#include "openal/al_capabilities.h"
#include "openal/efx_test_access.h"
#include "openal/filter_settings.h"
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

static_assert(!std::is_copy_constructible_v<FilterObject>, "one owner per filter name");
static_assert(std::is_nothrow_move_constructible_v<FilterObject>);
static_assert(std::is_nothrow_move_assignable_v<FilterObject>);
static_assert(std::is_nothrow_destructible_v<FilterObject>);

// What OpenAL holds on a configured filter: each kind's type and every gain
// the kind sets, read back from the driver rather than from the table.
TEST(FilterObject, ConfigureGivesEachKindItsTypeAndGains) {
    WithEfx([](const EfxReadBack& efx) {
        struct Gain {
            ALenum parameter;
            float expected;
        };
        // One input kind with the type and gains the driver should hold afterwards. Only the
        // listed gains are read, so a band-pass case lists three and the others two.
        struct Case {
            int kind;
            ALint type;
            std::vector<Gain> gains;
        };
        const Case cases[] = {
            {FilterLowpass,
             AL_FILTER_LOWPASS,
             {{AL_LOWPASS_GAIN, 1.0f}, {AL_LOWPASS_GAINHF, 0.5f}}},
            {FilterHighpass,
             AL_FILTER_HIGHPASS,
             {{AL_HIGHPASS_GAIN, 1.0f}, {AL_HIGHPASS_GAINLF, 0.5f}}},
            {FilterBandpass,
             AL_FILTER_BANDPASS,
             {{AL_BANDPASS_GAIN, 1.0f}, {AL_BANDPASS_GAINHF, 0.5f}, {AL_BANDPASS_GAINLF, 0.5f}}},
            // No kind: a low-pass filter left at OpenAL's gains, which pass everything.
            {7, AL_FILTER_LOWPASS, {{AL_LOWPASS_GAIN, 1.0f}, {AL_LOWPASS_GAINHF, 1.0f}}},
            {-1, AL_FILTER_LOWPASS, {{AL_LOWPASS_GAIN, 1.0f}, {AL_LOWPASS_GAINHF, 1.0f}}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind);
            // A new filter for each case keeps the gains of one kind from showing up in the next;
            // it is destroyed at the end of the pass.
            FilterObject filter = FilterObject::Generate();
            ASSERT_TRUE(filter);
            ASSERT_TRUE(filter.Configure(SettingsForFilterKind(c.kind)));
            // Zero is the null type, which no case expects, so a query that wrote nothing would
            // fail the comparison.
            ALint type = 0;
            efx.getFilteri(filter.Name(), AL_FILTER_TYPE, &type);
            EXPECT_EQ(type, c.type);
            for (const Gain& g : c.gains) {
                // No case expects a negative gain, so a query that leaves this untouched is
                // noticed.
                ALfloat held = -1.0f;
                efx.getFilterf(filter.Name(), g.parameter, &held);
                EXPECT_FLOAT_EQ(held, g.expected) << "parameter 0x" << std::hex << g.parameter;
            }
        }
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    });
}

TEST(FilterObject, ANewFilterIsOfTheNullTypeAndTheDestructorDeletesIt) {
    WithEfx([](const EfxReadBack& efx) {
        ALuint name = 0;
        {
            // The inner block ends the filter's life before isFilter is asked, and the name
            // outlives it in the outer variable.
            FilterObject filter = FilterObject::Generate();
            ASSERT_TRUE(filter);
            name = filter.Name();
            // AL_FILTER_NULL is 0, so starting from 0 would pass even if the query wrote nothing;
            // -1 rules that out.
            ALint type = -1;
            efx.getFilteri(name, AL_FILTER_TYPE, &type);
            EXPECT_EQ(type, AL_FILTER_NULL);
            EXPECT_TRUE(filter.SetType(AL_FILTER_NULL));
        }
        EXPECT_EQ(efx.isFilter(name), AL_FALSE) << "the destructor left it behind";
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    });
}

TEST(FilterObject, ARefusedTypeIsReportedAndReadAway) {
    WithEfx([](const EfxReadBack& efx) {
        FilterObject filter = FilterObject::Generate();
        ASSERT_TRUE(filter);
        // 0x7777 is not a filter type, so the driver records an error that SetType turns into
        // false.
        EXPECT_FALSE(filter.SetType(0x7777));
        // alGetError clears the error it returns, so no error here means SetType has already read
        // its own.
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        EXPECT_EQ(efx.isFilter(filter.Name()), AL_TRUE) << "a refused type keeps the name";
        // A default-constructed object has no filter to act on, so even a valid type and valid
        // settings are refused.
        FilterObject empty;
        EXPECT_FALSE(empty.SetType(AL_FILTER_LOWPASS));
        EXPECT_FALSE(empty.Configure(SettingsForFilterKind(FilterLowpass)));
    });
}

TEST(FilterObject, WithoutEfxNothingIsCreated) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        AlContext al;
        ASSERT_TRUE(al.Ready());
        ASSERT_FALSE(Capabilities().efxAvailable);
        FilterObject filter = FilterObject::Generate();
        EXPECT_FALSE(filter);
        EXPECT_FALSE(filter.Configure(SettingsForFilterKind(FilterLowpass)));
    }));
}

}  // namespace
}  // namespace ostrel
