#include "platform/thread.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>

namespace ostrel::platform {

namespace {
std::atomic<int> refusedStarts{0};

bool TakeRefusal() {
    int pending = refusedStarts.load(std::memory_order_relaxed);
    while (pending > 0) {
        if (refusedStarts.compare_exchange_weak(pending, pending - 1, std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}
}  // namespace

struct Thread::State {
    Entry entry = nullptr;
    void* argument = nullptr;
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;

    void MarkFinished() {
        std::lock_guard<std::mutex> guard(mutex);
        finished = true;
        ended.notify_all();
    }
};

namespace {
// Marks the thread finished however the entry leaves, including the forced
// unwind of a cancellation, so that waiters never hang on a dead thread.
struct FinishOnExit {
    Thread::State& state;
    ~FinishOnExit() { state.MarkFinished(); }
};

// The process's default thread attributes (those a host may have set with
// pthread_setattr_default_np: guard size, scheduling) with the stack size
// asked for; released with the object.
class StackAttributes {
public:
    explicit StackAttributes(std::size_t stackBytes) {
        if (stackBytes == 0 || pthread_getattr_default_np(&attributes_) != 0) return;
        initialised_ = true;
        const long page = sysconf(_SC_PAGESIZE);
        const std::size_t pageBytes = page > 0 ? static_cast<std::size_t>(page) : 4096;
        std::size_t bytes = (stackBytes + pageBytes - 1) / pageBytes * pageBytes;
        const auto smallest = static_cast<std::size_t>(PTHREAD_STACK_MIN);
        if (bytes < smallest) bytes = smallest;
        // A size the system will not take leaves its default in place.
        (void)pthread_attr_setstacksize(&attributes_, bytes);
    }
    ~StackAttributes() {
        if (initialised_) pthread_attr_destroy(&attributes_);
    }
    StackAttributes(const StackAttributes&) = delete;
    StackAttributes& operator=(const StackAttributes&) = delete;

    const pthread_attr_t* Get() const { return initialised_ ? &attributes_ : nullptr; }

private:
    pthread_attr_t attributes_{};
    bool initialised_ = false;
};

void* Trampoline(void* raw) {
    // The trampoline holds its own reference: the state outlives every owner.
    std::shared_ptr<Thread::State> state;
    {
        std::unique_ptr<std::shared_ptr<Thread::State>> handOver(
            static_cast<std::shared_ptr<Thread::State>*>(raw));
        state = std::move(*handOver);
    }
    FinishOnExit finish{*state};
    state->entry(state->argument);
    return nullptr;
}
}  // namespace

bool ThreadId::operator==(const ThreadId& other) const {
    if (!valid_ || !other.valid_) return valid_ == other.valid_;
    return pthread_equal(id_, other.id_) != 0;
}

ThreadId CurrentThreadId() { return ThreadId(pthread_self()); }

std::shared_ptr<Thread> Thread::Start(Entry entry, void* argument,
                                      std::size_t stackBytes) noexcept {
    if (TakeRefusal()) return nullptr;
    // Running out of memory here is a refusal like any other: the callers
    // answer the host with results, never with exceptions.
    try {
        std::shared_ptr<Thread> thread(new Thread());
        // Until a thread exists there is nothing to join: the handle holds
        // nothing valid.
        thread->joined_ = true;
        thread->state_ = std::make_shared<State>();
        thread->state_->entry = entry;
        thread->state_->argument = argument;
        auto handOver = std::make_unique<std::shared_ptr<State>>(thread->state_);
        const StackAttributes attributes(stackBytes);
        if (pthread_create(&thread->handle_, attributes.Get(), &Trampoline, handOver.get()) != 0) {
            return nullptr;
        }
        thread->joined_ = false;
        static_cast<void>(handOver.release());  // the new thread owns it now
        return thread;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Thread::~Thread() {
    if (joined_) return;
    // The last reference may be dropped by the thread itself (a worker that
    // unlists itself while nobody waits); it cannot join itself, so it lets
    // the system reclaim it when it exits.
    if (pthread_equal(handle_, pthread_self())) {
        pthread_detach(handle_);
    } else {
        pthread_join(handle_, nullptr);
    }
}

WaitResult Thread::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (timeoutMs < 0) {
        state_->ended.wait(lock, [this] { return state_->finished; });
        return WaitResult::Ended;
    }
    bool done = state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [this] { return state_->finished; });
    return done ? WaitResult::Ended : WaitResult::TimedOut;
}

bool Thread::ForceEnd() {
    if (joined_) return true;
    if (pthread_equal(handle_, pthread_self())) return false;
    int rc = pthread_cancel(handle_);
    if (rc != 0 && rc != ESRCH) return false;
    if (pthread_join(handle_, nullptr) != 0) return false;
    joined_ = true;
    return true;
}

void RefuseNextThreadStarts(int count) { refusedStarts.store(count, std::memory_order_relaxed); }

}  // namespace ostrel::platform
