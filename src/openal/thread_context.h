#pragma once

#include <AL/alc.h>

namespace ostrel {

/// For its lifetime, makes the process's current context this thread's own
/// (ALC_EXT_thread_local_context). OpenAL Soft 1.19 finds the context of
/// every AL call under one process-wide lock unless the calling thread has
/// a context of its own, so a hundred workers polling each millisecond
/// would queue on that lock. Where OpenAL lacks the extension, or no
/// context is current, it does nothing and calls go to the process's
/// context as before.
///
/// Threads: one per thread, made and destroyed on it. The context must
/// outlive the object: a thread context holds a reference to it.
class ThreadContext {
public:
    ThreadContext() noexcept;
    ~ThreadContext();
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    /// Whether this thread has the context of its own.
    bool Held() const { return held_; }

private:
    bool held_ = false;
};

}  // namespace ostrel
