// The MP3 decoder against madplay: both run libmad, madplay rounds where we
// truncate, so each sample may differ by exactly that. Fixtures are encoded
// with lame at test time.

#include <gtest/gtest.h>

#include <AL/al.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "decoders/decoded_blocks.h"
#include "decoders/mpeg/buffered_file.h"
#include "decoders/mpeg/mp3_decoder.h"
#include "decoders/mpeg/mpeg_fixtures.h"
#include "decoders/mpeg/mpeg_info_tag.h"
#include "decoders/mpeg/mpeg_stream.h"
#include "platform/file_handle.h"
#include "support/external_program.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::Concat;
using test::Decoded;
using test::EncodeMp3;
using test::Id3v1Tag;
using test::Id3v2Tag;
using test::RunProgram;
using test::TempDir;

Decoded ReadAll(Mp3Decoder& decoder, std::size_t limit = 100000) {
    return test::ReadDecoded(decoder, limit);
}

Decoded DecodeFile(const std::string& path) {
    Mp3Decoder decoder;
    EXPECT_TRUE(decoder.Open(path.c_str()));
    return ReadAll(decoder);
}

// ---- the read-ahead reader -------------------------------------------------

TEST(BufferedFile, DeliversTheFileInAnyChunkingAndSeesTheEndAtOnce) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    Bytes data(3 * BufferedFile::BufferBytes + 123);
    std::mt19937 random(99);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    test::WriteFile(path, data);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{100}, BufferedFile::BufferBytes - 1,
                              BufferedFile::BufferBytes, BufferedFile::BufferBytes + 1,
                              std::size_t{20480}, data.size(), data.size() + 50}) {
        SCOPED_TRACE(testing::Message() << "chunks of " << chunk);
        platform::FileHandle file = platform::FileHandle::Open(path.c_str(), "rb");
        ASSERT_TRUE(file);
        std::unique_ptr<BufferedFile> reader = BufferedFile::Create(file.Get());
        ASSERT_TRUE(reader);
        Bytes got;
        Bytes buffer(chunk);
        while (!reader->AtEnd()) {
            const std::size_t n = reader->Read(buffer.data(), 1, chunk);
            ASSERT_GT(n, 0u) << "an empty read before the end was flagged";
            got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
            ASSERT_LE(got.size(), data.size());
            // The end shows as soon as the last byte has gone out.
            EXPECT_EQ(reader->AtEnd(), got.size() == data.size());
        }
        EXPECT_TRUE(got == data);
        EXPECT_EQ(reader->Read(buffer.data(), 1, chunk), 0u);
        EXPECT_EQ(reader->Error(), 0);
    }
}

TEST(BufferedFile, RefusesBadRequestsAndLatchesAReadError) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    test::WriteFile(path, Bytes(100, 7));
    platform::FileHandle file = platform::FileHandle::Open(path.c_str(), "rb");
    std::unique_ptr<BufferedFile> reader = BufferedFile::Create(file.Get());
    ASSERT_TRUE(reader);
    unsigned char out[16];
    EXPECT_EQ(reader->Read(nullptr, 1, 4), 0u);
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(reader->Read(out, 0, 4), 0u);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(reader->Read(out, 1, 0), 0u);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(reader->Read(out, SIZE_MAX / 2, 4), 0u) << "size times count overflows";
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(reader->Read(out, 4, 4), 16u) << "bad requests leave the reader as it was";

    errno = 0;
    EXPECT_FALSE(BufferedFile::Create(nullptr));
    EXPECT_EQ(errno, EBADF);

    // A stream open for writing only fails every read.
    platform::FileHandle writeOnly = platform::FileHandle::Open(dir.File("out.bin").c_str(), "wb");
    std::unique_ptr<BufferedFile> failing = BufferedFile::Create(writeOnly.Get());
    ASSERT_TRUE(failing);
    errno = ERANGE;
    EXPECT_EQ(failing->Read(out, 1, sizeof out), 0u);
    EXPECT_EQ(errno, ERANGE) << "the caller's errno is given back";
    EXPECT_EQ(failing->Error(), EBADF);
    EXPECT_FALSE(failing->AtEnd());
    errno = 0;
    EXPECT_EQ(failing->Read(out, 1, sizeof out), 0u);
    EXPECT_EQ(errno, EBADF) << "the latched error is reported again";
}

