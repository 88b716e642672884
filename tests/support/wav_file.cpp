/*
 * Generates test tones, encodes them as WAV bytes in a chosen layout, and decodes WAV or
 * headerless 16-bit files again. EncodeWav builds the sample data and the format chunk separately,
 * then joins them with optional LIST chunks and fills in the RIFF size last. ReadWav walks the
 * chunks in file order and needs the format chunk before the data chunk. Multi-byte values are put
 * together and taken apart byte by byte, least significant first. File and format problems are
 * reported as GoogleTest failures.
 */
#include "support/wav_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ostrel::test {
namespace {

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// The low half goes first: 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Byte by byte: GCC 12 at -O3 misreads a 4-byte range insert here as an
// overflow (-Wstringop-overflow).
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

void PutListChunk(std::vector<std::uint8_t>& out) {
    static const char info[] = "INFOISFT\x06\0\0\0sox14\0IART\x03\0\0\0ab\0";
    const std::uint32_t size = sizeof(info) - 1;  // odd on purpose: 27 bytes plus a pad byte
    PutTag(out, "LIST");
    // The size field leaves out the pad byte, so a reader that steps by the size alone lands one
    // byte short of the next chunk.
    Put32(out, size);
    out.insert(out.end(), info, info + size);
    if (size % 2 != 0) out.push_back(0);
}

std::uint32_t Get32(const std::vector<std::uint8_t>& in, std::size_t at) {
    return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
           static_cast<std::uint32_t>(in[at + 2]) << 16 |
           static_cast<std::uint32_t>(in[at + 3]) << 24;
}

unsigned Get16(const std::vector<std::uint8_t>& in, std::size_t at) {
    return static_cast<unsigned>(in[at]) | static_cast<unsigned>(in[at + 1]) << 8;
}

}  // namespace

std::vector<float> Sine(double frequency, double seconds, int rate, int channels, double amplitude,
                        unsigned channelMask) {
    // Rounding rather than truncating keeps 0.1 s at 22050 Hz at 2205 frames even if the product
    // falls a hair short.
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = amplitude *
                         std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate);
        // Samples are interleaved and bit c of the mask switches channel c on. With two channels
        // and a mask of 1, the tone is on the first channel and the second is silent.
        for (int c = 0; c < channels; ++c) {
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                (channelMask >> c & 1u) ? static_cast<float>(v) : 0.0f;
        }
    }
    return out;
}

