#include "platform/sleep.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ostrel::platform {
namespace {

// Only the lower bound is a promise; a busy machine may sleep longer.
TEST(Sleep, LastsAtLeastTheTimeAskedFor) {
    for (unsigned ms : {0u, 1u, 15u, 1001u}) {
        const auto start = std::chrono::steady_clock::now();
        SleepMilliseconds(ms);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_GE(elapsed, std::chrono::milliseconds(ms)) << ms << " ms";
    }
}

}  // namespace
}  // namespace ostrel::platform
