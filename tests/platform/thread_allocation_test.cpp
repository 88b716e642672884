// Starting a thread when memory runs out. This program replaces the global
// allocation functions so that a chosen allocation fails; it is a program of
// its own so that no other test runs under them.

#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "runtime/worker_threads.h"
#include "support/scenario.h"

namespace {

// Allocations still allowed before one fails; negative: none fails.
std::atomic<int> allocationsBeforeFailure{-1};

void* Allocate(std::size_t size) noexcept {
    int left = allocationsBeforeFailure.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (allocationsBeforeFailure.compare_exchange_weak(left, left - 1,
                                                           std::memory_order_relaxed)) {
            if (left == 0) return nullptr;
            break;
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

// GCC sees malloc'd memory freed by a delete and would warn; here that is
// the point.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace ostrel {
namespace {

std::atomic<int> runs{0};
void Count(void*) { runs.fetch_add(1, std::memory_order_relaxed); }

// Each allocation the start makes fails in turn: the start then reports a
// refusal (null, -1) instead of throwing, and nothing is left half made.
// Once the failure comes after the start's own allocations, the thread runs.
TEST(ThreadAllocation, AStartThatRunsOutOfMemoryIsARefusal) {
    bool started = false;
    for (int failing = 0; failing < 16 && !started; ++failing) {
        SCOPED_TRACE(failing);
        std::shared_ptr<platform::Thread> thread;
        allocationsBeforeFailure.store(failing, std::memory_order_relaxed);
        EXPECT_NO_THROW(thread = platform::Thread::Start(&Count, nullptr));
        allocationsBeforeFailure.store(-1, std::memory_order_relaxed);
        if (thread) {
            EXPECT_EQ(thread->Wait(-1), platform::WaitResult::Ended);
            started = true;
        }
    }
    EXPECT_TRUE(started) << "the thread never started";
}

TEST(ThreadAllocation, AWorkerThatRunsOutOfMemoryGetsNoId) {
    StartThreadRuntime();
    bool started = false;
    for (int failing = 0; failing < 16 && !started; ++failing) {
        SCOPED_TRACE(failing);
        int id = 0;
        allocationsBeforeFailure.store(failing, std::memory_order_relaxed);
        EXPECT_NO_THROW(id = CreateWorkerThread(&Count, nullptr));
        allocationsBeforeFailure.store(-1, std::memory_order_relaxed);
        EXPECT_NE(id, 0);
        if (id > 0) {
            EXPECT_EQ(WaitWorkerThread(id, WAIT_FOREVER), 1);
            started = true;
        }
    }
    EXPECT_TRUE(started) << "the worker never started";
    EXPECT_TRUE(test::WaitFor([] { return ListedWorkerCount() == 0; }));
    StopThreadRuntime();
}

}  // namespace
}  // namespace ostrel
