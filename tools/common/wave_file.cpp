/*
 * Writes 16-bit PCM WAVE files, repairs their size fields and sums up what a file holds.
 * FindLayout, which walks the chunks in the first HeadBytes bytes, serves both FinishWaveFile and
 * SummariseWave; a data chunk that begins beyond those bytes is not found. WaveWriter puts down a
 * header with zero sizes, appends samples, and in Close leaves it to FinishWaveFile to derive the
 * sizes from the file's length.
 */
#include "common/wave_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/write_all.h"

namespace ostrel::tools {
namespace {

// Far enough to pass the "fmt " chunk of any writer the tools use (OpenAL
// Soft's extensible header, the library's 46 bytes) and a LIST chunk or two.
constexpr std::size_t HeadBytes = 1024;

std::uint32_t Le32(const unsigned char* p) {
    // The bytes are widened before the shift: a plain unsigned char would become an int, and a top
    // byte of 0x80 or more shifted by 24 would reach its sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
unsigned Le16(const unsigned char* p) {
    return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8;
}

void PutLe32(unsigned char* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}
void PutLe16(unsigned char* p, unsigned value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

// Where the chunks that matter are, in the first bytes of a WAVE file.
struct WaveLayout {
    unsigned formatTag = 0;
    unsigned channels = 0;
    std::uint32_t rate = 0;
    unsigned blockAlign = 0;
    unsigned bits = 0;
    std::size_t dataSizeAt = 0;  // the data chunk's size field
    std::size_t dataStart = 0;
    std::uint32_t declaredData = 0;
};

// Walks the chunks in `head`; false when it is no WAVE file with both chunks.
bool FindLayout(const unsigned char* head, std::size_t size, WaveLayout& layout) {
    if (size < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::uint32_t chunk = Le32(head + at + 4);
        if (std::memcmp(head + at, "fmt ", 4) == 0) {
            // Both the declared size and the bytes at hand must cover the 16 that are read below.
            if (chunk < 16 || at + 8 + 16 > size) return false;
            const unsigned char* fmt = head + at + 8;
            layout.formatTag = Le16(fmt);
            layout.channels = Le16(fmt + 2);
            layout.rate = Le32(fmt + 4);
            layout.blockAlign = Le16(fmt + 12);
            layout.bits = Le16(fmt + 14);
            // WAVE_FORMAT_EXTENSIBLE names the real encoding in its sub-format.
            if (layout.formatTag == 0xFFFE && chunk >= 40 && at + 8 + 26 <= size)
                layout.formatTag = Le16(fmt + 24);
            haveFormat = true;
        } else if (std::memcmp(head + at, "data", 4) == 0) {
            layout.dataSizeAt = at + 4;
            layout.dataStart = at + 8;
            layout.declaredData = chunk;
            // The format has to come before the data. A zero blockAlign is refused because both
            // callers divide by it.
            return haveFormat && layout.blockAlign > 0 && layout.channels > 0;
        }
        // Chunks are padded to an even length: one of 5 bytes at offset 12 puts the next at 12 + 8
        // + 5 + 1 = 26.
        const std::size_t next = at + 8 + static_cast<std::size_t>(chunk) + (chunk & 1u);
        // A huge chunk size can wrap a 32-bit size_t, and the walk would then go backwards and
        // might not end.
        if (next <= at) return false;
        at = next;
    }
    return false;
}

// read() and write() at an offset, through lseek: pread and pwrite are not
// on POSIX's list of functions a signal handler may call.
bool ReadAt(int fd, off_t offset, unsigned char* data, std::size_t size, std::size_t& got) {
    got = 0;
    if (lseek(fd, offset, SEEK_SET) != offset) return false;
    while (got < size) {
        const ssize_t n = read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        // Reaching the end of the file is a success with `got` below `size`, so a file shorter
        // than the head can still be examined.
        if (n <= 0) return n == 0;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAt(int fd, off_t offset, const unsigned char* data, std::size_t size) {
    return lseek(fd, offset, SEEK_SET) == offset && WriteAll(fd, data, size);
}

}  // namespace

long long FinishWaveFile(const char* path) noexcept {
    // Opened by name for reading and writing, so a WaveWriter closes its own descriptor before it
    // calls this.
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    long long result = -1;
    unsigned char head[HeadBytes];
    std::size_t got = 0;
    struct stat info {};
    WaveLayout layout;
    if (fstat(fd, &info) == 0 && ReadAt(fd, 0, head, sizeof head, got) &&
        FindLayout(head, got, layout) &&
        static_cast<std::uint64_t>(info.st_size) >= layout.dataStart) {
        std::uint64_t data = static_cast<std::uint64_t>(info.st_size) - layout.dataStart;
        // The RIFF size field must hold the header's bytes too.
        const std::uint64_t largest = 0xFFFFFFFFull - (layout.dataStart - 8);
        // Limits the data to what 32-bit sizes can express, then rounds down to whole frames. A
        // file of 1050 bytes with data at 44 and 4-byte frames holds 1006 bytes, of which 1004
        // stay; the file is cut to 1048 and the RIFF size becomes 36 + 1004 = 1040.
        data = std::min(data, largest) / layout.blockAlign * layout.blockAlign;
        const auto length = static_cast<off_t>(layout.dataStart + data);
        unsigned char field[4];
        // Cutting comes first: if it fails, the later steps are skipped and the sizes in the
        // header stay as they were.
        bool ok = length == info.st_size || ftruncate(fd, length) == 0;
        PutLe32(field, static_cast<std::uint32_t>(data));
        ok = ok && WriteAt(fd, static_cast<off_t>(layout.dataSizeAt), field, 4);
        PutLe32(field, static_cast<std::uint32_t>(layout.dataStart - 8 + data));
        ok = ok && WriteAt(fd, 4, field, 4);
        if (ok) result = static_cast<long long>(data);
    }
    close(fd);
    return result;
}

WaveSummary SummariseWave(const std::string& path) {
    WaveSummary summary;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return summary;
    unsigned char head[HeadBytes];
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    WaveLayout layout;
    if (!FindLayout(head, got, layout) ||
        std::fseek(file, static_cast<long>(layout.dataStart), SEEK_SET) != 0) {
        std::fclose(file);
        return summary;
    }
    summary.valid = true;
    summary.channels = static_cast<int>(layout.channels);
    summary.rate = static_cast<int>(layout.rate);
    summary.bits = static_cast<int>(layout.bits);
    const bool integerPcm = layout.formatTag == 1;
    // 8-bit PCM is unsigned: its silence is 128.
    const unsigned char silence = integerPcm && layout.bits == 8 ? 0x80 : 0x00;
    std::uint64_t bytes = 0;
    std::vector<unsigned char> block(1 << 16);
    for (;;) {
        const std::size_t n = std::fread(block.data(), 1, block.size(), file);
        if (n == 0) break;
        bytes += n;
        // Once a sound is found the search stops, but reading goes on, since the frame count needs
        // the bytes up to the end.
        if (!summary.holdsSound && integerPcm) {
            summary.holdsSound = std::any_of(block.begin(), block.begin() + static_cast<long>(n),
                                             [&](unsigned char b) { return b != silence; });
        }
        // Reads are of an even size, so samples never straddle two.
        if (integerPcm && layout.bits == 16) {
            for (std::size_t i = 0; i + 1 < n; i += 2) {
                const int sample = static_cast<std::int16_t>(block[i] | (block[i + 1] << 8));
                // -32767 counts as full scale as well as -32768, because WaveWriter scales -1.0 to
                // -32767.
                if (sample >= 32767 || sample <= -32767) ++summary.fullScale;
            }
            summary.samples += n / 2;
        }
    }
    std::fclose(file);
    // A writer that was stopped may not have counted its data; the file's
    // length is what it holds.
    summary.frames = bytes / layout.blockAlign;
    return summary;
}

WaveWriter::~WaveWriter() {
    // Only releases the descriptor; a writer destroyed without Close leaves the zero sizes in the
    // header.
    if (fd_ >= 0) close(fd_);
}

void FillPcmWaveHeader(unsigned char (&header)[PcmWaveHeaderBytes], int channels, int rate) {
    std::memset(header, 0, sizeof header);
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe32(header + 16, 16);
    PutLe16(header + 20, 1);
    PutLe16(header + 22, static_cast<unsigned>(channels));
    PutLe32(header + 24, static_cast<std::uint32_t>(rate));
    // Bytes per second: 44100 Hz in stereo gives 44100 * 2 * 2 = 176400.
    PutLe32(header + 28, static_cast<std::uint32_t>(rate * channels * 2));
    PutLe16(header + 32, static_cast<unsigned>(channels * 2));
    PutLe16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
}

bool WaveWriter::Open(const std::string& path, int channels, int rate) {
    // O_EXCL makes an existing file an error instead of overwriting it, and mode 0600 keeps the
    // new one to its owner.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    path_ = path;
    unsigned char header[PcmWaveHeaderBytes];
    FillPcmWaveHeader(header, channels, rate);
    return WriteAll(fd_, header, sizeof header);
}

bool WaveWriter::Write(const float* samples, std::size_t count) {
    // `count` is in samples over all channels, not frames, at two bytes a sample. The buffer is a
    // member so that later calls can reuse its memory.
    block_.resize(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        const float clipped = std::clamp(samples[i], -1.0f, 1.0f);
        const auto value = static_cast<int>(std::lround(clipped * 32767.0f));
        // The mask keeps the low 16 bits of the two's complement value: -1.0 becomes -32767, then
        // 0x8001, stored as the bytes 01 80.
        PutLe16(block_.data() + 2 * i, static_cast<unsigned>(value) & 0xFFFFu);
    }
    return WriteAll(fd_, block_.data(), block_.size());
}

bool WaveWriter::Close() {
    if (fd_ < 0) return false;
    const int fd = fd_;
    // Cleared before closing, so that neither a second Close nor the destructor closes a
    // descriptor number that may by then belong to another file.
    fd_ = -1;
    // The sizes are filled in from what reached the file.
    return close(fd) == 0 && FinishWaveFile(path_.c_str()) >= 0;
}

}  // namespace ostrel::tools
