/*
 * Reads a block with pread, which leaves the descriptor's offset alone.
 */
#include "platform/positioned_read.h"

#include <unistd.h>

#include <cerrno>

namespace ostrel::platform {

std::size_t ReadAt(std::FILE* file, std::uint64_t offset, void* out, std::size_t size) noexcept {
    if (file == nullptr || out == nullptr) return 0;
    const int descriptor = fileno(file);
    auto* bytes = static_cast<unsigned char*>(out);
    std::size_t got = 0;
    while (got < size) {
        // A short read continues where it stopped: if 4096 bytes are wanted and 1000 arrive, the
        // next call asks for 3096 at offset + 1000.
        const ssize_t n = pread(descriptor, bytes + got, size - got,
                                static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

}  // namespace ostrel::platform
