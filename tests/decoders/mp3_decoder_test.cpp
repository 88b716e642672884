// The MP3 decoder against madplay: both run libmad, madplay rounds where we
// truncate, so each sample may differ by exactly that. Fixtures are encoded
// with lame at test time.

#include <gtest/gtest.h>

#include <AL/al.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "decoders/buffered_file.h"
#include "decoders/decoded_blocks.h"
#include "decoders/mp3_decoder.h"
#include "decoders/mpeg_fixtures.h"
#include "decoders/mpeg_stream.h"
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

// Reading starts wherever the decoder stands, so a test can call this after a few Reads or after
// Rewind and get only the blocks still to come.
Decoded ReadAll(Mp3Decoder& decoder, std::size_t limit = 100000) { return test::ReadDecoded(decoder, limit); }

// The open is checked with EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value. After a failed open the read still runs, and it yields no blocks.
Decoded DecodeFile(const std::string& path) {
    Mp3Decoder decoder;
    EXPECT_TRUE(decoder.Open(path.c_str()));
    return ReadAll(decoder);
}

// ---- the read-ahead reader -------------------------------------------------

TEST(BufferedFile, DeliversTheFileInAnyChunkingAndSeesTheEndAtOnce) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    // Three full buffers and a remainder, so the reader has to refill several times and the last
    // refill comes up short.
    Bytes data(3 * BufferedFile::BufferBytes + 123);
    std::mt19937 random(99);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    test::WriteFile(path, data);
    // One byte below, at and above the buffer size are where a refill is easiest to get wrong. The
    // last two sizes ask for the whole file at once, and for 50 bytes more than it holds.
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
        // This loop works only because AtEnd turns true together with the last byte. Were it like
        // feof, which waits for a read to fail, chunks of 1 would take the last byte, find the end
        // not yet flagged, and go round again for an empty read.
        while (!reader->AtEnd()) {
            const std::size_t n = reader->Read(buffer.data(), 1, chunk);
            ASSERT_GT(n, 0u) << "an empty read before the end was flagged";
            // Only the first n bytes are new. After a short last read, the rest of the buffer
            // still holds the chunk before it.
            got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
            // Stops a reader that hands out the same bytes again, which would otherwise keep the
            // loop going and grow the result without end.
            ASSERT_LE(got.size(), data.size());
            // The end shows as soon as the last byte has gone out.
            EXPECT_EQ(reader->AtEnd(), got.size() == data.size());
        }
        EXPECT_TRUE(got == data);
        // The end and a failure both read as 0 bytes. Error() tells them apart: it stays 0 at the
        // end of the file.
        EXPECT_EQ(reader->Read(buffer.data(), 1, chunk), 0u);
        EXPECT_EQ(reader->Error(), 0);
    }
}

