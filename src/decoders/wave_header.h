#pragma once

#include <cstdint>
#include <cstdio>

namespace ostrel {

/// What a RIFF/WAVE file says about its sample data.
struct WaveLayout {
    unsigned channels = 0;
    unsigned sampleRate = 0;
    unsigned bitsPerSample = 0;
    unsigned blockAlign = 0;
    bool isFloat = false;
    /// Offset of the first sample byte, and how many bytes of sample data
    /// the file really holds (the chunk's size clamped to the file's end).
    long dataOffset = 0;
    std::uint32_t dataSize = 0;
};

enum class WaveParse { Ok, NotWave, Unsupported };

/// Walks the chunks of an open RIFF/WAVE stream and finds "fmt " and "data",
/// wherever they stand. Accepts integer PCM (also inside
/// WAVE_FORMAT_EXTENSIBLE) and IEEE float; leaves the stream anywhere.
WaveParse ParseWaveHeader(std::FILE* file, WaveLayout& layout);

}  // namespace ostrel
