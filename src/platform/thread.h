#pragma once

#include <pthread.h>

#include <cstddef>
#include <memory>

namespace ostrel::platform {

/// Identity of an operating-system thread, comparable across threads.
class ThreadId {
public:
    ThreadId() = default;
    explicit ThreadId(pthread_t id) : id_(id), valid_(true) {}
    bool operator==(const ThreadId& other) const;
    bool operator!=(const ThreadId& other) const { return !(*this == other); }

private:
    pthread_t id_{};
    bool valid_ = false;
};

ThreadId CurrentThreadId();

enum class WaitResult { Ended, TimedOut, Failed };

/// A running (or finished) thread. Shared ownership lets a waiter keep the
/// thread waitable after whoever listed it has dropped its reference; the
/// operating-system thread is released when the last reference goes.
class Thread {
public:
    using Entry = void (*)(void*);

    /// Starts `entry(argument)` on a new thread, with a stack of
    /// `stackBytes` (rounded up to whole pages, and to the system's least)
    /// or, for 0, the system's default. Null when the system refuses the
    /// thread or memory runs out.
    static std::shared_ptr<Thread> Start(Entry entry, void* argument,
                                         std::size_t stackBytes = 0) noexcept;

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    ThreadId Id() const { return ThreadId(handle_); }

    /// Waits for the thread's end: timeoutMs < 0 waits without limit, 0 only looks.
    WaitResult Wait(int timeoutMs);

    /// Ends the thread by deferred cancellation, then joins it.
    ///
    /// Cancellation unwinds the thread at its next cancellation point (a sleep,
    /// a blocking read), skipping whatever the entry function meant to do
    /// after it. That is only acceptable when nothing will ever look at the
    /// thread's work again, which is why the worker runtime does it solely
    /// when it is being stopped, after every owner had its chance to stop its
    /// worker cooperatively.
    bool ForceEnd();

    struct State;

private:
    Thread() = default;
    pthread_t handle_{};
    std::shared_ptr<State> state_;
    bool joined_ = false;
};

/// Test seam: makes the next `count` calls of Thread::Start fail as if the
/// system had refused them.
void RefuseNextThreadStarts(int count);

}  // namespace ostrel::platform