// ---- the decoder --------------------------------------------------------------

TEST(Mp3Decoder, ScalesFixedPointByTruncation) {
    struct Case {
        mad_fixed_t in;
        std::int16_t out;
    };
    const Case cases[] = {
        {MAD_F_ONE, 32767},
        {MAD_F_ONE * 3, 32767},
        {MAD_F_ONE - 1, 32767},
        {-MAD_F_ONE, -32767},
        {-MAD_F_ONE * 3, -32767},
        {-MAD_F_ONE + 1, -32768},
        {0x1FFF, 0},
        {0x2000, 1},
        {0, 0},
        {-1, -1},
        {-0x2000, -1},
        {-0x2001, -2},
        {MAD_F_ONE / 2, 16384},
        {-MAD_F_ONE / 2, -16384},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleMadSample(c.in), c.out) << "input " << c.in;
    }
}

struct ReferenceCase {
    const char* name;
    int rate;
    int channels;
    std::vector<std::string> options;
    std::size_t blockBytes;
};

// madplay -d rounds to nearest (adding half an LSB) and clips to
// [-32768, 32767]; we truncate and floor at -32767. So madplay's sample is
// ours or ours + 1, except at negative full scale where it is -32768 to our
// -32767. madplay drops the header frame but not the encoder's delay and
// padding: where lame wrote them, ours is madplay's from the delay on, as
// long as the source.
TEST(Mp3Decoder, MatchesMadplayButForTruncation) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    OSTREL_REQUIRE_PROGRAM("madplay", "madplay");
    const ReferenceCase cases[] = {
        {"MPEG-1 stereo CBR", 44100, 2, {"-b", "128"}, 4608},
        {"MPEG-1 stereo VBR", 44100, 2, {"-V", "2"}, 4608},
        {"MPEG-1 joint stereo, no tag", 48000, 2, {"-t", "-b", "160"}, 4608},
        {"MPEG-2 mono", 22050, 1, {"-m", "m", "-b", "64"}, 2304},
        {"MPEG-2.5 mono", 11025, 1, {"-m", "m", "-b", "32"}, 2304},
    };
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const double seconds = 1.5;
        const std::string mp3 = EncodeMp3(dir, "tone", 440.0, seconds, c.rate, c.channels,
                                          c.options);
        Mp3Decoder decoder;
        ASSERT_TRUE(decoder.Open(mp3.c_str()));
        EXPECT_EQ(decoder.GetFrequency(), 44100) << "before the first frame";
        EXPECT_EQ(decoder.GetKind(), 2);
        const Decoded ours = ReadAll(decoder);
        ASSERT_FALSE(ours.blocks.empty());
        EXPECT_EQ(decoder.GetFormat(), AL_FORMAT_STEREO16);
        EXPECT_EQ(decoder.GetFrequency(), c.rate);
        for (std::size_t i = 0; i < ours.blocks.size(); ++i) {
            const bool trimmedEnd = i == 0 || i + 1 == ours.blocks.size();
            if (trimmedEnd) {
                ASSERT_LE(ours.blocks[i].size(), c.blockBytes) << "block " << i;
                ASSERT_EQ(ours.blocks[i].size() % 4, 0u) << "block " << i;
            } else {
                ASSERT_EQ(ours.blocks[i].size(), c.blockBytes) << "block " << i;
            }
        }

        const Bytes file = test::ReadFile(mp3);
        const std::optional<MpegInfoTag> tag = ReadMpegInfoTag(file.data(), file.size());
        const bool trimmed = tag && tag->hasEncoderGap;
        EXPECT_EQ(trimmed, c.options[0] != "-t") << "lame writes the tag unless told not to";
        const std::size_t lead = trimmed ? tag->encoderDelay + MpegStream::DecoderDelay : 0;

        const std::string raw = dir.File("madplay.raw");
        ASSERT_EQ(RunProgram({"madplay", "-q", "-d", "-o", "raw:" + raw, mp3}), 0);
        const std::vector<std::int16_t> reference = test::ReadRaw16(raw);
        const auto channels = static_cast<std::size_t>(c.channels);
        const std::size_t frames = ours.samples.size() / 2;
        if (trimmed) {
            EXPECT_EQ(frames, static_cast<std::size_t>(std::llround(seconds * c.rate)))
                << "the source's length";
            ASSERT_LE(lead + frames, reference.size() / channels);
        } else {
            ASSERT_EQ(frames, reference.size() / channels) << "frames decoded differ in number";
        }
        std::size_t roundedUp = 0;
        std::size_t mismatches = 0;
        for (std::size_t frame = 0; frame < frames; ++frame) {
            const std::int16_t left = ours.samples[2 * frame];
            const std::int16_t right = ours.samples[2 * frame + 1];
            if (c.channels == 1 && left != right) ++mismatches;
            for (std::size_t ch = 0; ch < 2; ++ch) {
                const int o = ours.samples[2 * frame + ch];
                const int m = reference[(lead + frame) * channels + (c.channels == 1 ? 0 : ch)];
                if (m - o == 1) {
                    ++roundedUp;
                } else if (!(m == o || (m == -32768 && o == -32767))) {
                    ++mismatches;
                }
            }
        }
        EXPECT_EQ(mismatches, 0u);
        // Half the samples of a busy signal have a fraction of at least half
        // an LSB: those are the ones rounding lifts and truncation does not.
        const double share = static_cast<double>(roundedUp) /
                             static_cast<double>(ours.samples.size());
        EXPECT_GT(share, 0.3) << "we seem to round";
        EXPECT_LT(share, 0.7);
    }
}