// Two kinds of failure are kept apart here. A bad request sets errno and leaves no trace in the
// reader, while a failed read is remembered by the reader and reported through Error() from then
// on.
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
    // The product wraps round to SIZE_MAX - 3, so a check made after multiplying would see an
    // ordinary, if large, number. The overflow has to be caught before the product is used.
    EXPECT_EQ(reader->Read(out, SIZE_MAX / 2, 4), 0u) << "size times count overflows";
    EXPECT_EQ(errno, EINVAL);
    // The result counts bytes, not items: four items of 4 bytes give 16, where fread would return
    // 4. It also fills the 16-byte array exactly.
    EXPECT_EQ(reader->Read(out, 4, 4), 16u) << "bad requests leave the reader as it was";

    // Cleared first, so that the EBADF below can only come from Create.
    errno = 0;
    EXPECT_FALSE(BufferedFile::Create(nullptr));
    EXPECT_EQ(errno, EBADF);

    // A stream open for writing only fails every read.
    platform::FileHandle writeOnly = platform::FileHandle::Open(dir.File("out.bin").c_str(), "wb");
    // Create accepts a stream it cannot read from; the failure shows at the first Read.
    std::unique_ptr<BufferedFile> failing = BufferedFile::Create(writeOnly.Get());
    ASSERT_TRUE(failing);
    // ERANGE is a marker that no read is expected to set. Finding it unchanged shows that the
    // first failed read restores errno and leaves its own code in Error() alone.
    errno = ERANGE;
    EXPECT_EQ(failing->Read(out, 1, sizeof out), 0u);
    EXPECT_EQ(errno, ERANGE) << "the caller's errno is given back";
    EXPECT_EQ(failing->Error(), EBADF);
    // An error is not the end, so a loop that tests only AtEnd would spin for ever on a failed
    // reader. Callers must also stop on a read of 0 bytes.
    EXPECT_FALSE(failing->AtEnd());
    // The second failure behaves differently from the first: with the error already latched, Read
    // puts it into errno instead of restoring what was there.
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
    // A mad_fixed_t has 28 fractional bits, so 16-bit output drops the low 13: 0x2000 is one step
    // and 0x1FFF is none. The shift rounds towards minus infinity, hence -1 gives -1 and -0x2001
    // gives -2. Input at or beyond full scale is clipped to 32767 or -32767, while the value just
    // above -MAD_F_ONE is not clipped and comes out as -32768.
    const Case cases[] = {
        {MAD_F_ONE, 32767},        {MAD_F_ONE * 3, 32767},   {MAD_F_ONE - 1, 32767},
        {-MAD_F_ONE, -32767},      {-MAD_F_ONE * 3, -32767}, {-MAD_F_ONE + 1, -32768},
        {0x1FFF, 0},               {0x2000, 1},              {0, 0},
        {-1, -1},                  {-0x2000, -1},            {-0x2001, -2},
        {MAD_F_ONE / 2, 16384},    {-MAD_F_ONE / 2, -16384},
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
    // One MPEG frame per block, as 16-bit stereo even for a mono source: 1152 samples * 4 bytes =
    // 4608 for MPEG-1, and 576 * 4 = 2304 for MPEG-2 and 2.5.
    std::size_t blockBytes;
};

// madplay -d rounds to nearest (adding half an LSB) and clips to
// [-32768, 32767]; we truncate and floor at -32767. So madplay's sample is
// ours or ours + 1, except at negative full scale where it is -32768 to our
// -32767.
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
        const std::string mp3 = EncodeMp3(dir, "tone", 440.0, 1.5, c.rate, c.channels, c.options);
        Mp3Decoder decoder;
        ASSERT_TRUE(decoder.Open(mp3.c_str()));
        // Open decodes nothing, so the rate is a default until the first block has been read. The
        // same call after reading must give the stream's own rate.
        EXPECT_EQ(decoder.GetFrequency(), 44100) << "before the first frame";
        EXPECT_EQ(decoder.GetKind(), 2);
        const Decoded ours = ReadAll(decoder);
        ASSERT_FALSE(ours.blocks.empty());
        EXPECT_EQ(decoder.GetFormat(), AL_FORMAT_STEREO16);
        EXPECT_EQ(decoder.GetFrequency(), c.rate);
        for (std::size_t i = 0; i < ours.blocks.size(); ++i) {
            ASSERT_EQ(ours.blocks[i].size(), c.blockBytes) << "block " << i;
        }

        const std::string raw = dir.File("madplay.raw");
        ASSERT_EQ(RunProgram({"madplay", "-q", "-d", "-o", "raw:" + raw, mp3}), 0);
        const std::vector<std::int16_t> reference = test::ReadRaw16(raw);
        const auto channels = static_cast<std::size_t>(c.channels);
        // Our samples come in pairs, while madplay writes one per frame for mono, so lengths are
        // compared in frames. This has to hold before the loop below, which indexes both arrays by
        // the same frame number.
        ASSERT_EQ(ours.samples.size() / 2, reference.size() / channels)
            << "frames decoded differ in number";
        // Differences are counted rather than asserted one by one, so a broken decoder gives one
        // failure and not one for each sample.
        std::size_t roundedUp = 0;
        std::size_t mismatches = 0;
        for (std::size_t frame = 0; frame < reference.size() / channels; ++frame) {
            const std::int16_t left = ours.samples[2 * frame];
            const std::int16_t right = ours.samples[2 * frame + 1];
            // A mono source must come out the same on both sides.
            if (c.channels == 1 && left != right) ++mismatches;
            for (std::size_t ch = 0; ch < 2; ++ch) {
                const int o = ours.samples[2 * frame + ch];
                // For mono, both of our channels are held against the same reference sample: frame
                // 10 uses reference[10] twice. For stereo it uses reference[20] and reference[21].
                const int m = reference[frame * channels + (c.channels == 1 ? 0 : ch)];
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
        const double share = static_cast<double>(roundedUp) / static_cast<double>(ours.samples.size());
        // Were we to round as madplay does, the two would agree almost everywhere and the share
        // would drop to about 0. A constant offset of one step would push it towards 1.
        EXPECT_GT(share, 0.3) << "we seem to round";
        EXPECT_LT(share, 0.7);
    }
}

