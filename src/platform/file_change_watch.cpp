/*
 * Detects writes to an open file by comparing its current identity with the one last accepted, and
 * tells appending from rewriting by hashing the end of the accepted contents. Written is the
 * cheap, rate-limited question; OnlyGrew reads the file again, and Accept makes the present state
 * the new baseline for both.
 */
#include "platform/file_change_watch.h"

#include <time.h>

#include "platform/positioned_read.h"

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
    // Cleared before Accept, whose fingerprint depends on it.
    keptFrom_ = 0;
    Accept();
}

void FileChangeWatch::Stop() noexcept {
    file_ = nullptr;
    identity_ = FileIdentity{};
    written_ = false;
    keptFrom_ = 0;
    tail_ = 0;
}

bool FileChangeWatch::Written() noexcept {
    if (written_ || file_ == nullptr) return written_;
    const std::int64_t now = MonotonicNanoseconds();
    // Within a millisecond of the last look or Accept the answer is false without looking, so a
    // fresh write shows up on a later call.
    if (now - lookedAt_ < QuietIntervalNanoseconds) return false;
    lookedAt_ = now;
    written_ = IdentityOf(file_) != identity_;
    return written_;
}

bool FileChangeWatch::OnlyGrew() noexcept {
    if (file_ == nullptr) return false;
    const FileIdentity now = IdentityOf(file_);
    // A file accepted while empty has fingerprint 0 on both sides, so its first bytes count as
    // growth.
    return now.Known() && identity_.Known() && now.length > identity_.length &&
           TailFingerprint(identity_.length) == tail_;
}

void FileChangeWatch::Accept() noexcept {
    // The length first: bytes appended between the two are past the tail.
    identity_ = IdentityOf(file_);
    tail_ = TailFingerprint(identity_.length);
    written_ = false;
    lookedAt_ = MonotonicNanoseconds();
}

void FileChangeWatch::Keep(std::uint64_t offset) noexcept {
    keptFrom_ = offset;
    // Hashed again because the range may have shrunk; the accepted length still sets its end.
    tail_ = TailFingerprint(identity_.length);
}

std::uint64_t FileChangeWatch::TailFingerprint(std::int64_t length) const noexcept {
    if (file_ == nullptr || length <= 0) return 0;
    const auto end = static_cast<std::uint64_t>(length);
    std::uint64_t start = end > TailBytes ? end - TailBytes : 0;
    // With 1000 bytes accepted and an offset of 44 kept, bytes 44 to 999 are hashed.
    if (start < keptFrom_) start = keptFrom_;
    if (start >= end) return 0;
    unsigned char bytes[TailBytes];
    const auto wanted = static_cast<std::size_t>(end - start);
    const std::size_t got = ReadAt(file_, start, bytes, wanted);
    // FNV-1a over the bytes and their count: a tail cut short differs too.
    std::uint64_t hash = 14695981039346656037ull ^ got;
    for (std::size_t i = 0; i < got; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace ostrel::platform