struct DurationCase {
    const char* name;
    std::vector<std::string> options;
    bool exact;  // a frame count in the first frame makes it exact
};

TEST(Mp3Decoder, DurationIsTheSourceLengthAndStaysPut) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    const double seconds = 3.0;
    const DurationCase cases[] = {
        {"CBR with Info frame", {"-b", "128"}, true},
        {"VBR with Xing frame", {"-V", "2"}, true},
        {"VBR resampled to 22050 Hz", {"-V", "9"}, true},
        {"CBR without tag", {"-t", "-b", "128"}, false},
        {"CBR 64k mono without tag", {"-t", "-m", "m", "-b", "64"}, false},
    };
    for (const DurationCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A tone that changes loudness gives VBR frames of very different sizes.
        std::vector<float> samples = test::Sine(440.0, seconds, 44100, 2, 0.6);
        for (std::size_t i = 0; i < samples.size() / 2; ++i) {
            if ((i / 22050) % 2 == 1) samples[2 * i] = samples[2 * i + 1] = 0.0f;
        }
        const std::string mp3 = EncodeMp3(dir, "out", samples, 44100, 2, c.options);

        Mp3Decoder decoder;
        ASSERT_TRUE(decoder.Open(mp3.c_str()));
        EXPECT_EQ(decoder.GetDuration(), 0.0f) << "nothing is known before the first frame";
        const Decoded decoded = ReadAll(decoder);
        ASSERT_FALSE(decoded.durations.empty());
        const float duration = decoded.durations.front();
        for (float d : decoded.durations) ASSERT_EQ(d, duration) << "the duration moved";
        // Without a LAME tag, the encoder's delay and padding are part of the
        // stream; with one, the duration is exactly the source's.
        EXPECT_NEAR(duration, seconds, c.exact ? 1e-6 : 0.1);
        const double heard = static_cast<double>(decoded.samples.size() / 2) /
                             decoder.GetFrequency();
        if (c.exact) {
            EXPECT_NEAR(duration, heard, 1e-4);
            EXPECT_NEAR(decoder.GetElapsed(), duration, 0.0011);
        } else {
            EXPECT_NEAR(duration, heard, 0.03);
            const auto bytes = static_cast<double>(std::filesystem::file_size(mp3));
            const double kbps = std::stod(c.options[c.options.size() - 1]);
            EXPECT_NEAR(duration, bytes * 8 / (kbps * 1000), 1e-4);
        }
        EXPECT_NEAR(decoder.GetElapsed(), heard, 0.0011);
    }
}