struct DurationCase {
    const char* name;
    std::vector<std::string> options;
    bool exact;  // a frame count in the first frame makes it exact
};

// With a frame count the duration must match the sound almost exactly. Without one it can only be
// worked out from the file size and the bit rate, so it may be off by about a frame. Either way it
// is known from the first block and must not change as decoding goes on.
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
        // Silences every second half-second, on both channels: frame 30000 gives 30000 / 22050 =
        // 1, which is odd, so it is muted.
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
        // The encoder's delay and padding are part of the stream.
        EXPECT_NEAR(duration, seconds, 0.1);
        // Uses the decoder's rate and not the 44100 Hz of the source, because one case is
        // resampled by the encoder to 22050 Hz.
        const double heard =
            static_cast<double>(decoded.samples.size() / 2) / decoder.GetFrequency();
        if (c.exact) {
            EXPECT_NEAR(duration, heard, 1e-4);
            EXPECT_NEAR(decoder.GetElapsed(), duration, 0.0011);
        } else {
            // A little over one frame, which lasts 1152 / 44100 = 0.026 s.
            EXPECT_NEAR(duration, heard, 0.03);
            const auto bytes = static_cast<double>(std::filesystem::file_size(mp3));
            // The bit rate is read from the last option, so each case marked as not exact must end
            // with its -b value. At 128 kbit/s, a file of 48000 bytes gives 48000 * 8 / 128000 = 3
            // s.
            const double kbps = std::stod(c.options[c.options.size() - 1]);
            EXPECT_NEAR(duration, bytes * 8 / (kbps * 1000), 1e-4);
        }
        EXPECT_NEAR(decoder.GetElapsed(), heard, 0.0011);
    }
}

// ---- tags -----------------------------------------------------------------

// The picture of the tag below is another MP3 stream (a different tone):
// passed to libmad as bytes, it would decode as sound of its own.
TEST(Mp3Decoder, TagsAddNeitherSoundNorLength) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    TempDir dir;
    // The decoy's pitch differs from the 440 Hz of the real stream, so any of it that leaked
    // through would change the samples compared below.
    const Bytes decoy = test::ReadFile(EncodeMp3(dir, "decoy", 1500.0, 2.0, 44100, 2, {"-t", "-b", "192"}));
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
        const Bytes plain = test::ReadFile(EncodeMp3(dir, "plain", 440.0, 2.0, 44100, 2, c.options));
        // This is the file EncodeMp3 has just written under the name "plain". The next case
        // overwrites it, so the expected decoding is made afresh in each round.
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
            // Matters most for the stream without a frame count, whose length comes from the file
            // size. Were the tag's bytes counted as audio, its 64 KiB of padding alone would add
            // 65536 / 16000 = 4 s at 128 kbit/s.
            EXPECT_FLOAT_EQ(tagged.durations.back(), expected.durations.back());
        }
    }
}

