#pragma once

// MPEG audio fixtures the MP3 tests share: streams encoded by lame at test
// time, hand-built Layer I and Layer II streams (no Debian encoder for those
// is installed here), ID3 tags, and reading a decoder to its end.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "decoders/decoded_blocks.h"
#include "decoders/stream_decoder.h"
#include "support/external_program.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel::test {

using Bytes = std::vector<std::uint8_t>;

/// Encodes samples with lame into `name`.mp3; `options` choose rate mode and
/// channels.
inline std::string EncodeMp3(const TempDir& dir, const std::string& name,
                             const std::vector<float>& samples, int rate, int channels,
                             const std::vector<std::string>& options) {
    const std::string wav = dir.File(name + ".wav");
    const std::string mp3 = dir.File(name + ".mp3");
    WriteWav(wav, samples, channels, rate);
    std::vector<std::string> argv = {"lame", "--quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(wav);
    argv.push_back(mp3);
    EXPECT_EQ(RunProgram(argv), 0) << "lame failed";
    return mp3;
}

/// The same for a tone.
inline std::string EncodeMp3(const TempDir& dir, const std::string& name, double frequency,
                             double seconds, int rate, int channels,
                             const std::vector<std::string>& options) {
    return EncodeMp3(dir, name, Sine(frequency, seconds, rate, channels, 0.5), rate, channels,
                     options);
}

inline Bytes RandomBytes(std::size_t size, unsigned seed) {
    Bytes out(size);
    std::mt19937 random(seed);
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

inline Bytes Concat(std::initializer_list<const Bytes*> parts) {
    Bytes out;
    for (const Bytes* part : parts) out.insert(out.end(), part->begin(), part->end());
    return out;
}

inline void PutSyncSafe(Bytes& out, std::uint32_t value) {
    for (int shift = 21; shift >= 0; shift -= 7) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0x7f));
    }
}

/// An ID3v2.3 tag holding a title, a "cover picture" and zero padding.
inline Bytes Id3v2Tag(const Bytes& picture, std::size_t padding) {
    Bytes frames;
    auto putFrame = [&](const char* id, const Bytes& body) {
        frames.insert(frames.end(), id, id + 4);
        const auto size = static_cast<std::uint32_t>(body.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            frames.push_back(static_cast<std::uint8_t>(size >> shift));
        frames.push_back(0);
        frames.push_back(0);
        frames.insert(frames.end(), body.begin(), body.end());
    };
    const char title[] = "\0A tagged tone";
    putFrame("TIT2", Bytes(title, title + sizeof title - 1));
    Bytes apic = {0};
    const char mime[] = "image/jpeg";
    apic.insert(apic.end(), mime, mime + sizeof mime);
    apic.push_back(3);  // front cover
    apic.push_back(0);  // empty description
    apic.insert(apic.end(), picture.begin(), picture.end());
    putFrame("APIC", apic);
    frames.resize(frames.size() + padding, 0);

    Bytes tag = {'I', 'D', '3', 3, 0, 0};
    PutSyncSafe(tag, static_cast<std::uint32_t>(frames.size()));
    tag.insert(tag.end(), frames.begin(), frames.end());
    return tag;
}

inline Bytes Id3v1Tag() {
    Bytes tag(128, 0);
    std::memcpy(tag.data(), "TAG", 3);
    std::memcpy(tag.data() + 3, "A tagged tone", 13);
    return tag;
}

// ---- hand-built Layer I and II ---------------------------------------------

class BitWriter {
public:
    void Put(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if (((value >> i) & 1u) != 0)
                bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80u >> (used_ % 8)));
            ++used_;
        }
    }
    /// The bits written, zero-filled to `size` bytes.
    Bytes Take(std::size_t size) {
        bytes_.resize(size, 0);
        return bytes_;
    }

private:
    Bytes bytes_;
    std::size_t used_ = 0;
};

