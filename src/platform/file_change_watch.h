#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/file_identity.h"

namespace ostrel::platform {

/// Tells whether an open file has been written to (its length or its time
/// of last write changed) since the watch began or last accepted it, and
/// whether that write only added to it. Renaming, deleting or replacing the
/// file's name is no write: the open file is still the same one.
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

    /// How much of a file's end OnlyGrew compares: a program rewriting the
    /// file in place rewrites it there too, one appending leaves it alone.
    static constexpr std::size_t TailBytes = 4096;

    /// Watches `file` from now on; a null file is never found written to.
    void Start(std::FILE* file) noexcept;
    void Stop() noexcept;
    /// Whether the file was written to since Start or the last Accept; once
    /// true, true until Accept.
    bool Written() noexcept;
    /// After Written: whether the file is now longer than it was when last
    /// accepted and the last TailBytes it held then (none before `Keep`'s
    /// offset) are still the same bytes, as with a recording in progress.
    /// False for a file of the same length or shorter, or whose old end was
    /// written over (`cat other > file`, a program saving in place).
    bool OnlyGrew() noexcept;
    /// Takes the file as it is now for the unwritten one (a change judged
    /// harmless by its reader).
    void Accept() noexcept;
    /// The bytes before `offset` (a header a recorder rewrites as it goes)
    /// are left out of OnlyGrew's comparison from now on.
    void Keep(std::uint64_t offset) noexcept;

private:
    std::uint64_t TailFingerprint(std::int64_t length) const noexcept;

    std::FILE* file_ = nullptr;
    FileIdentity identity_;
    std::uint64_t keptFrom_ = 0;
    /// Of the file's last TailBytes (after `keptFrom_`) when last accepted.
    std::uint64_t tail_ = 0;
    /// When the file was last looked at, on the monotonic clock.
    std::int64_t lookedAt_ = 0;
    bool written_ = false;
};

}  // namespace ostrel::platform
