#include "decoders/container_check.h"

#include <cstdint>
#include <cstring>

#include "platform/positioned_read.h"

namespace ostrel {

namespace {

// No real file has anywhere near this many chunks; a file made of nothing
// but empty ones is refused rather than walked for long.
constexpr int MaxChunks = 1024;
// Wave64's chunk header: a 16-byte GUID, then a 64-bit size that counts it.
constexpr std::uint64_t Wave64Header = 24;
// Sun/NeXT AU: magic, header size, data size, encoding, rate, channels.
constexpr std::uint64_t AuMinimumHeader = 24;

constexpr unsigned char Wave64Riff[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                          0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};

// The file's bytes at an offset, never past its end.
class FileBytes {
public:
    FileBytes(std::FILE* file, std::uint64_t length) : file_(file), length_(length) {}

    std::uint64_t Length() const { return length_; }
    bool Read(std::uint64_t offset, unsigned char* out, std::size_t size) const {
        return offset <= length_ && size <= length_ - offset &&
               platform::ReadAt(file_, offset, out, size) == size;
    }

private:
    std::FILE* file_;
    std::uint64_t length_;
};

std::uint32_t Get32(const unsigned char* p, bool bigEndian) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(p[bigEndian ? i : 3 - i]) << (24 - 8 * i);
    return value;
}

std::uint64_t Get64(const unsigned char* p, bool bigEndian) {
    const std::uint64_t first = Get32(p, bigEndian);
    const std::uint64_t second = Get32(p + 4, bigEndian);
    return bigEndian ? first << 32 | second : second << 32 | first;
}

bool Is(const unsigned char* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

// libsndfile's WAVE and AIFF parsers stop at a chunk whose name is not four
// printable characters when it starts on a multiple of four (elsewhere they
// look for the next chunk a byte at a time, so those are walked as chunks):
// trailing bytes that are no chunk end the walk as they end the parse.
bool EndsTheParse(const unsigned char* id, std::uint64_t position) {
    if (position % 4 != 0) return false;
    for (int i = 0; i < 4; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7E) return true;
    }
    return false;
}

// A LIST's contents as libsndfile's WAVE parser reads them: "INFO", "adtl"
// and "exif" are bare markers wherever they stand (libsndfile reads no size
// after them), a zero marker ends the list (it skips the rest), "data" sends
// it back out into the file's own chunks mid-list, where no walk of the
// chunks would follow it. Every other sub-chunk must end inside the list:
// one that does not is what wraps its count of bytes read.
bool ListFits(const FileBytes& file, std::uint64_t body, std::uint64_t size, bool bigEndian) {
    if (size < 4) return false;  // not even the list's type
    const std::uint64_t end = body + size;
    std::uint64_t position = body;
    for (int items = 0; items < MaxChunks; ++items) {
        // A few stray bytes at the end: libsndfile's count passes the list's
        // length on reading them and stops.
        if (end - position < 4) return true;
        unsigned char header[8];
        if (!file.Read(position, header, 4)) return false;
        if (Is(header, "INFO") || Is(header, "adtl") || Is(header, "exif")) {
            position += 4;
            continue;
        }
        if (Is(header, "\0\0\0\0")) return true;
        if (Is(header, "data")) return false;
        if (end - position < 8 || !file.Read(position + 4, header + 4, 4)) return false;
        const std::uint64_t length = Get32(header + 4, bigEndian);
        const std::uint64_t padded = length + (length & 1u);
        if (position == body) {
            // The list's own type, when it is none of the bare markers, is
            // read as a sub-chunk whose size is the first item's name; that
            // is found too big and skipped, unless it is so big that the
            // count wraps.
            if (padded + 8 > 0xFFFFFFFFu) return false;
            position += 4;  // walked as what it is from here on
            continue;
        }
        if (length > end - position - 8) return false;
        position += 8 + padded;
        if (position > end) return true;  // only the pad byte is missing
    }
    return false;
}

// RIFF and RIFX (sizes big-endian), RF64 and BW64 (sizes past 4 GB in "ds64").
bool RiffChunksFit(const FileBytes& file, bool bigEndian, bool sizesInDs64) {
    std::uint64_t position = 12;
    std::uint64_t ds64DataSize = 0;
    bool haveDs64 = false;
    int formats = 0;
    for (int chunks = 0; chunks < MaxChunks; ++chunks) {
        // Fewer bytes than a chunk header left: every parser stops there.
        if (file.Length() - position < 8) return true;
        unsigned char header[8];
        if (!file.Read(position, header, sizeof header)) return false;
        if (EndsTheParse(header, position)) return true;
        std::uint64_t size = Get32(header + 4, bigEndian);
        const std::uint64_t body = position + 8;
        const std::uint64_t available = file.Length() - body;
        if (Is(header, "data")) {
            if (sizesInDs64 && size == 0xFFFFFFFFu && haveDs64) size = ds64DataSize;
            // Cut short or still being recorded: the parsers take the samples
            // up to the end of the file and stop there.
            if (size > available) return true;
        } else {
            if (size > available) return false;
            if (Is(header, "fmt ") && ++formats > 1) return false;
            if (Is(header, "LIST") && !ListFits(file, body, size, bigEndian)) return false;
            if (Is(header, "ds64") && sizesInDs64 && size >= 16) {
                unsigned char sizes[16];
                if (!file.Read(body, sizes, sizeof sizes)) return false;
                ds64DataSize = Get64(sizes + 8, false);
                haveDs64 = true;
            }
        }
        // Chunks are padded to an even length.
        position = body + size + (size & 1u);
        if (position > file.Length()) return true;  // only the pad byte is missing
    }
    return false;
}

bool Wave64ChunksFit(const FileBytes& file) {
    std::uint64_t position = 40;  // the riff GUID, the file's size, the wave GUID
    for (int chunks = 0; chunks < MaxChunks; ++chunks) {
        if (file.Length() - position < Wave64Header) return true;
        unsigned char header[Wave64Header];
        if (!file.Read(position, header, sizeof header)) return false;
        const std::uint64_t size = Get64(header + 16, false);
        const std::uint64_t available = file.Length() - position;
        if (size < Wave64Header) return false;
        if (size > available) return Is(header, "data");
        // Chunks start on 8-byte boundaries.
        position += size + ((8 - size % 8) % 8);
        if (position > file.Length()) return true;
    }
    return false;
}

// AIFF, AIFC, 8SVX and the other IFF forms: big-endian, padded to even.
bool IffChunksFit(const FileBytes& file) {
    std::uint64_t position = 12;
    for (int chunks = 0; chunks < MaxChunks; ++chunks) {
        if (file.Length() - position < 8) return true;
        unsigned char header[8];
        if (!file.Read(position, header, sizeof header)) return false;
        if (EndsTheParse(header, position)) return true;
        const std::uint64_t size = Get32(header + 4, true);
        const std::uint64_t body = position + 8;
        if (size > file.Length() - body) return Is(header, "SSND") || Is(header, "BODY");
        position = body + size + (size & 1u);
        if (position > file.Length()) return true;
    }
    return false;
}

// CAF: 64-bit big-endian sizes; the audio data's may be -1, "to the end".
bool CafChunksFit(const FileBytes& file) {
    std::uint64_t position = 8;
    for (int chunks = 0; chunks < MaxChunks; ++chunks) {
        if (file.Length() - position < 12) return true;
        unsigned char header[12];
        if (!file.Read(position, header, sizeof header)) return false;
        const std::uint64_t size = Get64(header + 4, true);
        const std::uint64_t body = position + 12;
        if (size > file.Length() - body) return Is(header, "data");
        position = body + size;
    }
    return false;
}

bool AuHeaderFits(const FileBytes& file, bool bigEndian) {
    unsigned char header[8];
    if (!file.Read(0, header, sizeof header)) return false;
    const std::uint64_t headerSize = Get32(header + 4, bigEndian);
    return headerSize >= AuMinimumHeader && headerSize <= file.Length();
}

}  // namespace

bool ContainerChunksFit(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file);
    if (end < 0) return false;
    const FileBytes bytes(file, static_cast<std::uint64_t>(end));
    unsigned char magic[16] = {};
    if (!bytes.Read(0, magic, sizeof magic) && !bytes.Read(0, magic, 4)) return true;
    if (Is(magic, "RIFF")) return RiffChunksFit(bytes, false, false);
    if (Is(magic, "RIFX")) return RiffChunksFit(bytes, true, false);
    if (Is(magic, "RF64") || Is(magic, "BW64")) return RiffChunksFit(bytes, false, true);
    if (std::memcmp(magic, Wave64Riff, sizeof Wave64Riff) == 0) return Wave64ChunksFit(bytes);
    if (Is(magic, "FORM")) return IffChunksFit(bytes);
    if (Is(magic, "caff")) return CafChunksFit(bytes);
    if (Is(magic, ".snd")) return AuHeaderFits(bytes, true);
    if (Is(magic, "dns.")) return AuHeaderFits(bytes, false);
    return true;
}

}  // namespace ostrel
