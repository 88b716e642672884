#include "decoders/module/module_file.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/file_length.h"
#include "platform/regular_file.h"

namespace ostrel {

bool ReadModuleFile(const char* path, std::vector<unsigned char>& bytes) noexcept {
    bytes.clear();
    // Refuses a FIFO, a device or a folder without waiting on it.
    platform::FileHandle file = platform::OpenRegularFile(path);
    if (!file) return false;
    std::FILE* const stream = file.Get();
    const std::optional<std::uint64_t> length = platform::FileLength(stream);
    if (!length || *length > MaxModuleFileBytes || std::fseek(stream, 0, SEEK_SET) != 0) {
        return false;
    }
    std::size_t got = 0;
    for (;;) {
        // Room for one byte more than the length, and more as the file grows,
        // up to one past the limit: a file that grows beyond it is refused.
        if (got == bytes.size()) {
            if (bytes.size() > MaxModuleFileBytes) break;
            const std::size_t wanted = bytes.empty() ? static_cast<std::size_t>(*length) + 1
                                                     : bytes.size() * 2;
            try {
                bytes.resize(wanted < MaxModuleFileBytes + 1 ? wanted : MaxModuleFileBytes + 1);
            } catch (...) {
                break;
            }
        }
        const std::size_t read = std::fread(bytes.data() + got, 1, bytes.size() - got, stream);
        got += read;
        if (read == 0) {
            if (std::ferror(stream) != 0 || got > MaxModuleFileBytes) break;
            bytes.resize(got);
            return true;
        }
    }
    bytes.clear();
    bytes.shrink_to_fit();
    return false;
}

}  // namespace ostrel
