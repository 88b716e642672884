/*
 * Builds the identity with fstat on the stream's descriptor, so it follows the open file and not
 * its name.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace ostrel::platform {

FileIdentity IdentityOf(std::FILE* file) noexcept {
    FileIdentity identity;
    struct stat status {};
    // On failure the length stays -1, so Known() is false; two such identities compare equal.
    if (file == nullptr || ::fstat(fileno(file), &status) != 0) return identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.length = static_cast<std::int64_t>(status.st_size);
    identity.writtenSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    identity.writtenNanoseconds = status.st_mtim.tv_nsec;
    return identity;
}

}  // namespace ostrel::platform
