#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/file_identity.h"

namespace ostrel::platform {

/// Tells whether an open file has been written to (its length or its time
/// of last write changed) since the watch began or last accepted it.
/// Renaming, deleting or replacing the file's name is no write: the open
/// file is still the same one.
///
/// Looking is a system call, which would be the larger part of reading a
/// block from the page cache. So the watch looks at most once in
/// `QuietInterval`: a stream read at its playing pace (a block every tenth
/// of a second or so) is looked at after every read, while a burst of reads,
/// such as filling a queue or decoding as fast as possible, shares one look
/// a millisecond.
class FileChangeWatch {
public:
    static constexpr std::int64_t QuietIntervalNanoseconds = 1000000;

    /// Watches `file` from now on; a null file is never found written to.
    void Start(std::FILE* file) noexcept;
    void Stop() noexcept;
    /// Whether the file was written to since Start or the last Accept; once
    /// true, true until Accept.
    bool Written() noexcept;
    /// Takes the file as it is now for the unwritten one (a change judged
    /// harmless by its reader).
    void Accept() noexcept;

private:
    std::FILE* file_ = nullptr;
    FileIdentity identity_;
    /// When the file was last looked at, on the monotonic clock.
    std::int64_t lookedAt_ = 0;
    bool written_ = false;
};

}  // namespace ostrel::platform
