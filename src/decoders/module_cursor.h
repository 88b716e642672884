#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ostrel {

/// Reads a module's bytes the way DUMB 0.9.3 reads a file it was given in
/// memory, so that the module checks can walk a file step by step as DUMB's
/// loaders will and know, before DUMB sees it, where each loader would stop
/// or fail. As in DUMB, a read past the end fails the cursor for good: every
/// later read fails too and Failed() stays true. Reads never go outside the
/// bytes given.
class ModuleCursor {
public:
    ModuleCursor(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    bool Failed() const { return failed_; }
    std::size_t Position() const { return position_; }
    std::size_t Size() const { return size_; }
    std::size_t Left() const { return failed_ ? 0 : size_ - position_; }
    const unsigned char* Bytes() const { return bytes_; }

    /// One byte, or -1 (and failure) at the end.
    int Byte() {
        if (failed_ || position_ >= size_) return Fail();
        return bytes_[position_++];
    }
    /// Little-endian 16 bits, or -1.
    long Word() { return Unsigned(2, false); }
    /// Big-endian 16 bits, or -1.
    long BigWord() { return Unsigned(2, true); }
    /// Little-endian 32 bits as DUMB returns them: 0 to 2^32 - 1, or -1.
    long Long() { return Unsigned(4, false); }
    /// Big-endian 32 bits, or -1.
    long BigLong() { return Unsigned(4, true); }

    /// Moves `count` bytes on; false (and failure) when fewer are left.
    bool Skip(std::size_t count) {
        if (failed_ || count > size_ - position_) {
            Fail();
            return false;
        }
        position_ += count;
        return true;
    }
    /// Copies `count` bytes to `to` (which may be null); false (and failure)
    /// when fewer are left, after copying what there was, as DUMB does.
    bool Read(void* to, std::size_t count) {
        if (failed_) return false;
        const std::size_t got = count < size_ - position_ ? count : size_ - position_;
        if (to != nullptr && got > 0) std::memcpy(to, bytes_ + position_, got);
        position_ += got;
        if (got < count) {
            Fail();
            return false;
        }
        return true;
    }
    /// True when the next bytes are `text` (which are then read).
    bool Expect(const char* text) {
        const std::size_t length = std::strlen(text);
        if (Left() < length || std::memcmp(bytes_ + position_, text, length) != 0) return false;
        position_ += length;
        return true;
    }
    /// DUMB's forward-only seek: fails when `offset` lies behind the
    /// position or past the end.
    bool SeekForward(std::size_t offset) {
        if (failed_ || offset < position_) return false;
        return Skip(offset - position_);
    }

private:
    int Fail() {
        failed_ = true;
        return -1;
    }
    long Unsigned(int count, bool bigEndian) {
        if (failed_ || size_ - position_ < static_cast<std::size_t>(count)) {
            // DUMB reads up to the end before it fails; nothing after a
            // failure counts, so the position does not matter.
            return Fail();
        }
        unsigned long value = 0;
        for (int i = 0; i < count; ++i) {
            const unsigned long byte = bytes_[position_ + static_cast<std::size_t>(i)];
            value |= byte << (8 * (bigEndian ? count - 1 - i : i));
        }
        position_ += static_cast<std::size_t>(count);
        return static_cast<long>(value);
    }

    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

/// Little-endian fields at a known offset, for bytes already bounds-checked.
/// A stored byte read as two's complement (finetunes, relative notes,
/// envelope values).
inline int SignedByte(int byte) { return byte < 128 ? byte : byte - 256; }

inline std::uint32_t Le16At(const unsigned char* bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8);
}
inline std::uint32_t Le32At(const unsigned char* bytes, std::size_t at) {
    return Le16At(bytes, at) | Le16At(bytes, at + 2) << 16;
}

}  // namespace ostrel
