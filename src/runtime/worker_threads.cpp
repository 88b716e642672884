#include "runtime/worker_threads.h"

#include <cstddef>
#include <cstdlib>

#include "platform/critical_section.h"
#include "platform/thread.h"
#include "runtime/make_unique_or_null.h"

namespace ostrel {

namespace {

// The workers' stack, chosen rather than inherited (8 MiB on most systems).
// The deepest call a worker makes, a decoder's Read into libvorbis, libmad,
// libopenmpt or libsndfile and then alBufferData, needs a few tens of KiB; a
// quarter of this is enough for every decoder (the worker tests run them
// there). Only the pages a thread touches are resident, so the size costs no
// memory as such, but it bounds the address space (128 workers: 32 MiB, not
// 1 GiB) and, below 2 MiB, it can never be backed by a transparent huge page
// on systems that give them to every large mapping.
constexpr std::size_t WorkerStackBytes = 256 * 1024;

// The list owns its records: a record is freed where it is unlinked, by the
// worker that ends or by the runtime's stop. It is an intrusive list because
// a worker finds and unlinks its own record under the list lock.
struct ThreadRecord {
    ThreadRecord* previous = nullptr;
    ThreadRecord* next = nullptr;
    int id = 0;
    WorkerEntry entry = nullptr;
    std::shared_ptr<platform::Thread> handle;
    platform::ThreadId systemId;
};

// Read without the list lock: start and stop come only from the host thread
// that initialises and terminates the library.
bool started = false;
std::unique_ptr<platform::CriticalSection> listLock;
int nextId = 1;
ThreadRecord head;
bool exitHandlerRegistered = false;

class ListGuard {
public:
    ListGuard() { listLock->Enter(); }
    ~ListGuard() { listLock->Leave(); }
    ListGuard(const ListGuard&) = delete;
    ListGuard& operator=(const ListGuard&) = delete;
};

void StopAtExit() { StopThreadRuntime(); }

// Both lookups run under the list lock.
ThreadRecord* FindById(int id) {
    for (ThreadRecord* record = head.next; record != nullptr; record = record->next) {
        if (record->id == id) return record;
    }
    return nullptr;
}

ThreadRecord* FindBySystemId(platform::ThreadId systemId) {
    for (ThreadRecord* record = head.next; record != nullptr; record = record->next) {
        if (record->systemId == systemId) return record;
    }
    return nullptr;
}

void Unlink(ThreadRecord* record) {
    if (record->previous != nullptr) record->previous->next = record->next;
    if (record->next != nullptr) record->next->previous = record->previous;
    record->previous = record->next = nullptr;
}

void StartRoutine(void* argument) {
    WorkerEntry entry = nullptr;
    const platform::ThreadId self = platform::CurrentThreadId();
    {
        ListGuard guard;
        if (ThreadRecord* record = FindBySystemId(self)) entry = record->entry;
    }
    if (entry == nullptr) return;
    entry(argument);
    std::shared_ptr<platform::Thread> keepUntilUnlocked;
    {
        ListGuard guard;
        if (ThreadRecord* record = FindBySystemId(self)) {
            Unlink(record);
            // The handle outlives the record for any waiter that took it;
            // the last reference releases the system thread.
            keepUntilUnlocked = std::move(record->handle);
            delete record;
        }
    }
}

}  // namespace

int StartThreadRuntime() {
    if (started) return 1;
    listLock = std::make_unique<platform::CriticalSection>();
    nextId = 1;
    head = ThreadRecord{};
    head.systemId = platform::CurrentThreadId();
    // One registration is enough: the handler finds the runtime stopped when
    // it has nothing to do.
    if (!exitHandlerRegistered) exitHandlerRegistered = std::atexit(&StopAtExit) == 0;
    started = true;
    return 1;
}

int StopThreadRuntime() {
    if (!started) return 0;
    if (platform::CurrentThreadId() != head.systemId) return 0;
    ThreadRecord* detached = nullptr;
    {
        ListGuard guard;
        detached = head.next;
        head.next = nullptr;
    }
    // The threads are ended outside the list lock: a worker whose entry has
    // just returned may be waiting for the lock to unlist itself, and locking
    // is no cancellation point. It then finds itself unlisted and leaves its
    // record to us.
    while (detached != nullptr) {
        ThreadRecord* following = detached->next;
        if (detached->handle && detached->handle->ForceEnd()) {
            delete detached;
        }
        // A thread that cannot be ended keeps its record and handle: freeing
        // them under a running thread would be worse than the leak.
        detached = following;
    }
    listLock.reset();
    started = false;
    return 1;
}

int CreateWorkerThread(WorkerEntry entry, void* argument) {
    if (!started) return -1;
    // Held across the thread's start on purpose: the new thread's first act
    // is to look its record up by its system id, and the lock keeps it
    // waiting until the record is complete and listed.
    ListGuard guard;
    std::unique_ptr<ThreadRecord> record = MakeUniqueOrNull<ThreadRecord>();
    if (!record) return -1;
    const int id = nextId++;
    record->id = id;
    record->entry = entry;
    record->handle = platform::Thread::Start(&StartRoutine, argument, WorkerStackBytes);
    if (!record->handle) return -1;
    record->systemId = record->handle->Id();
    ThreadRecord* tail = &head;
    while (tail->next != nullptr) tail = tail->next;
    record->previous = tail;
    tail->next = record.release();
    return id;
}

int WaitWorkerThread(int id, int mode) {
    if (!started || id < 1) return 1;
    std::shared_ptr<platform::Thread> handle;
    {
        ListGuard guard;
        ThreadRecord* record = FindById(id);
        if (record == nullptr) return 1;
        handle = record->handle;
    }
    if (!handle) return 1;
    platform::WaitResult result;
    if (mode == WAIT_FOREVER) {
        result = handle->Wait(-1);
    } else if (mode == WAIT_POLL) {
        result = handle->Wait(0);
    } else {
        return 0;
    }
    return result == platform::WaitResult::TimedOut ? 0 : 1;
}

bool IsThreadRuntimeStarted() { return started; }

int ListedWorkerCount() {
    if (!started) return 0;
    ListGuard guard;
    int count = 0;
    for (ThreadRecord* record = head.next; record != nullptr; record = record->next) ++count;
    return count;
}

}  // namespace ostrel
