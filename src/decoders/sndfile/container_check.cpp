#include "decoders/sndfile/container_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>

#include "platform/file_length.h"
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

// Sub-chunks whose text libsndfile copies into a 2048-byte buffer: it skips
// the rest of the list at one that would not fit.
bool IsBufferedItem(const unsigned char* id) {
    static const char* const Names[] = {"ISFT", "ICOP", "IARL", "IART", "ICMT", "ICRD",
                                        "IENG", "IGNR", "INAM", "IPRD", "ISBJ", "ISRC",
                                        "IAUT", "ITRK", "labl", "DISP", "ltxt", "note"};
    return std::any_of(std::begin(Names), std::end(Names),
                       [id](const char* name) { return Is(id, name); });
}

// A LIST's contents walked as libsndfile 1.2.0's WAVE parser walks them,
// its count of bytes read kept in 32 bits as it keeps it. "INFO" and "adtl"
// are bare markers wherever they stand, and any other name, the list's own
// type among them, is followed by a size. A zero marker, or an item too big
// for what is left, makes it skip to the list's end; "data" sends it back
// into the file's chunks mid-list, and "exif" into a parser of its own,
// which no walk here follows, so those are refused. An item so big that
// adding it wraps the count passes its check and sends the parser back over
// the same bytes for ever: refused. So is a list the parser would leave
// anywhere but at its end, where the walk of the file's chunks goes on.
bool ListFits(const FileBytes& file, std::uint64_t body, std::uint64_t size, bool bigEndian) {
    // Of 8 bytes or fewer it reads one marker and skips the rest, by a
    // negative count below 4.
    if (size < 4) return false;
    if (size <= 8) return true;
    const auto length = static_cast<std::uint32_t>(size);
    std::uint32_t read = 0;
    // Skipping to the end moves forward only: past it already, the parser
    // stays where it is.
    const auto skipsToTheEnd = [&] { return read <= length; };
    for (int items = 0; items < MaxChunks && read < length; ++items) {
        unsigned char header[8];
        if (!file.Read(body + read, header, 4)) return false;
        read += 4;
        if (Is(header, "INFO") || Is(header, "adtl")) continue;
        if (Is(header, "data") || Is(header, "exif")) return false;
        if (Is(header, "\0\0\0\0")) return skipsToTheEnd();
        if (!file.Read(body + read, header + 4, 4)) return false;
        read += 4;
        std::uint32_t item = Get32(header + 4, bigEndian);
        item += item & 1u;  // in 32 bits, as libsndfile pads it
        if (Is(header, "labl")) {
            // Its label's id is read with the size, and counted in it.
            read += 4;
            item -= 4;
            if (item < 1) return skipsToTheEnd();
        }
        if (IsBufferedItem(header) && item >= 2048) return skipsToTheEnd();
        if (static_cast<std::uint64_t>(read) + item > 0xFFFFFFFFu) return false;
        if (read + item > length) return skipsToTheEnd();
        // DISP, ltxt and note end the list whatever they hold.
        if (Is(header, "DISP") || Is(header, "ltxt") || Is(header, "note")) return skipsToTheEnd();
        read += item;
    }
    return read == length;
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
    const std::optional<std::uint64_t> length = platform::FileLength(file);
    if (!length) return false;
    const FileBytes bytes(file, *length);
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
