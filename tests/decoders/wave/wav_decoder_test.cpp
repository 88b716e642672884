// WavDecoder: blocks of whole frames, cut where the data really ends, with
// duration and position from the real frame size.

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alext.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "decoders/decoded_blocks.h"
#include "decoders/wave/wav_decoder.h"
#include "support/al_context.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel {
namespace {

using test::EncodeWav;
using test::WavLayout;
using Bytes = std::vector<std::uint8_t>;

// A WAVE image whose data section is `dataBytes` counting bytes (0, 1, 2, ...),
// so that every block can be checked against the file byte for byte.
Bytes Counting(int channels, int rate, int bits, std::size_t dataBytes,
               const WavLayout& layout = {}) {
    // Encode something of the right shape, then overwrite its samples.
    const std::size_t frameBytes = static_cast<std::size_t>(channels * bits / 8);
    // Rounds up so that a partial last frame has bytes to be cut from: 20483 bytes of 4-byte
    // frames need 5121 frames, or 20484 bytes. Zero bytes need no frame.
    const std::size_t frames = (dataBytes + frameBytes - 1) / frameBytes;
    Bytes file = EncodeWav(std::vector<float>(frames * static_cast<std::size_t>(channels), 0.0f),
                           channels, rate, bits, layout);
    // The chunk is searched for because the layout can put a LIST chunk before it or lengthen the
    // fmt chunk. The samples begin 8 bytes after the start of the tag, past the tag and its 4-byte
    // size.
    const std::uint8_t tag[] = {'d', 'a', 't', 'a'};
    const std::size_t offset =
        static_cast<std::size_t>(std::search(file.begin(), file.end(), tag, tag + 4) -
                                 file.begin()) +
        8;
    // Makes the samples the last thing in the file, which DataOffset relies on.
    file.resize(offset + dataBytes);
    // The bytes run 3, 10, 17 and so on, and repeat only after 256, so a block that starts a few
    // bytes off does not match.
    for (std::size_t i = 0; i < dataBytes; ++i)
        file[offset + i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::uint32_t size = static_cast<std::uint32_t>(dataBytes);
    // A negative declared size means the header tells the truth; zero or more is written as it is,
    // even if it disagrees with the data.
    if (layout.declaredDataBytes >= 0) size = static_cast<std::uint32_t>(layout.declaredDataBytes);
    // The size field is little-endian and ends where the samples begin: 20480 (0x5000) is stored
    // as 00 50 00 00.
    for (int b = 0; b < 4; ++b)
        file[offset - 4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(size >> (8 * b));
    return file;
}

// Counts back from the end, so it holds only for an image whose samples run to its last byte.
std::size_t DataOffset(const Bytes& file, std::size_t dataBytes) { return file.size() - dataBytes; }

// The order of the members matters: path is built from dir, and members are initialised in the
// order they are declared. Tests declare the Fixture before the decoder, so the decoder is
// destroyed first.
struct Fixture {
    test::TempDir dir;
    std::string path = dir.File("fixture.wav");
};

// Reads from the current position and leaves the decoder at the end. After one Read it therefore
// gives only the remaining blocks, and some tests call it just to drain the decoder.
std::vector<std::size_t> BlockSizes(WavDecoder& decoder) {
    return test::BlockSizes(test::ReadAll(decoder, 1000));
}

TEST(WavDecoder, HandsOutBlocksOfWholeFrames) {
    struct BlockCase {
        const char* name;
        int channels, bits;
        std::size_t dataBytes;
        std::vector<std::size_t> blocks;
    };
    // A block holds at most 20480 bytes, which is 5120 frames of 16-bit stereo. With 20483 bytes
    // the last 3 do not make a frame and are never handed out; with 3 bytes in all there is no
    // block, yet Open still succeeds.
    const BlockCase cases[] = {
        {"exactly one block", 1, 16, 20480, {20480}},
        {"one byte more, 8-bit mono", 1, 8, 20481, {20480, 1}},
        {"one frame more, 16-bit stereo", 2, 16, 20484, {20480, 4}},
        {"a trailing partial frame is dropped", 2, 16, 20483, {20480}},
        {"three blocks", 2, 16, 3 * 20480, {20480, 20480, 20480}},
        {"nothing at all", 2, 16, 0, {}},
        {"less than one frame", 2, 16, 3, {}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const Bytes file = Counting(c.channels, 44100, c.bits, c.dataBytes);
        test::WriteFile(f.path, file);
        WavDecoder decoder;
        ASSERT_TRUE(decoder.Open(f.path.c_str()));
        EXPECT_EQ(BlockSizes(decoder), c.blocks);
        EXPECT_TRUE(decoder.Read().empty()) << "the end stays the end";
    }
}

TEST(WavDecoder, BlocksAreTheFileBytesWhereverTheDataStands) {
    // The first layout keeps the defaults; the others move the start of the samples, by an extra
    // chunk, a longer fmt chunk or both.
    WavLayout layouts[4];
    layouts[1].listChunkFirst = true;
    layouts[2].fmtSize = 18;
    layouts[3].fmtSize = 40;
    layouts[3].listChunkBetween = true;
    for (const WavLayout& layout : layouts) {
        SCOPED_TRACE(layout.fmtSize);
        Fixture f;
        // One full block and a short one of 100 frames, so the second comparison also shows that
        // reading goes on exactly where the first block stopped.
        const std::size_t dataBytes = 20480 + 400;
        const Bytes file = Counting(2, 44100, 16, dataBytes, layout);
        test::WriteFile(f.path, file);
        const std::size_t offset = DataOffset(file, dataBytes);
        WavDecoder decoder;
        ASSERT_TRUE(decoder.Open(f.path.c_str()));
        const PcmBlock first = decoder.Read();
        ASSERT_EQ(first.size(), 20480u);
        EXPECT_TRUE(std::equal(first.begin(), first.end(),
                               file.begin() + static_cast<long>(offset)));
        const PcmBlock second = decoder.Read();
        ASSERT_EQ(second.size(), 400u);
        EXPECT_TRUE(std::equal(second.begin(), second.end(),
                               file.begin() + static_cast<long>(offset + 20480)));
        EXPECT_TRUE(decoder.Read().empty());

        decoder.Rewind();
        EXPECT_EQ(decoder.Read(), first) << "Rewind goes back to the first sample byte";
    }
}

TEST(WavDecoder, AnswersFormatRateKindDurationAndPosition) {
    struct TimeCase {
        const char* name;
        int channels, rate, bits;
        std::size_t dataBytes;
        int format;
        float duration;
    };
    // Duration is data bytes over rate times frame size: 88200 / (22050 * 2) is 2 seconds, and
    // 8000 / (8000 * 2) is half a second.
    const TimeCase cases[] = {
        {"mono 16-bit 22050 Hz", 1, 22050, 16, 4 * 22050, AL_FORMAT_MONO16, 2.0f},
        {"stereo 16-bit 44100 Hz", 2, 44100, 16, 4 * 44100, AL_FORMAT_STEREO16, 1.0f},
        {"mono 8-bit 11025 Hz", 1, 11025, 8, 11025, AL_FORMAT_MONO8, 1.0f},
        {"stereo 8-bit 8000 Hz", 2, 8000, 8, 8000, AL_FORMAT_STEREO8, 0.5f},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        test::WriteFile(f.path, Counting(c.channels, c.rate, c.bits, c.dataBytes));
        WavDecoder decoder;
        ASSERT_TRUE(decoder.Open(f.path.c_str()));
        EXPECT_EQ(decoder.GetKind(), 0);
        EXPECT_FLOAT_EQ(decoder.GetDuration(), c.duration);
        EXPECT_FLOAT_EQ(decoder.GetElapsed(), 0.0f);
        ASSERT_FALSE(decoder.Read().empty());
        EXPECT_EQ(decoder.GetFrequency(), c.rate);
        EXPECT_EQ(decoder.GetFormat(), c.format);
        // The 8-bit cases fit in a single block, so there the first read already reaches the full
        // duration. For 88200 bytes the position is 2 * 20480 / 88200, about 0.46 seconds.
        const float firstBlock = static_cast<float>(std::min<std::size_t>(c.dataBytes, 20480));
        EXPECT_FLOAT_EQ(decoder.GetElapsed(),
                        c.duration * firstBlock / static_cast<float>(c.dataBytes));
        // Called only to read to the end; the sizes are not needed.
        BlockSizes(decoder);
        EXPECT_FLOAT_EQ(decoder.GetElapsed(), c.duration);
        decoder.Rewind();
        EXPECT_FLOAT_EQ(decoder.GetElapsed(), 0.0f);
    }
}

TEST(WavDecoder, EmptyDataHasNoLength) {
    Fixture f;
    test::WriteFile(f.path, Counting(2, 44100, 16, 0));
    WavDecoder decoder;
    // A file without samples is still a valid file: it opens, and then reports zero length and
    // ends at once.
    ASSERT_TRUE(decoder.Open(f.path.c_str()));
    EXPECT_EQ(decoder.GetDuration(), 0.0f);
    EXPECT_EQ(decoder.GetElapsed(), 0.0f);
    EXPECT_TRUE(decoder.Read().empty());
    EXPECT_EQ(decoder.GetElapsed(), 0.0f);
}

TEST(WavDecoder, DataSizeBeyondTheFileCountsOnlyWhatIsThere) {
    Fixture f;
    WavLayout layout;
    layout.declaredDataBytes = 10 * 44100 * 4;  // claims ten seconds
    test::WriteFile(f.path, Counting(2, 44100, 16, 44100, layout));
    WavDecoder decoder;
    ASSERT_TRUE(decoder.Open(f.path.c_str()));
    // The 44100 bytes present are 11025 frames, a quarter of a second at 44100 Hz. The ten seconds
    // claimed by the header must show neither here nor in the blocks.
    EXPECT_FLOAT_EQ(decoder.GetDuration(), 0.25f);
    std::size_t total = 0;
    for (std::size_t size : BlockSizes(decoder)) total += size;
    EXPECT_EQ(total, 44100u);
    EXPECT_FLOAT_EQ(decoder.GetElapsed(), 0.25f);
}

TEST(WavDecoder, FileThatShrinksWhileOpenEndsOnAWholeFrame) {
    Fixture f;
    const Bytes file = Counting(2, 44100, 16, 3 * 20480);
    test::WriteFile(f.path, file);
    WavDecoder decoder;
    ASSERT_TRUE(decoder.Open(f.path.c_str()));
    // Another program truncates the file mid-frame behind the decoder's back.
    ASSERT_EQ(::truncate(f.path.c_str(), static_cast<off_t>(44 + 10001)), 0);
    std::size_t total = 0;
    for (std::size_t size : BlockSizes(decoder)) {
        EXPECT_EQ(size % 4, 0u) << "a block with a partial frame";
        total += size;
    }
    // Past the 44-byte header 10001 bytes are left: 2500 whole frames, and one byte that must be
    // dropped.
    EXPECT_EQ(total, 10000u);
    EXPECT_TRUE(decoder.Read().empty());
}

// Another program writes into the file while it plays. The file is dated a
// minute back first: a write in the same tick of the system's clock as the
// one before it would leave the write time as it was.
void DateBack(const std::string& path) {
    // The first entry is the access time and the second the modification time; both are set.
    const struct timespec times[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void WriteInPlace(const std::string& path, std::size_t offset, const Bytes& bytes) {
    // Opens for update without truncating, so bytes outside the written range stay as they were
    // and a write past the end makes the file longer.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fseek(file, static_cast<long>(offset), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    // Closing flushes the buffered bytes, so a late write error shows here, and the decoder's next
    // read meets the finished change.
    ASSERT_EQ(std::fclose(file), 0);
}

// Each case plays one of three blocks, changes the file, reads on, then rewinds and reads again.
// Only growth that leaves the old samples in place may go on playing.
TEST(WavDecoder, FileWrittenWhileItPlays) {
    constexpr std::size_t DataBytes = 3 * 20480;
    const Bytes original = Counting(2, 44100, 16, DataBytes);
    const std::size_t dataOffset = DataOffset(original, DataBytes);
    struct WriteCase {
        const char* name;
        std::function<void(const std::string&)> write;
        bool playsOn;  // else the data ends at the write, rewound or not
    };
    // The lambdas that capture by reference use original and dataOffset, which are declared
    // earlier and so outlive this table.
    const std::vector<WriteCase> cases = {
        // A recording in progress: the data grows and the header's sizes with it.
        {"grows under the same header",
         [&](const std::string& path) {
             // Counting derives each byte from its index alone, so the longer image begins with
             // the very samples of the original; only the header's sizes and the length differ.
             WriteInPlace(path, 0, Counting(2, 44100, 16, 2 * DataBytes));
         },
         true},
        {"its samples' rate rewritten",
         // 44100 (0xAC44) becomes 22050 (0x5622).
         [](const std::string& path) {
             // The sample rate stands at byte 24 of this header, low byte first. The samples are
             // untouched, yet the data must end.
             WriteInPlace(path, 24, {0x22, 0x56, 0, 0});
         },
         false},
        {"written over with other bytes",
         [&](const std::string& path) { WriteInPlace(path, 0, Bytes(original.size(), 0x5A)); },
         false},
        // The header kept, the samples not: every field still fits.
        {"its samples replaced under the same header",
         [&](const std::string& path) { WriteInPlace(path, dataOffset, Bytes(DataBytes, 0x5A)); },
         false},
        {"its last samples replaced under the same header",
         [&](const std::string& path) {
             // These bytes lie in the third block, so the second one is still intact. Even so it
             // must not be handed out after the change.
             WriteInPlace(path, original.size() - 100, Bytes(100, 0x5A));
         },
         false},
        {"cut short under the same header",
         [&](const std::string& path) {
             // Takes off exactly the third block. The second is still there in full, but the
             // expected rest is zero all the same.
             ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(original.size() - 20480)), 0);
         },
         false},
        // `cat other.wav > playing.wav`: truncated, then another sound of
        // the same layout, as long or longer.
        {"another sound of its layout written over it",
         [&](const std::string& path) {
             Bytes other = original;
             std::fill(other.begin() + static_cast<long>(dataOffset), other.end(), 0x33);
             test::WriteFile(path, other);
         },
         false},
        {"a longer sound of its layout written over it",
         [&](const std::string& path) {
             // The header is the same as in the growing case, so only the replaced samples tell
             // this apart from a recording in progress.
             Bytes other = Counting(2, 44100, 16, 2 * DataBytes);
             std::fill(other.begin() + static_cast<long>(dataOffset), other.end(), 0x33);
             test::WriteFile(path, other);
         },
         false},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        test::WriteFile(f.path, original);
        // Done before Open, so that the write time the decoder can see at the start is clearly
        // older than that of the change.
        DateBack(f.path);
        WavDecoder decoder;
        ASSERT_TRUE(decoder.Open(f.path.c_str()));
        const PcmBlock first = decoder.Read();
        ASSERT_EQ(first.size(), 20480u);
        // The write comes a while after the last read, as at a playing pace:
        // reads closer together than the watch's quiet interval share a look.
        std::this_thread::sleep_for(
            std::chrono::nanoseconds(2 * platform::FileChangeWatch::QuietIntervalNanoseconds));
        c.write(f.path);
        std::size_t rest = 0;
        for (std::size_t size : BlockSizes(decoder)) rest += size;
        // Reading again after the rewind checks that the end is lasting, and that the decoder does
        // not start over on the new contents.
        decoder.Rewind();
        const PcmBlock again = decoder.Read();
        if (c.playsOn) {
            // What the header said at the open, and from the start again.
            EXPECT_EQ(rest, DataBytes - first.size());
            // The size is asserted first because std::equal takes its length from this block
            // alone; an empty one would compare equal.
            ASSERT_EQ(again.size(), 20480u);
            EXPECT_TRUE(std::equal(again.begin(), again.end(), original.begin() + dataOffset));
        } else {
            EXPECT_EQ(rest, 0u);
            EXPECT_TRUE(again.empty()) << "a rewind brought back a file that was written over";
        }
    }
}

TEST(WavDecoder, RefusesWhatItCannotPlay) {
    struct RefusalCase {
        const char* name;
        Bytes file;
    };
    std::vector<RefusalCase> cases;
    {
        // Begins with the RIFF tag, so a check of the first four bytes would let it through, but
        // its 21 bytes are too few for a header.
        const std::string text = "RIFF? no, just text.\n";
        cases.push_back({"text", Bytes(text.begin(), text.end())});
    }
    cases.push_back({"3 channels have no OpenAL format", Counting(3, 44100, 16, 600)});
    {
        // Compressed WAVE is read through libsndfile, which this test does not load.
        WavLayout layout;
        layout.formatTag = 2;
        cases.push_back({"ADPCM without libsndfile", Counting(1, 44100, 16, 600, layout)});
    }
    {
        Bytes file = Counting(1, 44100, 16, 600);
        // The plain header is 44 bytes long, so this cut keeps the data tag and loses the 4-byte
        // size after it.
        file.resize(40);
        cases.push_back({"truncated header", file});
    }
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        test::WriteFile(f.path, c.file);
        WavDecoder decoder;
        EXPECT_FALSE(decoder.Open(f.path.c_str()));
    }
    WavDecoder decoder;
    EXPECT_FALSE(decoder.Open("/nonexistent/folder/sound.wav"));
    // A null path must be refused with false like any other file that cannot be opened.
    EXPECT_FALSE(decoder.Open(nullptr));
}

TEST(WavDecoder, ReopensOnAnotherFile) {
    Fixture f;
    const std::string second = f.dir.File("second.wav");
    test::WriteFile(f.path, Counting(1, 22050, 16, 4 * 22050));
    test::WriteFile(second, Counting(2, 44100, 8, 100));
    WavDecoder decoder;
    ASSERT_TRUE(decoder.Open(f.path.c_str()));
    ASSERT_FALSE(decoder.Read().empty());
    // The decoder is reopened in the middle of the first file, 20480 bytes in. Had that position
    // been kept, the 100 bytes of the second file would already lie behind it; format and rate
    // must change too.
    ASSERT_TRUE(decoder.Open(second.c_str()));
    EXPECT_EQ(decoder.Read().size(), 100u);
    EXPECT_EQ(decoder.GetFormat(), AL_FORMAT_STEREO8);
    EXPECT_EQ(decoder.GetFrequency(), 44100);
    EXPECT_TRUE(decoder.Read().empty());
    // A failed reopen leaves nothing open to read from.
    EXPECT_FALSE(decoder.Open(f.dir.File("missing.wav").c_str()));
}

// Multi-channel and float formats depend on what the driver offers, so they
// are checked with an OpenAL context current (OpenAL Soft offers both).
void WithContext(const std::function<void()>& body) {
    // The context lives until body returns, so decoders made in the body are opened, read and
    // destroyed while it is current.
    ASSERT_TRUE(test::RunScenario(test::WithOutput(test::Output::NullDevice), [&] {
        test::AlContext al;
        ASSERT_TRUE(al.Ready());
        body();
    }));
}

TEST(WavDecoder, FiveOneBlocksAreWholeTwelveByteFrames) {
    WithContext([] {
        // Asserted, so that a driver without these formats gives a clear failure here and not a
        // puzzling refusal from Open.
        ASSERT_EQ(alIsExtensionPresent("AL_EXT_MCFORMATS"), AL_TRUE);
        Fixture f;
        // One second of 16-bit 5.1 at 48 kHz: 576000 bytes.
        test::WriteFile(f.path, Counting(6, 48000, 16, 576000));
        WavDecoder decoder;
        ASSERT_TRUE(decoder.Open(f.path.c_str()));
        EXPECT_FLOAT_EQ(decoder.GetDuration(), 1.0f);
        const std::vector<std::size_t> sizes = BlockSizes(decoder);
        // Six 16-bit channels make 12-byte frames, and 20480 is not a multiple of 12. The largest
        // whole number of frames is 1706, or 20472 bytes; 28 such blocks leave a last one of 2784
        // bytes.
        test::ExpectFullBlocks(sizes, 20472, 12);
        std::size_t total = 0;
        for (std::size_t size : sizes) total += size;
        EXPECT_EQ(total, 576000u);
        EXPECT_EQ(decoder.GetFormat(), AL_FORMAT_51CHN16);
        EXPECT_FLOAT_EQ(decoder.GetElapsed(), 1.0f);
    });
}

TEST(WavDecoder, FloatIsStoredWhereTheDriverHasFloatBuffers) {
    WithContext([] {
        ASSERT_EQ(alIsExtensionPresent("AL_EXT_FLOAT32"), AL_TRUE);
        Fixture f;
        WavLayout layout;
        // Tag 3 is the WAVE format code for IEEE float samples.
        layout.formatTag = 3;
        layout.fmtSize = 18;
        const Bytes file = EncodeWav(test::Sine(440.0, 0.5, 44100, 2), 2, 44100, 32, layout);
        test::WriteFile(f.path, file);
        WavDecoder decoder;
        ASSERT_TRUE(decoder.Open(f.path.c_str()));
        const PcmBlock first = decoder.Read();
        ASSERT_EQ(first.size(), 20480u);
        EXPECT_EQ(decoder.GetFormat(), AL_FORMAT_STEREO_FLOAT32);
        EXPECT_FLOAT_EQ(decoder.GetDuration(), 0.5f);
        // The samples are 22050 stereo frames of 8 bytes, 176400 in all, and end the file, so
        // counting back from its end finds the first one.
        EXPECT_TRUE(std::equal(first.begin(), first.end(),
                               file.begin() + static_cast<long>(DataOffset(file, 44100 * 4))))
            << "32-bit float is handed over as stored";
    });
}

}  // namespace
}  // namespace ostrel
