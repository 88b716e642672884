/*
 * Turns the monotonic clock's seconds and nanoseconds into one double, and sleeps for fractional
 * seconds through the standard library.
 */
#include "support/clock.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace ostrel::bench {

double WallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace ostrel::bench
