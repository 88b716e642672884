#pragma once

#include <cstdio>
#include <utility>

namespace ostrel::platform {

/// Owns a C standard library file stream; closes it when it goes.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(std::FILE* file) : file_(file) {}
    ~FileHandle() { Reset(); }
    FileHandle(FileHandle&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            file_ = std::exchange(other.file_, nullptr);
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    static FileHandle Open(const char* path, const char* mode) {
        return FileHandle(std::fopen(path, mode));
    }

    std::FILE* Get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }
    /// Gives the stream up without closing it (for a library that closes it).
    std::FILE* Release() { return std::exchange(file_, nullptr); }
    /// Closes the stream; the result of fclose (0 on success, EOF when the
    /// final flush failed), or 0 when nothing was open.
    int Reset() {
        int result = 0;
        if (file_ != nullptr) result = std::fclose(file_);
        file_ = nullptr;
        return result;
    }

private:
    std::FILE* file_ = nullptr;
};

}  // namespace ostrel::platform
