/*
 * Checks the owning wrapper for one OpenAL effect name: creation with a type, deletion on
 * destruction, handover by move, and refused types. The tests that need EFX run through WithEfx,
 * which sets up a context, loads the EFX record and passes in separately fetched functions, so the
 * wrapper is compared with what the driver itself reports. The last test makes a context but loads
 * no EFX, and expects an empty object. The closing alGetError checks work because OpenAL keeps an
 * error until it is read, so one left unread by an earlier step shows up there.
 */
#include "openal/effect_object.h"

#include <gtest/gtest.h>

#include <AL/efx.h>

#include <type_traits>
#include <utility>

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

static_assert(!std::is_copy_constructible_v<EffectObject>, "one owner per effect name");
static_assert(std::is_nothrow_move_constructible_v<EffectObject>);
static_assert(std::is_nothrow_move_assignable_v<EffectObject>);
static_assert(std::is_nothrow_destructible_v<EffectObject>);

TEST(EffectObject, CreateMakesAnEffectOfTheTypeAndTheDestructorDeletesIt) {
    WithEfx([](const EfxReadBack& efx) {
        for (ALint type :
             {AL_EFFECT_REVERB, AL_EFFECT_EAXREVERB, AL_EFFECT_ECHO, AL_EFFECT_EQUALIZER}) {
            // Declared outside the inner block so that the name can still be queried once its
            // owner is gone.
            ALuint name = 0;
            {
                EffectObject effect = EffectObject::Create(type);
                ASSERT_TRUE(effect) << type;
                name = effect.Name();
                EXPECT_EQ(efx.isEffect(name), AL_TRUE);
                ALint held = 0;
                efx.getEffecti(name, AL_EFFECT_TYPE, &held);
                EXPECT_EQ(held, type);
            }
            EXPECT_EQ(efx.isEffect(name), AL_FALSE) << "the destructor left it behind";
        }
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    });
}

TEST(EffectObject, MovingHandsTheNameOverAndAssignmentDeletesTheOldOne) {
    WithEfx([](const EfxReadBack& efx) {
        EffectObject first = EffectObject::Create(AL_EFFECT_REVERB);
        ASSERT_TRUE(first);
        const ALuint firstName = first.Name();
        EffectObject moved(std::move(first));
        EXPECT_FALSE(
            first);  // NOLINT(bugprone-use-after-move): the state after a move is the point
        EXPECT_EQ(moved.Name(), firstName);
        EXPECT_EQ(efx.isEffect(firstName), AL_TRUE);

        // The echo effect is created while the reverb effect still exists, so the two names differ
        // and isEffect(firstName) can tell whether the assignment deleted the old one.
        moved = EffectObject::Create(AL_EFFECT_ECHO);
        ASSERT_TRUE(moved);
        EXPECT_EQ(efx.isEffect(firstName), AL_FALSE) << "the replaced effect leaked";
        moved.Reset();
        EXPECT_FALSE(moved);
        moved.Reset();  // a second Reset has nothing to delete
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    });
}

// OpenAL Soft gives out the lowest free effect name, so a refused creation
// that forgot to delete its effect would keep that name alive.
TEST(EffectObject, ARefusedTypeLeavesNoEffectBehind) {
    WithEfx([](const EfxReadBack& efx) {
        // Creating and deleting one effect reveals the name that comes next. If probe is 1, a
        // refused Create that leaked would keep 1 in use, and the later reverb effect would get
        // another name.
        ALuint probe = 0;
        efx.genEffects(1, &probe);
        efx.deleteEffects(1, &probe);
        ASSERT_NE(probe, 0u);

        EXPECT_FALSE(EffectObject::Create(AL_EFFECT_VOCAL_MORPHER));
        EXPECT_EQ(efx.isEffect(probe), AL_FALSE);
        EXPECT_FALSE(EffectObject::Create(0x7777));
        EXPECT_EQ(efx.isEffect(probe), AL_FALSE);

        EffectObject next = EffectObject::Create(AL_EFFECT_REVERB);
        ASSERT_TRUE(next);
        EXPECT_EQ(next.Name(), probe) << "the names of the refused effects were not given back";
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    });
}

TEST(EffectObject, WithoutEfxNothingIsCreated) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        AlContext al;
        ASSERT_TRUE(al.Ready());
        // Unlike WithEfx, this body makes no LoadEfx call: a context is current, yet the
        // capabilities report no EFX.
        ASSERT_FALSE(Capabilities().efxAvailable);
        EffectObject effect = EffectObject::Create(AL_EFFECT_REVERB);
        EXPECT_FALSE(effect);
        effect.Reset();
    }));
}

}  // namespace
}  // namespace ostrel