/// Layers I and II are plain subband coding: these streams carry one tone in
/// the lowest of the 32 subbands (0 to 689 Hz at 44.1 kHz), which the
/// synthesis filter turns back into that tone, and leave the others silent.
/// 128 kbit/s at 44.1 kHz without padding: Layer I frames are 136 bytes
/// (384 samples), Layer II frames 417 bytes (1152 samples).
constexpr int HandMadeRate = 44100;
constexpr std::size_t LayerOneFrameBytes = 136;
constexpr std::size_t LayerTwoFrameBytes = 417;

/// One subband sample, -1..1, of the tone at subband-sample index `t`
/// (the subbands run at 1/32 of the sample rate).
inline double SubbandTone(double frequency, std::size_t t) {
    return 0.9 * std::sin(2.0 * M_PI * frequency * static_cast<double>(t) * 32.0 / HandMadeRate);
}

/// Layer I, stereo: 4-bit samples in subband 0 of both channels. A sample
/// code c stands for (2c + 2 - 16) / 15; the all-ones code is forbidden.
inline Bytes LayerOneStream(std::size_t frames, double frequency) {
    Bytes out;
    for (std::size_t f = 0; f < frames; ++f) {
        BitWriter w;
        w.Put(0xffff4000u, 32);  // MPEG-1 Layer I, no CRC, 128k, 44.1 kHz, stereo
        for (int sb = 0; sb < 32; ++sb) {
            for (int ch = 0; ch < 2; ++ch) w.Put(sb == 0 ? 3 : 0, 4);  // 3: 4 bits a sample
        }
        for (int ch = 0; ch < 2; ++ch) w.Put(3, 6);  // scale factor 1.0
        for (std::size_t s = 0; s < 12; ++s) {
            const double v = SubbandTone(frequency, 12 * f + s);
            const auto code = static_cast<std::uint32_t>(
                std::lround(std::fmin(14.0, std::fmax(0.0, (v * 15.0 + 14.0) / 2.0))));
            for (int ch = 0; ch < 2; ++ch) w.Put(code, 4);
        }
        const Bytes frame = w.Take(LayerOneFrameBytes);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

/// Layer II, mono: 15-level samples in subband 0, under the allocation
/// table MPEG-1 uses for 128 kbit/s a channel at 44.1 kHz (30 subbands:
/// 4 allocation bits for the first 11, 3 for the next 12, 2 for the rest).
/// A sample code c stands for 2 (c - 7) / 15.
inline Bytes LayerTwoStream(std::size_t frames, double frequency) {
    Bytes out;
    for (std::size_t f = 0; f < frames; ++f) {
        BitWriter w;
        w.Put(0xfffd80c0u, 32);  // MPEG-1 Layer II, no CRC, 128k, 44.1 kHz, mono
        for (int sb = 0; sb < 30; ++sb) w.Put(sb == 0 ? 3 : 0, sb < 11 ? 4 : sb < 23 ? 3 : 2);
        w.Put(2, 2);  // one scale factor for the whole frame
        w.Put(3, 6);  // 1.0
        for (std::size_t s = 0; s < 36; ++s) {
            const double v = SubbandTone(frequency, 36 * f + s);
            w.Put(static_cast<std::uint32_t>(std::lround(std::fmin(14.0,
                                                                   std::fmax(0.0, v * 7.5 + 7.0)))),
                  4);
        }
        const Bytes frame = w.Take(LayerTwoFrameBytes);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// ---- reading ---------------------------------------------------------------

struct Decoded {
    std::vector<PcmBlock> blocks;
    std::vector<std::int16_t> samples;  // interleaved stereo
    std::vector<float> durations;       // GetDuration after each Read
};

inline Decoded ReadDecoded(StreamDecoder& decoder, std::size_t limit = 100000) {
    Decoded out;
    out.blocks = ReadAll(decoder, limit, [&] { out.durations.push_back(decoder.GetDuration()); });
    out.samples = Samples16(out.blocks);
    return out;
}

/// One channel of interleaved 16-bit stereo, scaled to -1..1.
inline std::vector<double> Channel(const std::vector<std::int16_t>& stereo, int channel) {
    std::vector<double> out(stereo.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = stereo[2 * i + static_cast<std::size_t>(channel)] / 32768.0;
    return out;
}

}  // namespace ostrel::test
