#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace ostrel {

/// A read-ahead reader over a C file stream, in the manner of fread: it keeps
/// one buffer of the file ahead of the caller, so that it knows the end of
/// the file as soon as the last byte has been handed out.
class BufferedFile {
public:
    static constexpr std::size_t BufferBytes = 8192;

    /// A reader over `file`, which stays the caller's; null with errno
    /// ENOMEM when it cannot be allocated, EBADF when `file` is null.
    static std::unique_ptr<BufferedFile> Create(std::FILE* file) noexcept;

    /// Prefer Create, which also reports why there is no reader.
    explicit BufferedFile(std::FILE* file) noexcept : file_(file) {}
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    /// Copies up to size * count bytes into `destination`; the bytes
    /// delivered. 0 with errno EFAULT for a null destination, EINVAL for an
    /// empty or overflowing request; 0 at the end of the file; after a read
    /// error, 0 with errno set to the error met then.
    std::size_t Read(void* destination, std::size_t size, std::size_t count) noexcept;

    /// The file has no more bytes and the buffer is empty.
    bool AtEnd() const { return atEnd_; }
    /// The errno of the read error met, 0 while none has been.
    int Error() const { return error_; }

private:
    unsigned char buffer_[BufferBytes];
    std::size_t position_ = 0;
    std::size_t buffered_ = 0;
    std::FILE* file_;
    bool atEnd_ = false;
    int error_ = 0;
};

}  // namespace ostrel
