#pragma once

#include <pthread.h>

namespace ostrel::platform {

/// A recursive mutual-exclusion lock that blocks until free.
class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    /// Enters without waiting; true when the calling thread now holds it.
    bool TryEnter();
    void Leave();

private:
    pthread_mutex_t mutex_;
};

}  // namespace ostrel::platform
