#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::test {

/// Decoded sound: interleaved samples scaled to [-1, 1].
struct Pcm {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    bool isFloat = false;
    std::vector<float> samples;

    std::size_t Frames() const {
        return channels == 0 ? 0 : samples.size() / static_cast<std::size_t>(channels);
    }
    double Seconds() const { return rate == 0 ? 0.0 : static_cast<double>(Frames()) / rate; }
    float At(std::size_t frame, int channel) const {
        return samples[frame * static_cast<std::size_t>(channels) +
                       static_cast<std::size_t>(channel)];
    }
};

/// How a WAVE fixture is laid out, beyond its samples.
struct WavLayout {
    int fmtSize = 16;                     ///< 16, 18 or more (40 writes WAVE_FORMAT_EXTENSIBLE)
    bool listChunkFirst = false;          ///< a LIST/INFO chunk (odd-sized, padded) before "fmt "
    bool listChunkBetween = false;        ///< one between "fmt " and "data"
    bool trailingChunk = false;           ///< an extra chunk after "data"
    int formatTag = 1;                    ///< 1 PCM, 3 IEEE float, anything else to test refusal
    std::int64_t declaredDataBytes = -1;  ///< overrides the "data" size field when >= 0
};

/// A tone of `seconds` at `frequency` Hz, amplitude `amplitude` of full scale,
/// in every channel (`channelMask` bit i set: channel i carries it).
std::vector<float> Sine(double frequency, double seconds, int rate, int channels,
                        double amplitude = 0.5, unsigned channelMask = ~0u);

/// Encodes float samples into a WAVE file image of the given bits (8, 16, 24,
/// 32 integer, or 32 or 64 float when layout.formatTag is 3).
std::vector<std::uint8_t> EncodeWav(const std::vector<float>& samples, int channels, int rate,
                                    int bits, const WavLayout& layout = {});
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteWav(const std::string& path, const std::vector<float>& samples, int channels, int rate,
              int bits = 16, const WavLayout& layout = {});
std::vector<std::uint8_t> ReadFile(const std::string& path);

/// Reads a WAVE file (PCM 8/16/24/32, float 32, extensible) by walking its
/// chunks. Fails the calling test and returns empty PCM on a malformed file.
Pcm ReadWav(const std::string& path);

/// Raw 16-bit little-endian samples, e.g. the output of a reference decoder.
std::vector<std::int16_t> ReadRaw16(const std::string& path);

}  // namespace ostrel::test
