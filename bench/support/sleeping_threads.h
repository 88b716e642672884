#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace ostrel::bench {

// The engine's floor: threads that do nothing but what every streaming
// worker does at the least, check a flag and sleep 1 ms, in a loop.
class SleepingThreads {
public:
    explicit SleepingThreads(int count);
    ~SleepingThreads();
    SleepingThreads(const SleepingThreads&) = delete;
    SleepingThreads& operator=(const SleepingThreads&) = delete;

    // Clears the flag and waits for every thread, as Stop does for a worker.
    void Stop();

private:
    void Loop();

    std::atomic<bool> running_{false};
    std::vector<std::thread> threads_;
};

}  // namespace ostrel::bench
