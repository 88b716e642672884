#pragma once

#include <cstdint>
#include <cstdio>

namespace ostrel {

/// How a RIFF/WAVE file stores its samples.
enum class WaveEncoding {
    Pcm,         ///< integer PCM, 8 bits unsigned, 16 to 32 signed
    Float,       ///< IEEE float, 32 or 64 bits
    MuLaw,       ///< G.711 mu-law, 8 bits
    ALaw,        ///< G.711 A-law, 8 bits
    Compressed,  ///< anything else (ADPCM, GSM 6.10, ...): `formatTag` says what
};

/// What a RIFF/WAVE file says about its sample data.
struct WaveLayout {
    unsigned channels = 0;
    unsigned sampleRate = 0;
    unsigned bitsPerSample = 0;
    unsigned blockAlign = 0;
    WaveEncoding encoding = WaveEncoding::Pcm;
    /// The format tag, or the sub-format's for WAVE_FORMAT_EXTENSIBLE.
    unsigned formatTag = 0;
    /// Offset of the first sample byte, and how many bytes of sample data
    /// the file really holds (the chunk's size clamped to the file's end).
    long dataOffset = 0;
    std::uint32_t dataSize = 0;
};

enum class WaveParse { Ok, NotWave, Unsupported };

/// Walks the chunks of an open RIFF/WAVE stream and finds "fmt " and "data",
/// wherever they stand, and checks that the format's fields fit together.
/// Every format tag parses (inside WAVE_FORMAT_EXTENSIBLE too); those this
/// library does not read itself come back as WaveEncoding::Compressed.
/// Unsupported means a WAVE file whose fields cannot describe playable
/// samples (no channels, a rate of 0 or above MaxSampleRate, a block size
/// that does not match the sample width). Leaves the stream anywhere.
WaveParse ParseWaveHeader(std::FILE* file, WaveLayout& layout);

}  // namespace ostrel
