#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

/// How the samples of a sound file are stored, as far as conversion cares.
enum class SampleEncoding {
    SignedInt,    ///< little-endian two's complement, 2 to 4 bytes
    UnsignedInt,  ///< 8-bit with 128 as silence
    Float,        ///< little-endian IEEE 754, 4 or 8 bytes
    MuLaw,        ///< ITU-T G.711 mu-law, 1 byte
    ALaw,         ///< ITU-T G.711 A-law, 1 byte
};

/// One stored sample's encoding and width in bytes.
struct SampleLayout {
    SampleEncoding encoding;
    unsigned bytes;
};

/// Converts `count` stored samples to floats in [-1, 1): integers are scaled
/// by their full range (a 24-bit sample by 2^-23), doubles rounded to float,
/// G.711 codes expanded to their 16-bit value first. These are the values
/// libsndfile's float reader gives for the same samples.
void ConvertToFloat(SampleLayout layout, const unsigned char* in, std::size_t count, float* out);

/// Converts `count` stored samples to 16-bit integers: wider integers keep
/// their top 16 bits, floats are clamped to [-1, 1] and scaled by 32767,
/// G.711 codes are expanded exactly.
void ConvertToInt16(SampleLayout layout, const unsigned char* in, std::size_t count,
                    std::int16_t* out);

/// The 16-bit linear value of a G.711 code.
std::int16_t MuLawToLinear(unsigned char code);
std::int16_t ALawToLinear(unsigned char code);

}  // namespace ostrel
