#include "platform/file_change_watch.h"

#include <sys/stat.h>
#include <time.h>

namespace ostrel::platform {
namespace {

std::int64_t MonotonicNanoseconds() noexcept {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

FileChangeWatch::Version FileChangeWatch::VersionOf(std::FILE* file) noexcept {
    Version version;
    struct stat status {};
    if (file == nullptr || ::fstat(fileno(file), &status) != 0) return version;
    version.length = static_cast<std::int64_t>(status.st_size);
    version.writtenSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    version.writtenNanoseconds = status.st_mtim.tv_nsec;
    return version;
}

void FileChangeWatch::Start(std::FILE* file) noexcept {
    file_ = file;
    written_ = false;
    Accept();
}

void FileChangeWatch::Stop() noexcept {
    file_ = nullptr;
    version_ = Version{};
    written_ = false;
}

bool FileChangeWatch::Written() noexcept {
    if (written_ || file_ == nullptr) return written_;
    const std::int64_t now = MonotonicNanoseconds();
    if (now - lookedAt_ < QuietIntervalNanoseconds) return false;
    lookedAt_ = now;
    written_ = !(VersionOf(file_) == version_);
    return written_;
}

void FileChangeWatch::Accept() noexcept {
    version_ = VersionOf(file_);
    written_ = false;
    lookedAt_ = MonotonicNanoseconds();
}

}  // namespace ostrel::platform
