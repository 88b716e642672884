#include "runtime/critical_lock.h"

#include "runtime/make_unique_or_null.h"
#include "runtime/worker_threads.h"

namespace ostrel {

std::unique_ptr<platform::CriticalSection> NewSection() {
    if (!IsThreadRuntimeStarted()) return nullptr;
    return MakeUniqueOrNull<platform::CriticalSection>();
}

void EnterSection(platform::CriticalSection* section) {
    if (section != nullptr) section->Enter();
}

void LeaveSection(platform::CriticalSection* section) {
    if (section != nullptr) section->Leave();
}

CriticalLock::CriticalLock() : section_(NewSection()) {}

void CriticalLock::Enter() {
    if (!section_) return;
    // The section is recursive, so this returns at once on the holding thread;
    // the extra level is given back straight away to keep entries unnested.
    section_->Enter();
    if (entered_) {
        section_->Leave();
        return;
    }
    entered_ = true;
}

void CriticalLock::Leave() {
    if (!section_) return;
    // Only a thread that already holds the section (or a free one) gets it
    // without waiting; another holder means the caller does not hold the lock.
    if (!section_->TryEnter()) return;
    if (entered_) {
        entered_ = false;
        section_->Leave();
    }
    section_->Leave();
}

}  // namespace ostrel
