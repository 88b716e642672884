/*
 * Sets a file's length through its descriptor, bypassing stdio, and measures it by seeking the
 * stream to its end and back.
 */
#include "platform/file_length.h"

#include <sys/types.h>
#include <unistd.h>

#include <limits>

namespace ostrel::platform {

bool SetFileLength(std::FILE* file, std::uint64_t length) {
    // The bound keeps the cast to off_t from overflowing.
    if (file == nullptr || length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return false;
    }
    const int descriptor = fileno(file);
    return descriptor >= 0 && ftruncate(descriptor, static_cast<off_t>(length)) == 0;
}

std::optional<std::uint64_t> FileLength(std::FILE* file) {
    if (file == nullptr) return std::nullopt;
    const long here = std::ftell(file);
    // A position that cannot be told could not be restored, so the stream is not moved.
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return std::nullopt;
    const long end = std::ftell(file);
    // Back where it stood even when the end could not be told.
    if (std::fseek(file, here, SEEK_SET) != 0 || end < 0) return std::nullopt;
    return static_cast<std::uint64_t>(end);
}

}  // namespace ostrel::platform
