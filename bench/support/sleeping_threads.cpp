/*
 * Starts a given number of threads that share one atomic flag, and joins them once it is cleared.
 */
#include "support/sleeping_threads.h"

#include <time.h>

#include <cstddef>

namespace ostrel::bench {

SleepingThreads::SleepingThreads(int count) {
    // Set before any thread starts: one that saw false would leave its loop at once.
    running_.store(true, std::memory_order_release);
    threads_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Loop(); });
}

SleepingThreads::~SleepingThreads() { Stop(); }

void SleepingThreads::Stop() {
    running_.store(false, std::memory_order_release);
    for (std::thread& thread : threads_) {
        // After an earlier Stop the threads are no longer joinable, so the destructor's call
        // passes over them.
        if (thread.joinable()) thread.join();
    }
}

// The sleep restarts after signals, as the library's does.
void SleepingThreads::Loop() {
    while (running_.load(std::memory_order_acquire)) {
        timespec request{0, 1000000L};
        timespec remaining{};
        while (nanosleep(&request, &remaining) != 0) request = remaining;
    }
}

}  // namespace ostrel::bench
