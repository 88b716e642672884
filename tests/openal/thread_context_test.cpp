/*
 * Checks on the null output which context alcGetCurrentContext reports while a ThreadContext lives
 * and after it is destroyed. The first scenario uses a worker thread, with two promises that fix
 * the order: the worker holds its context, the main thread clears the process's, and only then
 * does the worker look. The second builds the object with no context current.
 */
#include "openal/thread_context.h"

#include <gtest/gtest.h>

#include <AL/alc.h>

#include <future>
#include <thread>

#include "support/al_context.h"
#include "support/scenario.h"

namespace ostrel {
namespace {

// The thread's own context outlasts the process's: it stays while the
// process has none, and goes with the object.
TEST(ThreadContext, AThreadKeepsTheContextAsItsOwnUntilTheObjectGoes) {
    ASSERT_TRUE(test::RunScenario(test::WithOutput(test::Output::NullDevice), [] {
        test::AlContext al;
        ASSERT_TRUE(al.Ready());
        std::promise<void> held;
        std::promise<void> processCleared;
        std::shared_future<void> cleared = processCleared.get_future().share();
        ALCcontext* whileHeld = nullptr;
        // Starts as a real context, so the null expected at the end can only come from the
        // worker's own look after its inner block closed.
        ALCcontext* afterwards = al.Context();
        bool wasHeld = false;
        std::thread worker([&] {
            {
                const ThreadContext context;
                wasHeld = context.Held();
                held.set_value();
                cleared.wait();
                whileHeld = alcGetCurrentContext();
            }
            afterwards = alcGetCurrentContext();
        });
        held.get_future().wait();
        alcMakeContextCurrent(nullptr);
        processCleared.set_value();
        // The worker writes these plain variables without a lock; the join makes them readable
        // here.
        worker.join();
        EXPECT_TRUE(wasHeld) << "OpenAL Soft offers ALC_EXT_thread_local_context";
        EXPECT_EQ(whileHeld, al.Context());
        EXPECT_EQ(afterwards, nullptr) << "the thread kept the context after the object went";
    }));
}

TEST(ThreadContext, WithoutACurrentContextHoldsNothing) {
    ASSERT_TRUE(test::RunScenario(test::WithOutput(test::Output::NullDevice), [] {
        const ThreadContext context;
        EXPECT_FALSE(context.Held());
        EXPECT_EQ(alcGetCurrentContext(), nullptr);
    }));
}

}  // namespace
}  // namespace ostrel
