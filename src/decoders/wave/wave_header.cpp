#include "decoders/wave/wave_header.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "decoders/stream_decoder.h"
#include "platform/file_length.h"

namespace ostrel {

namespace {

constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatFloat = 3;
constexpr std::uint16_t FormatALaw = 6;
constexpr std::uint16_t FormatMuLaw = 7;
constexpr std::uint16_t FormatExtensible = 0xFFFE;
// WAVE_FORMAT_EXTENSIBLE: the 16 common bytes, cbSize, then 22 more.
constexpr std::uint32_t ExtensibleBytes = 40;

std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

bool ReadExactly(std::FILE* file, unsigned char* out, std::size_t size) {
    return std::fread(out, 1, size, file) == size;
}

WaveEncoding EncodingOf(std::uint16_t tag) {
    switch (tag) {
    case FormatPcm: return WaveEncoding::Pcm;
    case FormatFloat: return WaveEncoding::Float;
    case FormatMuLaw: return WaveEncoding::MuLaw;
    case FormatALaw: return WaveEncoding::ALaw;
    default: return WaveEncoding::Compressed;
    }
}

// `size` is the chunk's, `fmt` holds its first bytes (up to 40).
bool ParseFormat(const unsigned char* fmt, std::uint32_t size, WaveLayout& layout) {
    if (size < 16) return false;
    std::uint16_t tag = Le16(fmt);
    layout.channels = Le16(fmt + 2);
    layout.sampleRate = Le32(fmt + 4);
    layout.blockAlign = Le16(fmt + 12);
    layout.bitsPerSample = Le16(fmt + 14);
    if (tag == FormatExtensible) {
        if (size < ExtensibleBytes) return false;
        // The sub-format GUID starts with the plain format tag.
        tag = Le16(fmt + 24);
    }
    layout.formatTag = tag;
    layout.encoding = EncodingOf(tag);
    return true;
}

// Whether the fields can describe samples: compressed formats have block
// sizes of their own, the others one whole sample width per channel. The
// rate field is unsigned 32 bits; anything past MaxSampleRate (2^31 and up
// among it, negative as the int OpenAL takes) would play as silence.
bool FieldsFit(const WaveLayout& layout) {
    if (layout.channels == 0 || layout.blockAlign == 0) return false;
    if (layout.sampleRate == 0 || layout.sampleRate > MaxSampleRate) return false;
    if (layout.encoding == WaveEncoding::Compressed) return true;
    if (layout.blockAlign != layout.channels * ((layout.bitsPerSample + 7) / 8)) return false;
    const unsigned width = layout.blockAlign / layout.channels;
    switch (layout.encoding) {
    case WaveEncoding::Pcm: return width >= 1 && width <= 4;
    case WaveEncoding::Float: return width == 4 || width == 8;
    case WaveEncoding::MuLaw:
    case WaveEncoding::ALaw: return width == 1;
    case WaveEncoding::Compressed: break;
    }
    return true;
}

}  // namespace

WaveParse ParseWaveHeader(std::FILE* file, WaveLayout& layout) {
    layout = WaveLayout{};
    const std::optional<std::uint64_t> fileLength = platform::FileLength(file);
    if (!fileLength || *fileLength < 12 || std::fseek(file, 0, SEEK_SET) != 0)
        return WaveParse::NotWave;
    const auto length = static_cast<long>(*fileLength);

    unsigned char riff[12];
    if (!ReadExactly(file, riff, sizeof riff)) return WaveParse::NotWave;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return WaveParse::NotWave;
    }

    bool haveFormat = false;
    long position = 12;
    while (position + 8 <= length) {
        unsigned char chunk[8];
        if (std::fseek(file, position, SEEK_SET) != 0 || !ReadExactly(file, chunk, sizeof chunk)) {
            break;
        }
        const std::uint32_t size = Le32(chunk + 4);
        const long body = position + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Only the first 40 bytes matter; compressed formats append
            // their own fields (coefficients, samples per block), skipped.
            unsigned char fmt[ExtensibleBytes] = {};
            const std::uint32_t wanted = size < sizeof fmt ? size : sizeof fmt;
            if (static_cast<long>(size) > length - body || !ReadExactly(file, fmt, wanted) ||
                !ParseFormat(fmt, size, layout)) {
                return WaveParse::NotWave;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return WaveParse::NotWave;
            const long available = length - body;
            layout.dataOffset = body;
            layout.dataSize = static_cast<long>(size) > available
                                  ? static_cast<std::uint32_t>(available)
                                  : size;
            return FieldsFit(layout) ? WaveParse::Ok : WaveParse::Unsupported;
        }
        // Chunks are padded to an even length.
        position = body + static_cast<long>(size) + static_cast<long>(size & 1u);
    }
    return WaveParse::NotWave;
}

}  // namespace ostrel
