#include "decoders/module_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ostrel {

namespace {

// Owns a file descriptor; closes it when it goes.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return descriptor_; }

private:
    int descriptor_;
};

}  // namespace

bool ReadModuleFile(const char* path, std::vector<unsigned char>& bytes) noexcept {
    bytes.clear();
    if (path == nullptr || *path == '\0') return false;
    // Without O_NONBLOCK, opening a FIFO waits for a writer; the check on
    // the opened file then refuses it, as it does a device that never ends.
    const Descriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0) return false;
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    if (status.st_size < 0 || static_cast<unsigned long long>(status.st_size) > MaxModuleFileBytes)
        return false;
    try {
        // One byte more than the limit, to notice a file that grew.
        bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    } catch (...) {
        return false;
    }
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > MaxModuleFileBytes) break;
            try {
                bytes.resize(bytes.size() * 2 < MaxModuleFileBytes + 1 ? bytes.size() * 2
                                                                       : MaxModuleFileBytes + 1);
            } catch (...) {
                break;
            }
        }
        const ssize_t read = ::read(file.Get(), bytes.data() + got, bytes.size() - got);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) break;
        if (read == 0) {
            if (got > MaxModuleFileBytes) break;
            bytes.resize(got);
            return true;
        }
        got += static_cast<std::size_t>(read);
    }
    bytes.clear();
    bytes.shrink_to_fit();
    return false;
}

}  // namespace ostrel
