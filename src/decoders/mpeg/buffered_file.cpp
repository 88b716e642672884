/*
 * Serves reads from a buffer first, takes any shortfall straight from the file, then refills the
 * buffer. An empty refill settles whether the stream ended or failed, and that state sticks for
 * later calls.
 */
#include "decoders/mpeg/buffered_file.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "runtime/make_unique_or_null.h"

namespace ostrel {

std::unique_ptr<BufferedFile> BufferedFile::Create(std::FILE* file) noexcept {
    if (file == nullptr) {
        errno = EBADF;
        return nullptr;
    }
    std::unique_ptr<BufferedFile> reader = MakeUniqueOrNull<BufferedFile>(file);
    if (!reader) errno = ENOMEM;
    return reader;
}

std::size_t BufferedFile::Read(void* destination, std::size_t size, std::size_t count) noexcept {
    const int errorAtEntry = errno;
    if (destination == nullptr) {
        errno = EFAULT;
        return 0;
    }
    // Dividing the maximum by size catches an overflowing product before it is formed; the zero
    // test must come first.
    if (size == 0 || count == 0 || count > std::numeric_limits<std::size_t>::max() / size) {
        errno = EINVAL;
        return 0;
    }
    if (atEnd_) return 0;
    if (error_ != 0) {
        errno = error_;
        return 0;
    }
    const std::size_t requested = size * count;
    auto* out = static_cast<unsigned char*>(destination);
    // Strictly greater: a request for exactly the 100 bytes buffered takes the path below, whose
    // refill can reveal the end.
    if (buffered_ > requested) {
        std::memcpy(out, buffer_ + position_, requested);
        position_ += requested;
        buffered_ -= requested;
        return requested;
    }

    std::size_t delivered = buffered_;
    if (buffered_ > 0) std::memcpy(out, buffer_ + position_, buffered_);
    position_ = 0;
    buffered_ = 0;
    std::size_t direct = 0;
    if (delivered < requested) {
        direct = std::fread(out + delivered, 1, requested - delivered, file_);
        delivered += direct;
    }
    // Read one buffer ahead even when the request is met, so that the end of
    // the file shows as soon as its last byte has gone out.
    if (delivered == requested || direct > 0) {
        buffered_ = std::fread(buffer_, 1, BufferBytes, file_);
        if (buffered_ > 0) return delivered;
    }
    if (std::feof(file_) != 0) {
        atEnd_ = true;
    } else {
        // The call that meets the error still returns its bytes with errno as at entry; error_
        // makes the next call report it.
        error_ = errno != 0 ? errno : EIO;
        errno = errorAtEntry;
    }
    return delivered;
}

}  // namespace ostrel
