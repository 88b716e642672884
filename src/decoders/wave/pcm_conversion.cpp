/*
 * Turns stored audio samples into 32-bit float or 16-bit integer output, one sample at a time,
 * with channels left interleaved as they arrive. The two public converters switch on the encoding.
 * Integers pass through a loop that lifts every width into the top of an int32 before a
 * caller-supplied lambda scales it, floats go through a similar loop, and G.711 codes index tables
 * built from the two expansion functions. Apart from those tables, which do not change once built,
 * calls share no state.
 */
#include "decoders/wave/pcm_conversion.h"

#include <cmath>
#include <cstring>

namespace ostrel {

namespace {

// Sign-extended integer sample of 1 to 4 little-endian bytes, in the top
// bits of an int32 so every width shares one scale.
std::int32_t IntegerSample(const unsigned char* p, unsigned bytes) {
    // Built unsigned, since shifting a byte into the sign bit of a signed int is a trap. With 3
    // bytes the shifts are 8, 16 and 24, so the low byte stays zero.
    std::uint32_t value = 0;
    for (unsigned b = 0; b < bytes; ++b)
        value |= static_cast<std::uint32_t>(p[b]) << (8 * (b + 4 - bytes));
    return static_cast<std::int32_t>(value);
}

// WAVE stores floats little-endian, as the machines this builds for are;
// the bytes are copied as they stand.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stored floats are read in host order");

double FloatSample(const unsigned char* p, unsigned bytes) {
    if (bytes == 8) {
        // Copied rather than read through a cast pointer, because a sample may start at any byte
        // address.
        double value = 0.0;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    float value = 0.0f;
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::int16_t Int16FromFloat(double value) {
    // NaN counts as silence rather than reaching lrint.
    if (!(value >= -1.0)) value = value < -1.0 ? -1.0 : 0.0;
    if (value > 1.0) value = 1.0;
    // Scaling by 32767 keeps 1.0 inside int16; -1.0 gives -32767, so -32768 is never produced.
    return static_cast<std::int16_t>(std::lrint(value * 32767.0));
}

}  // namespace

std::int16_t MuLawToLinear(unsigned char code) {
    // Codes are stored inverted. 0xFF becomes 0 and yields 0x84 - 0x84 = 0; 0x00 becomes 0xFF and
    // yields 0x84 - (0xFC << 7) = -32124.
    const unsigned u = ~code & 0xFFu;
    const int magnitude = ((static_cast<int>(u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return static_cast<std::int16_t>((u & 0x80) != 0 ? 0x84 - magnitude : magnitude - 0x84);
}

std::int16_t ALawToLinear(unsigned char code) {
    // The XOR undoes the stored bit toggling; a set top bit then means positive. 0xD5 becomes 0x80
    // and yields 8, while 0x55 becomes 0 and yields -8, so no code gives exact zero.
    const unsigned a = code ^ 0x55u;
    int magnitude = static_cast<int>(a & 0x0F) << 4;
    const unsigned segment = (a & 0x70) >> 4;
    // Segment 0 has no implied leading bit and shares segment 1's step of 16: it ends at 248 and
    // segment 1 starts at 264.
    if (segment == 0) {
        magnitude += 8;
    } else {
        magnitude = (magnitude + 0x108) << (segment - 1);
    }
    return static_cast<std::int16_t>((a & 0x80) != 0 ? magnitude : -magnitude);
}

namespace {

// The G.711 expansions, built once: a table lookup a sample instead of the
// bit arithmetic.
struct LawTables {
    std::int16_t mu[256];
    std::int16_t a[256];
    LawTables() {
        for (unsigned code = 0; code < 256; ++code) {
            mu[code] = MuLawToLinear(static_cast<unsigned char>(code));
            a[code] = ALawToLinear(static_cast<unsigned char>(code));
        }
    }
};

const LawTables& Laws() {
    // Built on the first call, which C++ makes safe across threads; both tables are filled even if
    // one law is used.
    static const LawTables tables;
    return tables;
}

// One loop per stored width, so the compiler sees constant widths and
// shifts; `convert` turns a sign-extended sample in the top bits of an
// int32 into the output type.
template <typename Out, typename Convert>
void ConvertIntegers(unsigned bytes, const unsigned char* in, std::size_t count, Out* out,
                     Convert convert) {
    switch (bytes) {
    case 2:
        for (std::size_t i = 0; i < count; ++i, in += 2) {
            out[i] = convert(static_cast<std::int32_t>(static_cast<std::uint32_t>(in[0]) << 16 |
                                                       static_cast<std::uint32_t>(in[1]) << 24));
        }
        break;
    case 3:
        for (std::size_t i = 0; i < count; ++i, in += 3) {
            out[i] = convert(static_cast<std::int32_t>(static_cast<std::uint32_t>(in[0]) << 8 |
                                                       static_cast<std::uint32_t>(in[1]) << 16 |
                                                       static_cast<std::uint32_t>(in[2]) << 24));
        }
        break;
    case 4:
        for (std::size_t i = 0; i < count; ++i, in += 4) {
            out[i] = convert(static_cast<std::int32_t>(static_cast<std::uint32_t>(in[0]) |
                                                       static_cast<std::uint32_t>(in[1]) << 8 |
                                                       static_cast<std::uint32_t>(in[2]) << 16 |
                                                       static_cast<std::uint32_t>(in[3]) << 24));
        }
        break;
    default:
        for (std::size_t i = 0; i < count; ++i, in += bytes)
            out[i] = convert(IntegerSample(in, bytes));
        break;
    }
}

template <typename Out, typename Convert>
void ConvertFloats(unsigned bytes, const unsigned char* in, std::size_t count, Out* out,
                   Convert convert) {
    if (bytes == 8) {
        for (std::size_t i = 0; i < count; ++i, in += 8) out[i] = convert(FloatSample(in, 8));
    } else {
        // Any width but 8 is read as 4 bytes, so callers must pass only those two.
        for (std::size_t i = 0; i < count; ++i, in += 4) out[i] = convert(FloatSample(in, 4));
    }
}

}  // namespace

// `count` is samples, not frames: `in` must hold `count` times the sample width in bytes, and
// `out` must have room for `count` values.
void ConvertToFloat(SampleLayout layout, const unsigned char* in, std::size_t count, float* out) {
    switch (layout.encoding) {
    case SampleEncoding::SignedInt:
        ConvertIntegers(layout.bytes, in, count, out, [](std::int32_t v) {
            return static_cast<float>(v) * (1.0f / 2147483648.0f);
        });
        break;
    case SampleEncoding::UnsignedInt:
        for (std::size_t i = 0; i < count; ++i, in += layout.bytes) {
            // Byte 0 gives -1.0, 128 gives 0 and 255 gives 0.9921875.
            out[i] = static_cast<float>(static_cast<int>(*in) - 128) * (1.0f / 128.0f);
        }
        break;
    case SampleEncoding::Float:
        // Values beyond full scale pass through unclamped, unlike in the 16-bit conversion.
        ConvertFloats(layout.bytes, in, count, out, [](double v) { return static_cast<float>(v); });
        break;
    case SampleEncoding::MuLaw:
    case SampleEncoding::ALaw: {
        const std::int16_t* table = layout.encoding == SampleEncoding::MuLaw ? Laws().mu : Laws().a;
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<float>(table[in[i]]) * (1.0f / 32768.0f);
        break;
    }
    }
}

void ConvertToInt16(SampleLayout layout, const unsigned char* in, std::size_t count,
                    std::int16_t* out) {
    switch (layout.encoding) {
    case SampleEncoding::SignedInt:
        // The shift drops low bits without rounding: 24-bit 0x1234FF arrives as 0x1234FF00 and
        // leaves as 0x1234.
        ConvertIntegers(layout.bytes, in, count, out,
                        [](std::int32_t v) { return static_cast<std::int16_t>(v >> 16); });
        break;
    case SampleEncoding::UnsignedInt:
        for (std::size_t i = 0; i < count; ++i, in += layout.bytes) {
            // Spans -32768 for byte 0 to 32512 for byte 255, so the cast cannot overflow.
            out[i] = static_cast<std::int16_t>((static_cast<int>(*in) - 128) * 256);
        }
        break;
    case SampleEncoding::Float:
        ConvertFloats(layout.bytes, in, count, out, [](double v) { return Int16FromFloat(v); });
        break;
    case SampleEncoding::MuLaw:
    case SampleEncoding::ALaw: {
        const std::int16_t* table = layout.encoding == SampleEncoding::MuLaw ? Laws().mu : Laws().a;
        for (std::size_t i = 0; i < count; ++i) out[i] = table[in[i]];
        break;
    }
    }
}

}  // namespace ostrel
