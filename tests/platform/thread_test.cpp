#include "platform/thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <memory>

#include "platform/sleep.h"
#include "support/scenario.h"

namespace ostrel::platform {
namespace {

using test::WaitFor;

// A thread body that runs until released, so a test decides when it ends.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    void* seenArgument = nullptr;
    ThreadId seenId;

    static void Run(void* raw) {
        auto* gate = static_cast<Gate*>(raw);
        gate->seenArgument = raw;
        gate->seenId = CurrentThreadId();
        gate->entered.store(true, std::memory_order_release);
        while (!gate->open.load(std::memory_order_acquire)) SleepMilliseconds(1);
        gate->finished.store(true, std::memory_order_release);
    }
};

TEST(Thread, RunsTheEntryWithItsArgumentOnAnotherThread) {
    Gate gate;
    gate.open = true;
    std::shared_ptr<Thread> thread = Thread::Start(&Gate::Run, &gate);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->Wait(-1), WaitResult::Ended);
    EXPECT_TRUE(gate.finished.load());
    EXPECT_EQ(gate.seenArgument, &gate);
    EXPECT_EQ(gate.seenId, thread->Id());
    EXPECT_NE(gate.seenId, CurrentThreadId());
    EXPECT_EQ(CurrentThreadId(), CurrentThreadId());
    EXPECT_EQ(ThreadId(), ThreadId());
    EXPECT_NE(ThreadId(), CurrentThreadId());
}

TEST(Thread, WaitLooksWaitsForATimeOrWaitsForever) {
    Gate gate;
    std::shared_ptr<Thread> thread = Thread::Start(&Gate::Run, &gate);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->Wait(0), WaitResult::TimedOut);
    EXPECT_EQ(thread->Wait(20), WaitResult::TimedOut);
    EXPECT_FALSE(gate.finished.load());
    gate.open.store(true, std::memory_order_release);
    EXPECT_EQ(thread->Wait(-1), WaitResult::Ended);
    EXPECT_TRUE(gate.finished.load(std::memory_order_acquire));
    EXPECT_EQ(thread->Wait(0), WaitResult::Ended);
    EXPECT_EQ(thread->Wait(50), WaitResult::Ended);
}

TEST(Thread, InjectedRefusalsFailTheNextStartsOnly) {
    RefuseNextThreadStarts(2);
    Gate gate;
    gate.open = true;
    EXPECT_EQ(Thread::Start(&Gate::Run, &gate), nullptr);
    EXPECT_EQ(Thread::Start(&Gate::Run, &gate), nullptr);
    EXPECT_FALSE(gate.entered.load());
    std::shared_ptr<Thread> thread = Thread::Start(&Gate::Run, &gate);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->Wait(-1), WaitResult::Ended);
}

// A real refusal from the system, not the test seam: a default stack larger
// than the address space cannot be mapped, so pthread_create fails. Run in a
// child so the changed default cannot reach other tests.
TEST(Thread, ASystemRefusalGivesNullWithoutTouchingTheMissingThread) {
    ASSERT_TRUE(test::RunScenario(test::WithOutput(test::Output::Inherit), [] {
        pthread_attr_t huge;
        ASSERT_EQ(pthread_attr_init(&huge), 0);
        ASSERT_EQ(pthread_attr_setstacksize(&huge, std::size_t{1} << 50), 0);
        ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
        pthread_attr_destroy(&huge);
        Gate gate;
        gate.open = true;
        EXPECT_EQ(Thread::Start(&Gate::Run, &gate), nullptr);
        EXPECT_FALSE(gate.entered.load());
    }));
}

// Whoever listed the thread may let go of it while another party still waits.
struct Handover {
    std::shared_ptr<Thread> listed;
    std::atomic<bool> ready{false};
    std::atomic<bool> dropped{false};

    static void DropListing(void* raw) {
        auto* self = static_cast<Handover*>(raw);
        while (!self->ready.load(std::memory_order_acquire)) SleepMilliseconds(1);
        self->listed.reset();
        self->dropped.store(true, std::memory_order_release);
    }
};

TEST(Thread, StaysWaitableAfterTheThreadDroppedItsListing) {
    Handover handover;
    handover.listed = Thread::Start(&Handover::DropListing, &handover);
    ASSERT_NE(handover.listed, nullptr);
    std::shared_ptr<Thread> waiter = handover.listed;
    handover.ready.store(true, std::memory_order_release);
    EXPECT_EQ(waiter->Wait(-1), WaitResult::Ended);
    EXPECT_TRUE(handover.dropped.load(std::memory_order_acquire));
    // The last reference goes here, on this thread: it joins the thread.
    waiter.reset();
}

TEST(Thread, ADroppedLastReferenceLetsTheThreadReleaseItself) {
    Handover handover;
    handover.listed = Thread::Start(&Handover::DropListing, &handover);
    ASSERT_NE(handover.listed, nullptr);
    handover.ready.store(true, std::memory_order_release);
    // The thread now drops the only reference from inside itself; it cannot
    // join itself, so it must detach instead of failing or hanging.
    EXPECT_TRUE(WaitFor([&] { return handover.dropped.load(std::memory_order_acquire); }));
}

struct Endless {
    std::atomic<int> passes{0};
    std::atomic<bool> unwound{false};
    std::atomic<bool> returned{false};

    struct MarkUnwound {
        Endless& owner;
        ~MarkUnwound() { owner.unwound.store(true, std::memory_order_release); }
    };

    static void Run(void* raw) {
        auto* self = static_cast<Endless*>(raw);
        MarkUnwound mark{*self};
        for (;;) {
            self->passes.fetch_add(1, std::memory_order_relaxed);
            SleepMilliseconds(1);
            if (self->passes.load(std::memory_order_relaxed) < 0) break;
        }
        self->returned.store(true, std::memory_order_release);
    }
};

TEST(Thread, ForceEndStopsALoopAtItsNextSleep) {
    Endless endless;
    std::shared_ptr<Thread> thread = Thread::Start(&Endless::Run, &endless);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(WaitFor([&] { return endless.passes.load() > 2; }));
    EXPECT_TRUE(thread->ForceEnd());
    // The thread is joined: its loop never returned, but its stack was
    // unwound, and anyone waiting sees it ended.
    EXPECT_FALSE(endless.returned.load());
    EXPECT_TRUE(endless.unwound.load());
    EXPECT_EQ(thread->Wait(0), WaitResult::Ended);
    EXPECT_TRUE(thread->ForceEnd()) << "a second forced end finds nothing left to do";
}

TEST(Thread, ForceEndOfAThreadThatAlreadyEndedSucceeds) {
    Gate gate;
    gate.open = true;
    std::shared_ptr<Thread> thread = Thread::Start(&Gate::Run, &gate);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(thread->Wait(-1), WaitResult::Ended);
    EXPECT_TRUE(thread->ForceEnd());
    EXPECT_TRUE(gate.finished.load());
}

}  // namespace
}  // namespace ostrel::platform
