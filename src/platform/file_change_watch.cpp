/*
 * Detects writes by comparing the open file's identity now with the one Accept recorded.
 */
#include "platform/file_change_watch.h"

#include <time.h>

namespace ostrel::platform {
namespace {

std::int64_t MonotonicNanoseconds() noexcept {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

void FileChangeWatch::Start(std::FILE* file) noexcept {
    file_ = file;
    written_ = false;
    Accept();
}

void FileChangeWatch::Stop() noexcept {
    file_ = nullptr;
    identity_ = FileIdentity{};
    written_ = false;
}

bool FileChangeWatch::Written() noexcept {
    // Once a change is found, no further look is made until Accept or Stop clears it.
    if (written_ || file_ == nullptr) return written_;
    const std::int64_t now = MonotonicNanoseconds();
    // A call 400000 ns after the last look returns false even if the file has just changed; a call
    // after the interval finds it.
    if (now - lookedAt_ < QuietIntervalNanoseconds) return false;
    lookedAt_ = now;
    written_ = IdentityOf(file_) != identity_;
    return written_;
}

void FileChangeWatch::Accept() noexcept {
    identity_ = IdentityOf(file_);
    written_ = false;
    lookedAt_ = MonotonicNanoseconds();
}

}  // namespace ostrel::platform