// Without a Xing or Info frame the length comes from the bytes of audio:
// those after the last frame (junk from a download, a file glued to
// something else) must not count, however many there are.
TEST(Mp3Decoder, BytesAfterTheLastFrameAddNoLength) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    OSTREL_REQUIRE_PROGRAM("sox", "sox");
    TempDir dir;
    const std::string tone = dir.File("tone.wav");
    ASSERT_EQ(test::RunProgram({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth",
                                "2.2", "sine", "440"}),
              0);
    const Bytes random = test::RandomBytes(3 * 1024 * 1024, 99);
    const Bytes zeros(3 * 1024 * 1024, 0);
    const Bytes fewRandom(random.begin(), random.begin() + 30000);
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const Case encodings[] = {{"CBR without tag", {"-t", "-b", "128"}},
                              {"VBR without tag", {"-t", "-V", "5"}},
                              {"CBR with Info frame", {"-b", "128"}}};
    for (const Case& encoding : encodings) {
        SCOPED_TRACE(encoding.name);
        const std::string plainPath = dir.File("plain.mp3");
        std::vector<std::string> command = {"lame", "--quiet"};
        command.insert(command.end(), encoding.options.begin(), encoding.options.end());
        command.insert(command.end(), {tone, plainPath});
        ASSERT_EQ(test::RunProgram(command), 0);
        const Bytes plain = test::ReadFile(plainPath);
        const Decoded expected = DecodeFile(plainPath);
        ASSERT_FALSE(expected.durations.empty());
        const std::vector<float>& lengths = expected.durations;
        const std::pair<const char*, Bytes> variants[] = {
            {"3 MB of random bytes", Concat({&plain, &random})},
            {"3 MB of zeros", Concat({&plain, &zeros})},
            {"30 KB of random bytes", Concat({&plain, &fewRandom})},
        };
        for (const auto& [variant, bytes] : variants) {
            SCOPED_TRACE(variant);
            const std::string path = dir.File("trailed.mp3");
            test::WriteFile(path, bytes);
            // Frame by frame the same estimate as without the bytes after
            // them (a VBR estimate moves with the last frame's bit rate);
            // what libmad takes for frames in those bytes changes nothing.
            const Decoded trailed = DecodeFile(path);
            ASSERT_GE(trailed.durations.size(), lengths.size());
            for (std::size_t i = 0; i < trailed.durations.size(); ++i) {
                ASSERT_FLOAT_EQ(trailed.durations[i], lengths[std::min(i, lengths.size() - 1)])
                    << "after block " << i;
            }
            EXPECT_NEAR(trailed.durations.back(), 2.2, 0.3);
        }
    }
}

// ---- tags -----------------------------------------------------------------