std::vector<std::uint8_t> EncodeWav(const std::vector<float>& samples, int channels, int rate,
                                    int bits, const WavLayout& layout) {
    std::vector<std::uint8_t> data;
    const int bytesPerSample = bits / 8;
    for (float s : samples) {
        // Clamping keeps out-of-range input from wrapping round to the opposite sign in the
        // integer formats.
        const double c = std::max(-1.0, std::min(1.0, static_cast<double>(s)));
        // Tag 3 means IEEE float. Any other tag falls through to the integer branches, so a
        // different tag changes the header but not how the samples are encoded.
        if (layout.formatTag == 3 && bits == 64) {
            std::uint64_t u;
            std::memcpy(&u, &c, 8);
            Put32(data, static_cast<std::uint32_t>(u));
            Put32(data, static_cast<std::uint32_t>(u >> 32));
        } else if (layout.formatTag == 3) {
            float f = static_cast<float>(c);
            std::uint32_t u;
            std::memcpy(&u, &f, 4);
            Put32(data, u);
        } else if (bits == 8) {
            // 8-bit WAV samples are unsigned around 128: -1.0 becomes 1, 0 becomes 128 and 1.0
            // becomes 255.
            data.push_back(static_cast<std::uint8_t>(std::lround(c * 127.0) + 128));
        } else {
            // At 16 bits the scale is 32767, so 1.0 is stored as FF 7F and -1.0 as -32767. At 24
            // bits 0.5 rounds to 0x400000 and is stored as 00 00 40.
            const double scale = std::ldexp(1.0, bits - 1) - 1.0;
            auto v = static_cast<std::int64_t>(std::llround(c * scale));
            for (int b = 0; b < bytesPerSample; ++b) {
                data.push_back(
                    static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) >> (8 * b)) & 0xFF));
            }
        }
    }

    std::vector<std::uint8_t> fmt;
    // A 40-byte chunk is the extensible form: the leading tag is 0xFFFE and the real one moves
    // into the subformat. The 16 basic bytes, the 2-byte extra size and 22 extra bytes add up to
    // 40.
    const bool extensible = layout.fmtSize == 40;
    Put16(fmt, extensible ? 0xFFFEu : static_cast<unsigned>(layout.formatTag));
    Put16(fmt, static_cast<unsigned>(channels));
    Put32(fmt, static_cast<std::uint32_t>(rate));
    Put32(fmt, static_cast<std::uint32_t>(rate * channels * bytesPerSample));
    Put16(fmt, static_cast<unsigned>(channels * bytesPerSample));
    Put16(fmt, static_cast<unsigned>(bits));
    if (layout.fmtSize >= 18) {
        // Compressed formats carry fields of their own after cbSize.
        const unsigned extra = extensible ? 22u : static_cast<unsigned>(layout.fmtSize - 18);
        Put16(fmt, extra);
        if (!extensible) fmt.insert(fmt.end(), extra, 0);
    }
    if (extensible) {
        Put16(fmt, static_cast<unsigned>(bits));
        // The speaker mask has six bits set for 6 channels and front left and right for 2; any
        // other count gets front centre.
        Put32(fmt, channels == 6 ? 0x3Fu : channels == 2 ? 0x3u : 0x4u);
        // KSDATAFORMAT_SUBTYPE_PCM or _IEEE_FLOAT: the tag, then the fixed GUID tail.
        static const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        Put16(fmt, static_cast<unsigned>(layout.formatTag));
        fmt.insert(fmt.end(), tail, tail + 14);
    }

    std::vector<std::uint8_t> out;
    PutTag(out, "RIFF");
    // A placeholder until the total length is known; the loop at the end overwrites these four
    // bytes.
    Put32(out, 0);
    PutTag(out, "WAVE");
    if (layout.listChunkFirst) PutListChunk(out);
    PutTag(out, "fmt ");
    Put32(out, static_cast<std::uint32_t>(fmt.size()));
    out.insert(out.end(), fmt.begin(), fmt.end());
    if (layout.listChunkBetween) PutListChunk(out);
    PutTag(out, "data");
    // A declared size of 0 or more replaces the true one in the header only. The samples are still
    // written in full, which lets a test imitate an unfinished or inconsistent file.
    Put32(out, layout.declaredDataBytes >= 0 ? static_cast<std::uint32_t>(layout.declaredDataBytes)
                                             : static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) out.push_back(0);
    if (layout.trailingChunk) PutListChunk(out);
    // The RIFF size leaves out its own tag and size field. Ten 16-bit mono samples with a 16-byte
    // format chunk and no LIST chunks make 64 bytes, so the field says 56.
    const auto riff = static_cast<std::uint32_t>(out.size() - 8);
    for (int b = 0; b < 4; ++b)
        out[4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(riff >> (8 * b));
    return out;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // ASSERT_TRUE returns from this function only, so the caller carries on after a failed write
    // unless it checks for a fatal failure.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

void WriteWav(const std::string& path, const std::vector<float>& samples, int channels, int rate,
              int bits, const WavLayout& layout) {
    WriteFile(path, EncodeWav(samples, channels, rate, bits, layout));
}

// A file that cannot be opened gives an empty vector, which ReadWav then rejects by its length
// check.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

Pcm ReadWav(const std::string& path) {
    const std::vector<std::uint8_t> in = ReadFile(path);
    Pcm pcm;
    if (in.size() < 12 || std::memcmp(in.data(), "RIFF", 4) != 0 ||
        std::memcmp(in.data() + 8, "WAVE", 4) != 0) {
        ADD_FAILURE() << path << " is not a RIFF/WAVE file (" << in.size() << " bytes)";
        return pcm;
    }
    unsigned tag = 0;
    std::size_t at = 12;
    while (at + 8 <= in.size()) {
        const std::uint32_t size = Get32(in, at + 4);
        const std::size_t body = at + 8;
        if (std::memcmp(in.data() + at, "fmt ", 4) == 0 && body + 16 <= in.size()) {
            tag = Get16(in, body);
            pcm.channels = static_cast<int>(Get16(in, body + 2));
            pcm.rate = static_cast<int>(Get32(in, body + 4));
            pcm.bits = static_cast<int>(Get16(in, body + 14));
            // Offset 24 is where the extensible form keeps the real tag, as the first two bytes of
            // the subformat.
            if (tag == 0xFFFE && size >= 40 && body + 26 <= in.size()) tag = Get16(in, body + 24);
        } else if (std::memcmp(in.data() + at, "data", 4) == 0) {
            if (pcm.channels == 0) break;
            // A writer that never finished leaves the size at 0 or too large: read what is there.
            std::size_t end = std::min<std::size_t>(in.size(), body + size);
            if (size == 0 || size == 0xFFFFFFFFu) end = in.size();
            pcm.isFloat = tag == 3;
            const std::size_t step = static_cast<std::size_t>(pcm.bits / 8);
            // The bound drops an incomplete sample at the end of a truncated file instead of
            // reading past the buffer.
            for (std::size_t p = body; p + step <= end; p += step) {
                float v = 0.0f;
                if (pcm.isFloat) {
                    const std::uint32_t u = Get32(in, p);
                    std::memcpy(&v, &u, 4);
                } else if (pcm.bits == 8) {
                    v = static_cast<float>(static_cast<int>(in[p]) - 128) / 128.0f;
                } else {
                    std::int64_t s = 0;
                    for (std::size_t b = 0; b < step; ++b)
                        s |= static_cast<std::int64_t>(in[p + b]) << (8 * b);
                    const int shift = 64 - pcm.bits;
                    // Shifting up and back down copies the sign bit into the upper bytes. The
                    // 24-bit bytes 00 00 C0 start as 0xC00000, become -4194304 and end up as -0.5.
                    s = static_cast<std::int64_t>(static_cast<std::uint64_t>(s) << shift) >> shift;
                    v = static_cast<float>(static_cast<double>(s) / std::ldexp(1.0, pcm.bits - 1));
                }
                pcm.samples.push_back(v);
            }
            return pcm;
        }
        // Chunks start at even distances, so the pad byte after an odd-sized body is skipped too.
        at = body + size + (size % 2);
    }
    ADD_FAILURE() << path << " has no readable fmt/data chunks";
    // A fresh Pcm is returned so that values from a format chunk without usable data do not reach
    // the caller.
    return Pcm{};
}

std::vector<std::int16_t> ReadRaw16(const std::string& path) {
    const std::vector<std::uint8_t> in = ReadFile(path);
    // The halved size ignores an odd last byte. The bytes 00 80 read back as -32768.
    std::vector<std::int16_t> out(in.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::int16_t>(in[2 * i] | in[2 * i + 1] << 8);
    }
    return out;
}

}  // namespace ostrel::test
