/*
 * Turns raw sample bytes in several encodings into float or signed 16-bit samples. Both converters
 * pick the encoding once per call, then walk the input, writing one output element per sample.
 * Integer samples pass through a common 32-bit scale, while the companded codes expand to 16-bit
 * values that the float path then scales down. Nothing is kept between calls.
 */
#include "decoders/pcm_conversion.h"

#include <cmath>
#include <cstring>

namespace ostrel {

namespace {

// Sign-extended integer sample of 1 to 4 little-endian bytes, in the top
// bits of an int32 so every width shares one scale.
std::int32_t IntegerSample(const unsigned char* p, unsigned bytes) {
    std::uint32_t value = 0;
    // The shift leaves the unused low bytes zero: with 2 bytes they land at bits 16 and 24, so 00
    // 40 becomes 0x40000000.
    for (unsigned b = 0; b < bytes; ++b) value |= static_cast<std::uint32_t>(p[b]) << (8 * (b + 4 - bytes));
    return static_cast<std::int32_t>(value);
}

double FloatSample(const unsigned char* p, unsigned bytes) {
    if (bytes == 8) {
        std::uint64_t bits = 0;
        for (unsigned b = 0; b < 8; ++b) bits |= static_cast<std::uint64_t>(p[b]) << (8 * b);
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Every width other than 8 is read as a four-byte float.
    std::uint32_t bits = 0;
    for (unsigned b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(p[b]) << (8 * b);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::int16_t Int16FromFloat(double value) {
    // NaN counts as silence rather than reaching lrint.
    if (!(value >= -1.0)) value = value < -1.0 ? -1.0 : 0.0;
    if (value > 1.0) value = 1.0;
    // Scaling by 32767 keeps full scale symmetric: 1.0 gives 32767 and -1.0 gives -32767, so
    // -32768 never comes out.
    return static_cast<std::int16_t>(std::lrint(value * 32767.0));
}

}  // namespace

std::int16_t MuLawToLinear(unsigned char code) {
    const unsigned u = ~code & 0xFFu;
    // The bias 0x84 is added before the segment shift and taken off after it. Code 0x00 inverts to
    // 0xFF: (120 + 132) << 7 is 32256, giving -32124; code 0xFF gives 0.
    const int magnitude = ((static_cast<int>(u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return static_cast<std::int16_t>((u & 0x80) != 0 ? 0x84 - magnitude : magnitude - 0x84);
}

std::int16_t ALawToLinear(unsigned char code) {
    const unsigned a = code ^ 0x55u;
    int magnitude = static_cast<int>(a & 0x0F) << 4;
    const unsigned segment = (a & 0x70) >> 4;
    if (segment == 0) {
        // Half a step, which puts the result mid-interval, so no code decodes to zero: 0xD5 gives
        // 8 and 0x55 gives -8.
        magnitude += 8;
    } else {
        magnitude = (magnitude + 0x108) << (segment - 1);
    }
    return static_cast<std::int16_t>((a & 0x80) != 0 ? magnitude : -magnitude);
}

void ConvertToFloat(SampleLayout layout, const unsigned char* in, std::size_t count, float* out) {
    const unsigned step = layout.bytes;
    switch (layout.encoding) {
        case SampleEncoding::SignedInt:
            for (std::size_t i = 0; i < count; ++i, in += step) {
                // Dividing by 2^31 fits every width, since the sample sits in the top bits: 16-bit
                // -32768 gives exactly -1.0.
                out[i] = static_cast<float>(IntegerSample(in, step)) * (1.0f / 2147483648.0f);
            }
            break;
        case SampleEncoding::UnsignedInt:
            for (std::size_t i = 0; i < count; ++i, in += step) {
                out[i] = static_cast<float>(static_cast<int>(*in) - 128) * (1.0f / 128.0f);
            }
            break;
        case SampleEncoding::Float:
            for (std::size_t i = 0; i < count; ++i, in += step) {
                // Not clamped: values beyond full scale and NaN carry over, unlike in
                // ConvertToInt16.
                out[i] = static_cast<float>(FloatSample(in, step));
            }
            break;
        case SampleEncoding::MuLaw:
            for (std::size_t i = 0; i < count; ++i, ++in) {
                out[i] = static_cast<float>(MuLawToLinear(*in)) * (1.0f / 32768.0f);
            }
            break;
        case SampleEncoding::ALaw:
            for (std::size_t i = 0; i < count; ++i, ++in) {
                out[i] = static_cast<float>(ALawToLinear(*in)) * (1.0f / 32768.0f);
            }
            break;
    }
}

void ConvertToInt16(SampleLayout layout, const unsigned char* in, std::size_t count,
                    std::int16_t* out) {
    const unsigned step = layout.bytes;
    switch (layout.encoding) {
        case SampleEncoding::SignedInt:
            for (std::size_t i = 0; i < count; ++i, in += step) {
                // Keeps the top 16 bits without rounding or dither: 24-bit 0x123456 becomes
                // 0x1234, and 8-bit samples gain a zero low byte.
                out[i] = static_cast<std::int16_t>(IntegerSample(in, step) >> 16);
            }
            break;
        case SampleEncoding::UnsignedInt:
            for (std::size_t i = 0; i < count; ++i, ++in) {
                // Silence is 128, so 0 maps to -32768 and 255 to 32512.
                out[i] = static_cast<std::int16_t>((static_cast<int>(*in) - 128) * 256);
            }
            break;
        case SampleEncoding::Float:
            for (std::size_t i = 0; i < count; ++i, in += step) out[i] = Int16FromFloat(FloatSample(in, step));
            break;
        case SampleEncoding::MuLaw:
            for (std::size_t i = 0; i < count; ++i, ++in) out[i] = MuLawToLinear(*in);
            break;
        case SampleEncoding::ALaw:
            for (std::size_t i = 0; i < count; ++i, ++in) out[i] = ALawToLinear(*in);
            break;
    }
}

}  // namespace ostrel