// The picture of the tag below is another MP3 stream (a different tone):
// passed to libmad as bytes, it would decode as sound of its own.
TEST(Mp3Decoder, TagsAddNeitherSoundNorLength) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    TempDir dir;
    const Bytes decoy =
        test::ReadFile(EncodeMp3(dir, "decoy", 1500.0, 2.0, 44100, 2, {"-t", "-b", "192"}));
    Bytes picture(4096);
    std::mt19937 random(7);
    for (auto& b : picture) b = static_cast<std::uint8_t>(random());
    picture.insert(picture.end(), decoy.begin(), decoy.end());
    const Bytes v2 = Id3v2Tag(picture, 64 * 1024);
    const Bytes v1 = Id3v1Tag();

    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const Case cases[] = {{"with Info frame", {"-b", "128"}}, {"without tag", {"-t", "-b", "128"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes plain =
            test::ReadFile(EncodeMp3(dir, "plain", 440.0, 2.0, 44100, 2, c.options));
        const std::string plainPath = dir.File("plain.mp3");
        const Decoded expected = DecodeFile(plainPath);
        ASSERT_FALSE(expected.blocks.empty());

        const std::pair<const char*, Bytes> variants[] = {
            {"ID3v2 with picture and padding", Concat({&v2, &plain})},
            {"ID3v1 at the end", Concat({&plain, &v1})},
            {"both", Concat({&v2, &plain, &v1})},
        };
        for (const auto& [variant, bytes] : variants) {
            SCOPED_TRACE(variant);
            const std::string path = dir.File("tagged.mp3");
            test::WriteFile(path, bytes);
            const Decoded tagged = DecodeFile(path);
            EXPECT_EQ(tagged.blocks.size(), expected.blocks.size());
            EXPECT_TRUE(tagged.samples == expected.samples) << "the tag changed the sound";
            ASSERT_FALSE(tagged.durations.empty());
            EXPECT_FLOAT_EQ(tagged.durations.back(), expected.durations.back());
        }
    }
}

// Fraunhofer's encoder puts its frame count in a VBRI header; made here by
// putting a silent first frame with that header in front of a plain stream.
TEST(Mp3Decoder, VbriFrameCountGivesTheDuration) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    TempDir dir;
    const std::string plainPath = EncodeMp3(dir, "plain", 440.0, 2.0, 44100, 2,
                                            {"-t", "-b", "128"});
    const Bytes plain = test::ReadFile(plainPath);
    const Decoded expected = DecodeFile(plainPath);
    const auto frames = static_cast<std::uint32_t>(expected.blocks.size());
    ASSERT_GT(frames, 10u);
    // A frame header without padding or CRC at 128 kbit/s, 44.1 kHz: 417 bytes.
    ASSERT_EQ(plain[0], 0xff);
    Bytes header(plain.begin(), plain.begin() + 4);
    header[1] = static_cast<std::uint8_t>(header[1] | 0x01);   // no CRC
    header[2] = static_cast<std::uint8_t>(header[2] & ~0x02);  // no padding
    Bytes vbri(417, 0);
    std::memcpy(vbri.data(), header.data(), 4);
    std::memcpy(vbri.data() + 36, "VBRI", 4);
    vbri[36 + 5] = 1;                            // version
    const std::uint32_t claimed = frames + 100;  // distinct from anything estimated
    for (int b = 0; b < 4; ++b)
        vbri[36 + 14 + b] = static_cast<std::uint8_t>(claimed >> (24 - 8 * b));
    const std::string path = dir.File("vbri.mp3");
    test::WriteFile(path, Concat({&vbri, &plain}));

    const Decoded decoded = DecodeFile(path);
    ASSERT_FALSE(decoded.durations.empty());
    EXPECT_FLOAT_EQ(decoded.durations.front(), static_cast<float>(claimed * 1152.0 / 44100.0));
    EXPECT_TRUE(decoded.samples == expected.samples) << "the header frame is not sound";
}

// ---- rewinding --------------------------------------------------------------

// The synthesis filter runs on across a rewind (the loop joins smoothly), so
// without a LAME tag the first two frames after it may differ; from the
// third on the decoding is the same as the first time through. With the tag,
// what differs lies in the encoder's delay, which is dropped: every block is
// the same.
TEST(Mp3Decoder, RewindStartsOverAtEndAndMidway) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::size_t sameFrom;
    };
    const Case cases[] = {{"LAME tag", {"-V", "4"}, 0}, {"no tag", {"-t", "-V", "4"}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string mp3 = EncodeMp3(dir, "tone", 523.0, 1.0, 44100, 2, c.options);
        Mp3Decoder decoder;
        ASSERT_TRUE(decoder.Open(mp3.c_str()));
        const Decoded first = ReadAll(decoder);
        ASSERT_GT(first.blocks.size(), 20u);
        EXPECT_TRUE(decoder.Read().empty());

        decoder.Rewind();
        EXPECT_EQ(decoder.GetElapsed(), 0.0f);
        const Decoded again = ReadAll(decoder);
        ASSERT_EQ(again.blocks.size(), first.blocks.size());
        for (std::size_t i = c.sameFrom; i < first.blocks.size(); ++i) {
            ASSERT_TRUE(again.blocks[i] == first.blocks[i]) << "frame " << i;
        }

        decoder.Rewind();
        for (int i = 0; i < 10; ++i) ASSERT_FALSE(decoder.Read().empty());
        decoder.Rewind();
        ASSERT_FALSE(decoder.Read().empty());
        EXPECT_NEAR(decoder.GetElapsed(), static_cast<double>(first.blocks[0].size() / 4) / 44100.0,
                    0.0011)
            << "one block after the rewind";
        const Decoded midway = ReadAll(decoder);
        ASSERT_EQ(midway.blocks.size() + 1, first.blocks.size());
        for (std::size_t i = std::max<std::size_t>(c.sameFrom, 1); i < first.blocks.size(); ++i) {
            ASSERT_TRUE(midway.blocks[i - 1] == first.blocks[i]) << "frame " << i;
        }
    }
}

