/*
 * Turns samples, tags and noise into byte vectors or files for a decoder to read, then collects
 * what the decoder returns. Both EncodeMp3 overloads end in one lame run on a WAVE file in the
 * caller's TempDir. Tags and random bytes are built in memory, and Concat joins such pieces into
 * one stream. ReadDecoded is the reading side, and works on any StreamDecoder.
 */
#pragma once

// MPEG audio fixtures the MP3 tests share: streams encoded by lame at test
// time, ID3 tags, and reading a decoder to its end.

#include <gtest/gtest.h>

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
    // Both files take their names from `name`, so a second call with the same name in one
    // directory reuses the same paths.
    const std::string wav = dir.File(name + ".wav");
    const std::string mp3 = dir.File(name + ".mp3");
    WriteWav(wav, samples, channels, rate);
    std::vector<std::string> argv = {"lame", "--quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(wav);
    argv.push_back(mp3);
    // A value-returning function cannot use ASSERT_EQ, so after a failed run the test goes on and
    // the caller still gets the path.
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

// The standard fixes mt19937's sequence, so a seed gives the same bytes on every run.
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

// Seven bits per byte, highest first, top bit clear: 300 becomes 00 00 02 2c. Only 28 bits fit;
// higher ones are dropped.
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
        // Frame sizes in ID3v2.3 are plain big-endian; only the tag's own size is sync-safe.
        for (int shift = 24; shift >= 0; shift -= 8) frames.push_back(static_cast<std::uint8_t>(size >> shift));
        frames.push_back(0);
        frames.push_back(0);
        frames.insert(frames.end(), body.begin(), body.end());
    };
    // The leading zero is the text encoding byte. The literal's terminator is left out, giving a
    // body of 14 bytes.
    const char title[] = "\0A tagged tone";
    putFrame("TIT2", Bytes(title, title + sizeof title - 1));
    Bytes apic = {0};
    const char mime[] = "image/jpeg";
    // Here the terminator is kept, as it ends the MIME string.
    apic.insert(apic.end(), mime, mime + sizeof mime);
    apic.push_back(3);  // front cover
    apic.push_back(0);  // empty description
    apic.insert(apic.end(), picture.begin(), picture.end());
    putFrame("APIC", apic);
    // Padding is added before the size is taken, so the tag's size covers it.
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

// ---- reading ---------------------------------------------------------------

struct Decoded {
    std::vector<PcmBlock> blocks;
    std::vector<std::int16_t> samples;  // interleaved stereo
    std::vector<float> durations;       // GetDuration after each Read
};

inline Decoded ReadDecoded(StreamDecoder& decoder, std::size_t limit = 100000) {
    Decoded out;
    // The duration is asked for during the reading, so a changing estimate shows up.
    out.blocks = ReadAll(decoder, limit, [&] { out.durations.push_back(decoder.GetDuration()); });
    out.samples = Samples16(out.blocks);
    return out;
}

}  // namespace ostrel::test
