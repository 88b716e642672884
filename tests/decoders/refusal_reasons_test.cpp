// Every decoder says why it refused a file, in a user's words, and says
// nothing after an open that succeeded: the tools print the reason where the
// host only sees Play answer false.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decoders/decoder_choice.h"
#include "decoders/sndfile/sndfile_library.h"
#include "support/al_context.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixed seed and fixed multiplier, so the cases that ask for 5000 bytes get the same bytes on each
// run and a failure can be repeated. The byte is taken from bit 16 up because the low bits of such
// a generator repeat after short cycles.
Bytes Noise(std::size_t size) {
    Bytes bytes(size);
    unsigned state = 2024;
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 16);
    return bytes;
}

Bytes Text() { return {'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd', '\n'}; }

// A RIFF/WAVE header whose format has no channels.
Bytes WaveOfNoChannels() {
    // Starts from a well-formed tone and zeroes the little-endian channel count at offsets 22 and
    // 23, so the header is still found and the refusal is down to the format. This is what
    // separates it from the "no RIFF/WAVE header" case.
    test::TempDir dir;
    const std::string path = dir.File("tone.wav");
    test::WriteWav(path, test::Sine(440.0, 0.1, 8000, 1), 1, 8000);
    Bytes bytes = test::ReadFile(path);
    bytes[22] = 0;  // the channel count
    bytes[23] = 0;
    return bytes;
}

struct RefusalCase {
    const char* name;    // the file's name: its extension picks the decoder
    Bytes (*bytes)();    // what it holds
    const char* reason;  // what the decoder says, in part
    bool needsSndFile = false;
};

const RefusalCase Cases[] = {
    {"text.wav", Text, "no RIFF/WAVE header"},
    {"silent.wav", WaveOfNoChannels, "no playable samples"},
    {"text.ogg", Text, "no Vorbis stream in it"},
    {"noise.ogg", [] { return Noise(5000); }, "no Vorbis stream in it"},
    {"empty.mp3", [] { return Bytes{}; }, "no audio in it"},
    {"noise.mp3", [] { return Noise(5000); }, "no run of MPEG audio frames"},
    {"text.it", Text, "libopenmpt reads no module in it"},
    {"noise.flac", [] { return Noise(5000); }, "no sound file libsndfile reads", true},
};

TEST(RefusalReasons, EachDecoderSaysWhy) {
    const test::AlContext context;
    // Not asserted: without the library the one case marked needsSndFile is skipped and the others
    // still run.
    const bool sndFile = LoadSndFileLibrary();
    test::TempDir dir;
    for (const RefusalCase& c : Cases) {
        SCOPED_TRACE(c.name);
        if (c.needsSndFile && !sndFile) continue;
        const std::string path = dir.File(c.name);
        test::WriteFile(path, c.bytes());
        std::unique_ptr<StreamDecoder> decoder = ChooseDecoder(path);
        ASSERT_NE(decoder, nullptr);
        EXPECT_FALSE(decoder->Open(path.c_str()));
        ASSERT_NE(decoder->GetRefusal(), nullptr);
        // A substring match, so the wording around the key phrase may change without breaking the
        // table.
        EXPECT_NE(std::string(decoder->GetRefusal()).find(c.reason), std::string::npos)
            << decoder->GetRefusal();
    }
    // Each decoder was destroyed at the end of its loop pass, so none is alive when the library
    // goes.
    if (sndFile) UnloadSndFileLibrary();
}

TEST(RefusalReasons, WhatIsNoRegularFileIsSaidSo) {
    test::TempDir dir;
    // The names serve to pick a decoder and no such files are made; what is opened is the
    // directory itself. All four extensions find a decoder without libsndfile being loaded.
    for (const char* name : {"a.wav", "a.ogg", "a.mp3", "a.xm"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<StreamDecoder> decoder = ChooseDecoder(name);
        ASSERT_NE(decoder, nullptr);
        EXPECT_FALSE(decoder->Open(dir.Path().c_str()));
        ASSERT_NE(decoder->GetRefusal(), nullptr);
        EXPECT_NE(std::string(decoder->GetRefusal()).find("regular file"), std::string::npos)
            << decoder->GetRefusal();
    }
}

TEST(RefusalReasons, AnOpenThatSucceedsSaysNothing) {
    const test::AlContext context;
    test::TempDir dir;
    const std::string path = dir.File("tone.wav");
    test::WriteWav(path, test::Sine(440.0, 0.1, 8000, 1), 1, 8000);
    std::unique_ptr<StreamDecoder> decoder = ChooseDecoder(path);
    ASSERT_NE(decoder, nullptr);
    ASSERT_TRUE(decoder->Open(path.c_str()));
    // Success is told by a null pointer, not by an empty string, so callers can test the pointer
    // alone.
    EXPECT_EQ(decoder->GetRefusal(), nullptr);
}

}  // namespace
}  // namespace ostrel
