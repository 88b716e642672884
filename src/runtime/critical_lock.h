#pragma once

#include <memory>

#include "platform/critical_section.h"

namespace ostrel {

/// A new recursive critical section; null while the worker runtime is not
/// started (a lock made then excludes nothing) or when memory runs out.
std::unique_ptr<platform::CriticalSection> NewSection();
/// Enters or leaves a section; a null section is ignored.
void EnterSection(platform::CriticalSection* section);
void LeaveSection(platform::CriticalSection* section);

/// The lock object of the device, the listener, each source and recorder.
///
/// Entries do not nest: a second Enter on the holding thread returns at once
/// and one Leave releases the lock. A lock built while the worker runtime was
/// not started has no section and excludes nothing.
class CriticalLock final {
public:
    CriticalLock();
    CriticalLock(const CriticalLock&) = delete;
    CriticalLock& operator=(const CriticalLock&) = delete;

    virtual void Enter();
    virtual void Leave();

private:
    std::unique_ptr<platform::CriticalSection> section_;
    // Only ever read or written by the thread that holds the section.
    bool entered_ = false;
};

/// Holds a CriticalLock for a scope, including exits by exception.
class LockGuard {
public:
    explicit LockGuard(CriticalLock& lock) : lock_(lock) { lock_.Enter(); }
    ~LockGuard() { lock_.Leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    CriticalLock& lock_;
};

}  // namespace ostrel