// Fraunhofer's encoder puts its frame count in a VBRI header; made here by
// putting a silent first frame with that header in front of a plain stream.
TEST(Mp3Decoder, VbriFrameCountGivesTheDuration) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    TempDir dir;
    const std::string plainPath = EncodeMp3(dir, "plain", 440.0, 2.0, 44100, 2, {"-t", "-b", "128"});
    const Bytes plain = test::ReadFile(plainPath);
    const Decoded expected = DecodeFile(plainPath);
    const auto frames = static_cast<std::uint32_t>(expected.blocks.size());
    ASSERT_GT(frames, 10u);
    // A frame header without padding or CRC at 128 kbit/s, 44.1 kHz: 417 bytes.
    ASSERT_EQ(plain[0], 0xff);
    // Borrowing the stream's own header keeps the version, layer and sample rate of the made-up
    // frame in line with the frames behind it.
    Bytes header(plain.begin(), plain.begin() + 4);
    header[1] = static_cast<std::uint8_t>(header[1] | 0x01);   // no CRC
    header[2] = static_cast<std::uint8_t>(header[2] & ~0x02);  // no padding
    // The length must be exact, so that the next frame starts right behind this one: 144 * 128000
    // / 44100 = 417.96, cut to 417.
    Bytes vbri(417, 0);
    std::memcpy(vbri.data(), header.data(), 4);
    // VBRI sits at a fixed place, 32 bytes behind the 4-byte frame header.
    std::memcpy(vbri.data() + 36, "VBRI", 4);
    vbri[36 + 5] = 1;  // version
    const std::uint32_t claimed = frames + 100;  // distinct from anything estimated
    // The count is stored with its highest byte first, 14 bytes into the VBRI header: 180 frames
    // become 0, 0, 0, 180.
    for (int b = 0; b < 4; ++b) vbri[36 + 14 + b] = static_cast<std::uint8_t>(claimed >> (24 - 8 * b));
    const std::string path = dir.File("vbri.mp3");
    test::WriteFile(path, Concat({&vbri, &plain}));

    const Decoded decoded = DecodeFile(path);
    ASSERT_FALSE(decoded.durations.empty());
    // With 80 real frames the header claims 180, which is 180 * 1152 / 44100 = 4.70 s. An estimate
    // from the size would stay near 2 s, so only a decoder that reads the header passes.
    EXPECT_FLOAT_EQ(decoded.durations.front(), static_cast<float>(claimed * 1152.0 / 44100.0));
    EXPECT_TRUE(decoded.samples == expected.samples) << "the header frame is not sound";
}

// ---- rewinding --------------------------------------------------------------

// The synthesis filter runs on across a rewind (the loop joins smoothly), so
// the first two frames after it may differ; from the third on the decoding
// is the same as the first time through.
TEST(Mp3Decoder, RewindStartsOverAtEndAndMidway) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    TempDir dir;
    const std::string mp3 = EncodeMp3(dir, "tone", 523.0, 1.0, 44100, 2, {"-V", "4"});
    Mp3Decoder decoder;
    ASSERT_TRUE(decoder.Open(mp3.c_str()));
    const Decoded first = ReadAll(decoder);
    ASSERT_GT(first.blocks.size(), 20u);
    // Reading on past the end keeps giving an empty block; only Rewind starts the stream again.
    EXPECT_TRUE(decoder.Read().empty());

    decoder.Rewind();
    EXPECT_EQ(decoder.GetElapsed(), 0.0f);
    const Decoded again = ReadAll(decoder);
    ASSERT_EQ(again.blocks.size(), first.blocks.size());
    for (std::size_t i = 2; i < first.blocks.size(); ++i) {
        ASSERT_TRUE(again.blocks[i] == first.blocks[i]) << "frame " << i;
    }

    // This time the rewind comes in the middle of the stream, with data still read ahead and a
    // frame still to follow.
    decoder.Rewind();
    for (int i = 0; i < 10; ++i) ASSERT_FALSE(decoder.Read().empty());
    decoder.Rewind();
    // This block is read only to check the elapsed time and is then dropped. The rest is therefore
    // one block short, and midway.blocks[i - 1] is the partner of first.blocks[i].
    ASSERT_FALSE(decoder.Read().empty());
    EXPECT_NEAR(decoder.GetElapsed(), 1152.0 / 44100.0, 0.0011) << "one frame after the rewind";
    const Decoded midway = ReadAll(decoder);
    ASSERT_EQ(midway.blocks.size() + 1, first.blocks.size());
    for (std::size_t i = 2; i < first.blocks.size(); ++i) {
        ASSERT_TRUE(midway.blocks[i - 1] == first.blocks[i]) << "frame " << i;
    }
}

// ---- bad input ------------------------------------------------------------

TEST(Mp3Decoder, FileWithoutAudioOpensAndReadsEmpty) {
    TempDir dir;
    // None of these makes Open fail, since it does not look for a frame; the lack of sound shows
    // only as an empty first Read. The last tag claims 2^28 - 1 bytes, each size byte carrying 7
    // bits, in a file of 12 bytes, so skipping it must stop at the end of the file.
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"text", Bytes(5000, 'a')},
        {"zeros", Bytes(70000, 0)},
        {"only an ID3v2 tag", Id3v2Tag(Bytes(1000, 0x11), 100)},
        {"a tag claiming more than the file", {'I', 'D', '3', 3, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f, 1, 2}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::string path = dir.File("none.mp3");
        test::WriteFile(path, bytes);
        Mp3Decoder decoder;
        ASSERT_TRUE(decoder.Open(path.c_str()));
        EXPECT_TRUE(decoder.Read().empty());
        EXPECT_EQ(decoder.GetDuration(), 0.0f);
        EXPECT_EQ(decoder.GetElapsed(), 0.0f);
        decoder.Rewind();
        EXPECT_TRUE(decoder.Read().empty());
    }
}