// ---- what Open takes and refuses ------------------------------------------

// Files named .mp3 that hold no MPEG audio are refused at the open, and
// quickly: the search reads no more than the start of the file, also from a
// file without end.
TEST(Mp3Decoder, RefusesFilesWithoutAudio) {
    TempDir dir;
    const std::string text =
        "Track list\n1. Overture (3:12)\n2. The long goodbye (4:45)\n\xff\xfe notes in UTF-16 follow\n";
    Bytes textBytes;
    while (textBytes.size() < 20000) textBytes.insert(textBytes.end(), text.begin(), text.end());
    // PNG signature, IHDR, then compressed-looking bytes.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I',  'H',  'D',  'R', 0,
                 0,    1,   0,   0,   0,    1,    0,    8,    6, 0, 0, 0,  0x5c, 0x72, 0xa8, 0x66};
    const Bytes pixels = test::RandomBytes(30000, 11);
    png.insert(png.end(), pixels.begin(), pixels.end());
    const Bytes wave = test::EncodeWav(test::Sine(441.0, 1.0, 44100, 2, 0.8), 2, 44100, 16);
    std::vector<float> noise(2 * 44100);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (float& v : noise) v = uniform(random);
    const Bytes noiseWave = test::EncodeWav(noise, 2, 44100, 16);
    Bytes headersOnly;
    for (int i = 0; i < 20000; ++i) headersOnly.insert(headersOnly.end(), {0xff, 0xfb, 0x90, 0x64});
    const Bytes tag = Id3v2Tag(Bytes(1000, 0x11), 100);
    const Bytes twoTags = Concat({&tag, &tag});

    std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}},
        {"text", textBytes},
        {"PNG", png},
        {"WAVE of a tone", wave},
        {"WAVE of noise", noiseWave},
        {"random bytes", test::RandomBytes(1 << 20, 1234)},
        {"zeros", Bytes(1 << 20, 0)},
        {"all 0xff", Bytes(50000, 0xff)},
        {"frame headers without bodies", headersOnly},
        {"only an ID3v2 tag", tag},
        {"only ID3v2 tags", twoTags},
        {"a tag claiming more than the file",
         {'I', 'D', '3', 3, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f, 1, 2}},
    };
    if (!test::FindProgram("oggenc").empty()) {
        const std::string wav = dir.File("tone.wav");
        test::WriteWav(wav, test::Sine(441.0, 1.0, 44100, 2), 2, 44100);
        ASSERT_EQ(RunProgram({"oggenc", "-Q", "-o", dir.File("tone.ogg"), wav}), 0);
        cases.emplace_back("Ogg Vorbis", test::ReadFile(dir.File("tone.ogg")));
    }
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::string path = dir.File("none.mp3");
        test::WriteFile(path, bytes);
        Mp3Decoder decoder;
        EXPECT_FALSE(decoder.Open(path.c_str()));
        EXPECT_TRUE(decoder.Read().empty());
        EXPECT_EQ(decoder.GetDuration(), 0.0f);
        EXPECT_EQ(decoder.GetElapsed(), 0.0f);
    }

    // Endless zeros: the length cannot be told, so nothing is searched.
    const std::string endless = dir.File("endless.mp3");
    ASSERT_EQ(::symlink("/dev/zero", endless.c_str()), 0);
    Mp3Decoder decoder;
    EXPECT_FALSE(decoder.Open(endless.c_str()));
}

