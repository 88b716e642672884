/*
 * Checks a lock that its holder can enter repeatedly and that keeps other threads out until every
 * entry is matched by a leave.
 */
#include "platform/critical_section.h"

#include <gtest/gtest.h>

#include <thread>

namespace ostrel::platform {
namespace {

// The probe needs its own thread, because TryEnter on the holding thread succeeds by recursion.
// The join makes it safe to read the result.
bool OtherThreadCanEnter(CriticalSection& section) {
    bool entered = false;
    std::thread other([&] {
        entered = section.TryEnter();
        if (entered) section.Leave();
    });
    other.join();
    return entered;
}

TEST(CriticalSection, IsRecursiveOnTheHoldingThreadAndExcludesOthers) {
    CriticalSection section;
    EXPECT_TRUE(OtherThreadCanEnter(section));
    section.Enter();
    section.Enter();
    EXPECT_TRUE(section.TryEnter());
    EXPECT_FALSE(OtherThreadCanEnter(section));
    section.Leave();
    section.Leave();
    EXPECT_FALSE(OtherThreadCanEnter(section)) << "each entry needs its own leave";
    section.Leave();
    EXPECT_TRUE(OtherThreadCanEnter(section));
}

TEST(CriticalSection, EnterWaitsUntilTheHolderLeaves) {
    CriticalSection section;
    int shared = 0;
    constexpr int Rounds = 20000;
    auto work = [&] {
        for (int i = 0; i < Rounds; ++i) {
            section.Enter();
            ++shared;
            section.Leave();
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    // Without exclusion, the two threads could overwrite each other's increments and end below
    // 40000.
    EXPECT_EQ(shared, 2 * Rounds);
}

}  // namespace
}  // namespace ostrel::platform
