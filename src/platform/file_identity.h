#pragma once

#include <cstdint>
#include <cstdio>

namespace ostrel::platform {

/// Which file an open stream reads and which state of its contents: the
/// device and inode, the length and the time of the last write. Two equal
/// identities are the same file, unwritten in between (a write in the same
/// tick of the system's clock as the one before it aside). Renaming,
/// deleting or replacing the file's name changes none of it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t length = -1;  ///< -1 when the file could not be looked at
    std::int64_t writtenSeconds = 0;
    long writtenNanoseconds = 0;

    bool Known() const noexcept { return length >= 0; }
    bool operator==(const FileIdentity& other) const noexcept {
        return device == other.device && inode == other.inode && length == other.length &&
               writtenSeconds == other.writtenSeconds &&
               writtenNanoseconds == other.writtenNanoseconds;
    }
    bool operator!=(const FileIdentity& other) const noexcept { return !(*this == other); }
};

/// The identity of the file behind `file` now; an unknown one for a null
/// stream or one the system cannot look at.
FileIdentity IdentityOf(std::FILE* file) noexcept;

}  // namespace ostrel::platform
