#include "runtime/critical_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/worker_threads.h"
#include "support/scenario.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using test::WaitFor;

class CriticalLockTest : public ::testing::Test {
protected:
    void SetUp() override { StartThreadRuntime(); }
    void TearDown() override { StopThreadRuntime(); }
};

// Another thread that tries to take the lock and reports when it has it.
class Contender {
public:
    explicit Contender(CriticalLock& lock)
        : thread_([this, &lock] {
              lock.Enter();
              holding_.store(true, std::memory_order_release);
              while (!letGo_.load(std::memory_order_acquire)) std::this_thread::yield();
              lock.Leave();
          }) {}
    ~Contender() {
        letGo_.store(true, std::memory_order_release);
        thread_.join();
    }
    bool Holding() const { return holding_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> holding_{false};
    std::atomic<bool> letGo_{false};
    std::thread thread_;
};

// The contender is shut out for as long as this gives it; it cannot prove a
// lock holds forever, only that it did not open within the time.
constexpr auto ShutOut = 100ms;

TEST_F(CriticalLockTest, EntriesDoNotNestOneLeaveReleases) {
    CriticalLock lock;
    lock.Enter();
    lock.Enter();  // returns at once on the holding thread
    Contender other(lock);
    EXPECT_FALSE(WaitFor([&] { return other.Holding(); }, ShutOut)) << "another thread got in";
    lock.Leave();
    EXPECT_TRUE(WaitFor([&] { return other.Holding(); })) << "one Leave must release the lock";
    // The contender holds it now; a Leave from here is not ours to give.
    lock.Leave();
    EXPECT_TRUE(other.Holding());
}

TEST_F(CriticalLockTest, LeaveFromAThreadThatDoesNotHoldItChangesNothing) {
    CriticalLock lock;
    lock.Enter();
    std::thread stranger([&] { lock.Leave(); });
    stranger.join();
    Contender other(lock);
    EXPECT_FALSE(WaitFor([&] { return other.Holding(); }, ShutOut));
    lock.Leave();
    EXPECT_TRUE(WaitFor([&] { return other.Holding(); }));
}

TEST_F(CriticalLockTest, LeaveWithoutEnterIsHarmless) {
    CriticalLock lock;
    lock.Leave();
    lock.Enter();
    lock.Leave();
    lock.Leave();
    Contender other(lock);
    EXPECT_TRUE(WaitFor([&] { return other.Holding(); }));
}

TEST_F(CriticalLockTest, SerialisesTwoThreads) {
    CriticalLock lock;
    long shared = 0;
    constexpr int Rounds = 20000;
    auto work = [&] {
        for (int i = 0; i < Rounds; ++i) {
            lock.Enter();
            lock.Enter();
            ++shared;
            lock.Leave();
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(shared, 2L * Rounds);
}

TEST_F(CriticalLockTest, GuardLeavesOnEveryExit) {
    CriticalLock lock;
    try {
        LockGuard guard(lock);
        throw 1;
    } catch (int) {
    }
    Contender other(lock);
    EXPECT_TRUE(WaitFor([&] { return other.Holding(); }));
}

// A lock built while the runtime is stopped gets no section and excludes
// nothing.
TEST(CriticalLockWithoutRuntime, ExcludesNothing) {
    ASSERT_FALSE(IsThreadRuntimeStarted());
    CriticalLock lock;
    lock.Enter();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        lock.Enter();
        entered.store(true);
        lock.Leave();
    });
    other.join();
    EXPECT_TRUE(entered.load());
    lock.Leave();
}

TEST(CriticalSections, ExistOnlyWhileTheRuntimeRuns) {
    EXPECT_EQ(NewSection(), nullptr);
    StartThreadRuntime();
    std::unique_ptr<platform::CriticalSection> section = NewSection();
    ASSERT_NE(section, nullptr);
    EnterSection(section.get());
    EnterSection(section.get());
    LeaveSection(section.get());
    LeaveSection(section.get());
    EnterSection(nullptr);
    LeaveSection(nullptr);
    StopThreadRuntime();
    // A section made while the runtime ran stays usable afterwards.
    EnterSection(section.get());
    LeaveSection(section.get());
}

}  // namespace
}  // namespace ostrel
