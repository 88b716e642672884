/*
 * Cuts or extends an open file through its descriptor.
 */
#include "platform/file_length.h"

#include <sys/types.h>
#include <unistd.h>

#include <limits>

namespace ostrel::platform {

bool SetFileLength(std::FILE* file, std::uint64_t length) {
    // A length beyond off_t could turn negative in the cast below, so it is refused first.
    if (file == nullptr || length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return false;
    }
    const int descriptor = fileno(file);
    return descriptor >= 0 && ftruncate(descriptor, static_cast<off_t>(length)) == 0;
}

}  // namespace ostrel::platform
