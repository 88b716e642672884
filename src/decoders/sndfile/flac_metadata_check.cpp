#include "decoders/sndfile/flac_metadata_check.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/file_length.h"

namespace ostrel {

namespace {

constexpr int StreamInfo = 0;
constexpr int VorbisComment = 4;
constexpr int Picture = 6;
constexpr long StreamInfoLength = 34;

// A block's bytes, read a field at a time, never past the block's end.
class BlockReader {
public:
    BlockReader(std::FILE* file, long start, long length)
        : file_(file), position_(start), end_(start + length) {}

    bool BigEndian32(std::uint32_t& value) { return Read32(value, true); }
    bool LittleEndian32(std::uint32_t& value) { return Read32(value, false); }
    /// Passes over `count` bytes; false when they are not all in the block.
    bool Skip(std::uint64_t count) {
        if (count > static_cast<std::uint64_t>(end_ - position_)) return false;
        position_ += static_cast<long>(count);
        return true;
    }

private:
    bool Read32(std::uint32_t& value, bool bigEndian) {
        unsigned char bytes[4];
        if (end_ - position_ < 4 || std::fseek(file_, position_, SEEK_SET) != 0 ||
            std::fread(bytes, 1, sizeof bytes, file_) != sizeof bytes) {
            return false;
        }
        position_ += 4;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(bytes[bigEndian ? i : 3 - i]) << (24 - 8 * i);
        return true;
    }

    std::FILE* file_;
    long position_;
    long end_;
};

// Picture type, MIME type, description, four numbers, the picture's data.
bool PictureFits(BlockReader block) {
    std::uint32_t value = 0;
    if (!block.BigEndian32(value)) return false;  // what the picture shows
    for (int string = 0; string < 2; ++string) {
        if (!block.BigEndian32(value) || !block.Skip(value)) return false;
    }
    if (!block.Skip(16) || !block.BigEndian32(value)) return false;
    return block.Skip(value);
}

// The vendor string, then a count of strings each with its length.
bool CommentsFit(BlockReader block) {
    std::uint32_t length = 0;
    std::uint32_t count = 0;
    if (!block.LittleEndian32(length) || !block.Skip(length) || !block.LittleEndian32(count))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!block.LittleEndian32(length) || !block.Skip(length)) return false;
    }
    return true;
}

}  // namespace

bool FlacMetadataIsSafe(std::FILE* file) {
    unsigned char magic[4];
    if (std::fseek(file, 0, SEEK_SET) != 0 ||
        std::fread(magic, 1, sizeof magic, file) != sizeof magic ||
        std::memcmp(magic, "fLaC", 4) != 0) {
        return true;
    }
    const std::optional<std::uint64_t> fileLength = platform::FileLength(file);
    if (!fileLength) return false;
    const auto length = static_cast<long>(*fileLength);
    long position = 4;
    // FLAC has seven kinds of block; a thousand is more than any file needs.
    for (int blocks = 0; blocks < 1024; ++blocks) {
        unsigned char header[4];
        if (std::fseek(file, position, SEEK_SET) != 0 ||
            std::fread(header, 1, sizeof header, file) != sizeof header) {
            return false;
        }
        const int type = header[0] & 0x7F;
        const long size = static_cast<long>(header[1]) << 16 | static_cast<long>(header[2]) << 8 |
                          static_cast<long>(header[3]);
        const long start = position + 4;
        position = start + size;
        if (position > length) return false;
        if (type == StreamInfo && size != StreamInfoLength) return false;
        if (type == Picture && !PictureFits(BlockReader(file, start, size))) return false;
        if (type == VorbisComment && !CommentsFit(BlockReader(file, start, size))) return false;
        if ((header[0] & 0x80) != 0) return true;  // the last metadata block
    }
    return false;
}

}  // namespace ostrel
