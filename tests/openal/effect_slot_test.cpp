/*
 * Checks that an EffectSlot owns one OpenAL slot name: Take creates it, destruction deletes it,
 * and an empty object with name 0 stands for failure. LoadEfx has to follow a ready context and
 * precede Take, an order WithEfx also keeps for the first test. The last test leaves LoadEfx out
 * and expects the empty result.
 */
#include "openal/effect_slot.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "openal/al_capabilities.h"
#include "openal/efx_test_access.h"
#include "support/al_context.h"
#include "support/scenario.h"

namespace ostrel {
namespace {

using test::AlContext;
using test::Output;
using test::RunScenario;
using test::WithOutput;

static_assert(!std::is_copy_constructible_v<EffectSlot>, "one owner per slot name");
static_assert(!std::is_copy_assignable_v<EffectSlot>);
// A growing std::vector can keep its strong exception guarantee for a move-only type only when the
// move cannot throw.
static_assert(std::is_nothrow_move_constructible_v<EffectSlot>);
static_assert(std::is_nothrow_move_assignable_v<EffectSlot>);
static_assert(std::is_nothrow_destructible_v<EffectSlot>);

TEST(EffectSlot, HoldsALiveSlotUntilDestroyed) {
    test::WithEfx([](const test::EfxReadBack& efx) {
        auto first = std::make_unique<EffectSlot>(EffectSlot::Take());
        auto second = std::make_unique<EffectSlot>(EffectSlot::Take());
        // The name is copied out because the object is gone after reset, while the driver must
        // still be asked about it.
        const ALuint name = first->Name();
        ASSERT_NE(name, 0u);
        EXPECT_NE(second->Name(), name);
        EXPECT_EQ(efx.isAuxiliaryEffectSlot(name), AL_TRUE);
        first.reset();
        EXPECT_EQ(efx.isAuxiliaryEffectSlot(name), AL_FALSE);
        EXPECT_EQ(efx.isAuxiliaryEffectSlot(second->Name()), AL_TRUE);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    });
}

// The four sends limit what one source feeds, not how many slots a context
// has; OpenAL's own limit does, and past it Take answers with an empty slot
// rather than a name that routes nothing.
TEST(EffectSlot, TakeGivesSlotsUntilOpenAlHasNoneLeft) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        AlContext al;
        ASSERT_TRUE(al.Ready());
        ASSERT_TRUE(LoadEfx(al.Device()));
        std::vector<EffectSlot> slots;
        // The bound ends the loop even if Take never comes back empty; a run that reaches 200 then
        // fails the upper size check below.
        for (int i = 0; i < 200; ++i) {
            EffectSlot slot = EffectSlot::Take();
            if (!slot) break;
            slots.push_back(std::move(slot));
        }
        EXPECT_GE(slots.size(), 16u);
        EXPECT_LT(slots.size(), 200u) << "OpenAL Soft limits a context's slots";
        // The vector still owns every slot taken, so the limit that ended the loop still holds.
        EXPECT_FALSE(EffectSlot::Take());
        EXPECT_EQ(alGetError(), AL_NO_ERROR) << "the refusal is not the caller's error";
        // A slot given back can be taken again.
        slots.pop_back();
        EXPECT_TRUE(EffectSlot::Take());
    }));
}

TEST(EffectSlot, IsEmptyWithoutEfx) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        AlContext al;
        ASSERT_TRUE(al.Ready());
        // LoadEfx is not called in this scenario, so the flag is still false although a context is
        // current.
        ASSERT_FALSE(Capabilities().efxAvailable);
        EXPECT_EQ(EffectSlot::Take().Name(), 0u);
    }));
}

}  // namespace
}  // namespace ostrel
