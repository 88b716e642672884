#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace ostrel::platform {

bool IsRegularFile(const char* path) noexcept {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat status {};
    return ::stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

FileHandle OpenRegularFile(const char* path) noexcept {
    if (path == nullptr || path[0] == '\0') return FileHandle();
    // O_NONBLOCK makes the open of a FIFO return at once instead of waiting
    // for a writer; what was opened is then looked at through the descriptor.
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return FileHandle();
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return FileHandle();
    }
    // Reads of a regular file never wait anyway; the flag goes so that the
    // stream behaves exactly as one from fopen.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags == -1 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        ::close(descriptor);
        return FileHandle();
    }
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (file == nullptr) {
        ::close(descriptor);
        return FileHandle();
    }
    return FileHandle(file);
}

FileHandle ReopenAtStart(std::FILE* file) noexcept {
    if (file == nullptr) return FileHandle();
    // The copy shares the file's offset with the original, so it is put at
    // the start here; whoever reads through it positions it anyway.
    const int descriptor = ::fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) return FileHandle();
    std::FILE* again = ::fdopen(descriptor, "rb");
    if (again == nullptr) {
        ::close(descriptor);
        return FileHandle();
    }
    FileHandle handle(again);
    if (std::fseek(again, 0, SEEK_SET) != 0) return FileHandle();
    return handle;
}

}  // namespace ostrel::platform