TEST(Mp3Decoder, GarbageAndCutFilesEndCleanly) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    TempDir dir;
    const std::string goodPath = EncodeMp3(dir, "good", 440.0, 2.0, 44100, 2, {"-b", "128"});
    const Bytes good = test::ReadFile(goodPath);
    const Decoded whole = DecodeFile(goodPath);

    // Cut anywhere: what comes out is the start of the whole decoding, but
    // for the last frame, which may lack its tail.
    for (std::size_t cut : {std::size_t{1}, std::size_t{4}, std::size_t{100}, std::size_t{417},
                            std::size_t{418}, good.size() / 3, good.size() / 2 + 7, good.size() - 1}) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        const std::string path = dir.File("cut.mp3");
        test::WriteFile(path, Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
        const Decoded part = DecodeFile(path);
        ASSERT_LE(part.blocks.size(), whole.blocks.size());
        // Written as i + 1 < size because a very short cut may give no blocks at all, and size() -
        // 1 would then wrap to a huge number.
        for (std::size_t i = 0; i + 1 < part.blocks.size(); ++i) {
            ASSERT_TRUE(part.blocks[i] == whole.blocks[i]) << "frame " << i;
        }
    }

    std::mt19937 random(1234);
    Bytes noise(100000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    Bytes syncs;
    // 80000 bytes of headers back to back: whatever is taken for the body of a frame is only more
    // headers.
    for (int i = 0; i < 20000; ++i) {
        const std::uint8_t header[] = {0xff, 0xfb, 0x90, 0x64};
        syncs.insert(syncs.end(), header, header + 4);
    }
    // The overwritten 3000 bytes span about seven frames of 417 bytes. The check at the end of
    // this test allows fewer than 12 blocks to be lost, which leaves some room for finding the
    // stream again.
    Bytes middle = good;
    for (std::size_t i = good.size() / 3; i < good.size() / 3 + 3000; ++i) {
        middle[i] = static_cast<std::uint8_t>(random());
    }
    const std::pair<const char*, Bytes> cases[] = {
        {"noise", noise},
        {"all 0xff", Bytes(50000, 0xff)},
        {"frame headers without bodies", syncs},
        {"noise in the middle", middle},
        {"noise then audio", Concat({&noise, &good})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::string path = dir.File("bad.mp3");
        test::WriteFile(path, bytes);
        Mp3Decoder decoder;
        ASSERT_TRUE(decoder.Open(path.c_str()));
        // What damaged input decodes to is left open. It only has to come to an end and give whole
        // stereo frames of 4 bytes, and do so again after a rewind.
        const Decoded decoded = ReadAll(decoder, 20000);
        for (const PcmBlock& block : decoded.blocks) ASSERT_EQ(block.size() % 4, 0u);
        decoder.Rewind();
        (void)ReadAll(decoder, 20000);
    }
    // Audio after damage is found again.
    test::WriteFile(dir.File("middle.mp3"), middle);
    EXPECT_GT(DecodeFile(dir.File("middle.mp3")).blocks.size(), whole.blocks.size() - 12);
}

// A decoder belongs to the first file it opens, and one that has no file answers each call with an
// empty or default value.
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

    // The two files differ in rate and block size, so the checks after the refused second Open
    // show which one is being decoded: a gives blocks of 576 * 4 = 2304 bytes, b would give 4608.
    const std::string a = EncodeMp3(dir, "a", 440.0, 0.5, 22050, 1, {"-m", "m", "-b", "64"});
    const std::string b = EncodeMp3(dir, "b", 440.0, 0.5, 44100, 2, {"-b", "128"});
    Mp3Decoder decoder;
    ASSERT_TRUE(decoder.Open(a.c_str()));
    EXPECT_FALSE(decoder.Open(b.c_str()));
    EXPECT_EQ(decoder.Read().size(), 2304u);
    EXPECT_EQ(decoder.GetFrequency(), 22050);
}

}  // namespace
}  // namespace ostrel