// Every kind of real stream opens and gives its sound: the variants of
// MPEG audio libmad decodes, and files whose first frame lies behind tags or
// junk, which must come out as the bare stream does.
TEST(Mp3Decoder, OpensEveryKindOfRealStream) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    TempDir dir;
    struct Stream {
        std::string name;
        Bytes bytes;
        int rate;
        std::size_t blockBytes;  // of a whole frame
    };
    auto lame = [&](const std::string& name, int rate, int channels, double seconds,
                    const std::vector<std::string>& options) {
        return test::ReadFile(EncodeMp3(dir, name, 441.0, seconds, rate, channels, options));
    };
    const Bytes cbr = lame("cbr", 44100, 2, 1.0, {"-b", "128"});
    const Bytes bare = lame("bare", 44100, 2, 1.0, {"-t", "-b", "128"});
    std::vector<Stream> streams = {
        {"MPEG-1 CBR", cbr, 44100, 4608},
        {"MPEG-1 VBR", lame("vbr", 48000, 2, 1.0, {"-V", "2"}), 48000, 4608},
        {"MPEG-1 with CRC", lame("crc", 32000, 1, 1.0, {"-p", "-m", "m", "-b", "96"}), 32000, 4608},
        {"MPEG-1 free format", lame("free", 44100, 2, 1.0, {"--freeformat", "-b", "320"}), 44100,
         4608},
        {"MPEG-1 free format, no tag",
         lame("freebare", 44100, 2, 1.0, {"-t", "--freeformat", "-b", "320"}), 44100, 4608},
        {"MPEG-2 24 kHz", lame("m24", 24000, 2, 1.0, {"-b", "64"}), 24000, 2304},
        {"MPEG-2 16 kHz mono", lame("m16", 16000, 1, 1.0, {"-m", "m", "-b", "32"}), 16000, 2304},
        {"MPEG-2.5 8 kHz mono", lame("m8", 8000, 1, 1.0, {"-m", "m", "-b", "8"}), 8000, 2304},
        {"MPEG-2.5 12 kHz", lame("m12", 12000, 2, 1.0, {"-V", "6"}), 12000, 2304},
        {"a tenth of a second", lame("short", 44100, 2, 0.1, {"-b", "128"}), 44100, 4608},
        {"two frames, no tag", lame("two", 44100, 2, 0.01, {"-t", "-b", "128"}), 44100, 4608},
        {"Layer I", test::LayerOneStream(200, 441.0), 44100, 1536},
        {"Layer II", test::LayerTwoStream(60, 441.0), 44100, 4608},
    };
    const std::size_t plain = streams.size();
    // Wrapped around the bare stream, which has no header frame that a
    // misplaced start could skip: the decoding must be the same.
    const Bytes picture = test::RandomBytes(200 * 1024, 9);
    const Bytes bigTag = Id3v2Tag(picture, 4096);
    const Bytes smallTag = Id3v2Tag(Bytes(300, 0x22), 0);
    const Bytes v1 = Id3v1Tag();
    const Bytes junk = test::RandomBytes(700, 21);
    const Bytes zeros(3000, 0);
    const Bytes text(400, 'j');
    const std::pair<const char*, Bytes> wrapped[] = {
        {"ID3v2 with a 200 KB picture", Concat({&bigTag, &bare})},
        {"two ID3v2 tags", Concat({&smallTag, &bigTag, &bare})},
        {"ID3v1 at the end", Concat({&bare, &v1})},
        {"junk before the first frame", Concat({&junk, &bare})},
        {"zeros before the first frame", Concat({&zeros, &bare})},
        {"ID3v2, then junk", Concat({&bigTag, &text, &bare})},
        {"a cut first frame", Bytes(bare.begin() + 200, bare.end())},
    };
    for (const auto& [name, bytes] : wrapped) streams.push_back({name, bytes, 44100, 4608});

    const std::string barePath = dir.File("bare.mp3");
    const Decoded bareDecoded = DecodeFile(barePath);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const Stream& s = streams[i];
        SCOPED_TRACE(s.name);
        const std::string path = dir.File("variant.mp3");
        test::WriteFile(path, s.bytes);
        Mp3Decoder decoder;
        ASSERT_TRUE(decoder.Open(path.c_str()));
        const Decoded decoded = ReadAll(decoder);
        ASSERT_FALSE(decoded.blocks.empty());
        EXPECT_EQ(decoder.GetFrequency(), s.rate);
        std::size_t largest = 0;
        for (const PcmBlock& block : decoded.blocks) {
            ASSERT_EQ(block.size() % 4, 0u);
            largest = std::max(largest, block.size());
        }
        EXPECT_EQ(largest, s.blockBytes);
        // The tone is there: a sine of amplitude 0.5 has an RMS of 0.35.
        const std::vector<double> left = test::Channel(decoded.samples, 0);
        double power = 0.0;
        for (double v : left) power += v * v;
        EXPECT_GT(std::sqrt(power / static_cast<double>(left.size())), 0.1)
            << "the tone is missing";
        if (i >= plain && s.name != "a cut first frame") {
            EXPECT_TRUE(decoded.samples == bareDecoded.samples) << "not the bare stream's sound";
        }
    }
}

TEST(Mp3Decoder, GarbageAndCutFilesEndCleanly) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    TempDir dir;
    const std::string goodPath = EncodeMp3(dir, "good", 440.0, 2.0, 44100, 2, {"-b", "128"});
    const Bytes good = test::ReadFile(goodPath);
    const Decoded whole = DecodeFile(goodPath);

    // Cut anywhere: what comes out is the start of the whole decoding, but
    // for the last frame, which may lack its tail. A cut that leaves no
    // audio frame whole (the first 417 bytes are the Info frame) is refused.
    struct Cut {
        std::size_t bytes;
        bool opens;
    };
    for (const Cut cut :
         {Cut{1, false}, Cut{4, false}, Cut{100, false}, Cut{417, false}, Cut{418, false},
          Cut{good.size() / 3, true}, Cut{good.size() / 2 + 7, true}, Cut{good.size() - 1, true}}) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut.bytes);
        const std::string path = dir.File("cut.mp3");
        test::WriteFile(path, Bytes(good.begin(), good.begin() + static_cast<long>(cut.bytes)));
        Mp3Decoder decoder;
        ASSERT_EQ(decoder.Open(path.c_str()), cut.opens);
        const Decoded part = ReadAll(decoder);
        ASSERT_LE(part.blocks.size(), whole.blocks.size());
        for (std::size_t i = 0; i + 1 < part.blocks.size(); ++i) {
            ASSERT_TRUE(part.blocks[i] == whole.blocks[i]) << "frame " << i;
        }
    }

    const Bytes noise = test::RandomBytes(100000, 1234);
    std::mt19937 random(4321);
    Bytes middle = good;
    for (std::size_t i = good.size() / 3; i < good.size() / 3 + 3000; ++i) {
        middle[i] = static_cast<std::uint8_t>(random());
    }
    const Bytes shortNoise(noise.begin(), noise.begin() + 500);
    struct Case {
        const char* name;
        Bytes bytes;
        bool opens;
    };
    const Case cases[] = {
        {"noise in the middle", middle, true},
        {"noise, then audio", Concat({&shortNoise, &good}), true},
        // The first frame is looked for in the first 64 KB only.
        {"100 KB of noise, then audio", Concat({&noise, &good}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("bad.mp3");
        test::WriteFile(path, c.bytes);
        Mp3Decoder decoder;
        ASSERT_EQ(decoder.Open(path.c_str()), c.opens);
        const Decoded decoded = ReadAll(decoder, 20000);
        for (const PcmBlock& block : decoded.blocks) ASSERT_EQ(block.size() % 4, 0u);
        decoder.Rewind();
        (void)ReadAll(decoder, 20000);
    }
    // Audio after damage is found again.
    test::WriteFile(dir.File("middle.mp3"), middle);
    EXPECT_GT(DecodeFile(dir.File("middle.mp3")).blocks.size(), whole.blocks.size() - 12);
}

TEST(Mp3Decoder, OpensOnceAndAnswersWithoutAFile) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    TempDir dir;
    Mp3Decoder unopened;
    EXPECT_TRUE(unopened.Read().empty());
    unopened.Rewind();
    EXPECT_EQ(unopened.GetDuration(), 0.0f);
    EXPECT_EQ(unopened.GetElapsed(), 0.0f);
    EXPECT_EQ(unopened.GetFrequency(), 44100);

    Mp3Decoder missing;
    EXPECT_FALSE(missing.Open(dir.File("no-such.mp3").c_str()));
    EXPECT_TRUE(missing.Read().empty());

    const std::string a = EncodeMp3(dir, "a", 440.0, 0.5, 22050, 1, {"-t", "-m", "m", "-b", "64"});
    const std::string b = EncodeMp3(dir, "b", 440.0, 0.5, 44100, 2, {"-b", "128"});
    Mp3Decoder decoder;
    ASSERT_TRUE(decoder.Open(a.c_str()));
    EXPECT_FALSE(decoder.Open(b.c_str()));
    EXPECT_EQ(decoder.Read().size(), 2304u);
    EXPECT_EQ(decoder.GetFrequency(), 22050);
}

}  // namespace
}  // namespace ostrel
