// The libsndfile binding, its reader and its decoder, against the real
// libsndfile and against stand-ins that lack entry points. Fixtures are made
// with sox and flac at test time; the PCM we hand out is compared with what
// the reference tools decode from the same file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoders/decoded_blocks.h"
#include "decoders/decoder_choice.h"
#include "decoders/sndfile/flac_metadata_check.h"
#include "decoders/sndfile/sndfile_decoder.h"
#include "decoders/sndfile/sndfile_library.h"
#include "decoders/sndfile/sndfile_reader.h"
#include "platform/regular_file.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

const char* const EntryPointNames[] = {
    "sf_open",     "sf_open_fd",      "sf_open_virtual", "sf_error",
    "sf_strerror", "sf_error_number", "sf_perror",       "sf_error_str",
    "sf_command",  "sf_format_check", "sf_seek",         "sf_set_string",
    "sf_read_raw", "sf_write_raw",    "sf_readf_short",  "sf_close",
};

std::string StandIn(const std::string& folder) {
    return std::string(OSTREL_SNDFILE_STAND_INS) + "/" + folder + "/libsndfile.so.1";
}

// Whether a file is mapped into this process, by /proc/self/maps.
bool IsMapped(const std::string& path) {
    // Read afresh on each call, since loading and unloading change the list. A line matches if it
    // contains the path anywhere, so pass a full path rather than a bare library name, which the
    // system's own copy could match too.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(path) != std::string::npos) return true;
    }
    return false;
}

// Returns void because ASSERT_EQ needs that. A failing command ends this helper and marks the test
// failed, but the caller carries on. The tool's own output is discarded, so the failure message
// carries the command to run by hand.
void RunTool(const std::string& command) {
    const std::string quiet = command + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(quiet.c_str()), 0) << command;
}

using test::ReadAll;
using test::Samples16;

// ---------------------------------------------------------------- binding

class SndFileBinding : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a test that stops halfway does not leave a library
    // bound for the next one. Tests that have already unloaded are fine, as a second unload does
    // nothing.
    void TearDown() override { UnloadSndFileLibrary(); }
};

TEST_F(SndFileBinding, RealLibraryResolvesAllSixteenNames) {
    ASSERT_TRUE(LoadSndFileLibrary());
    EXPECT_TRUE(IsSndFileLoaded());
    const SndFileEntryPoints& e = SndFile();
    // Function pointers of different types are cast to one pointer type so that a loop can check
    // them. Keep the order of EntryPointNames: a null at index 4, say, is reported as sf_strerror.
    const void* const all[] = {
        reinterpret_cast<const void*>(e.open),        reinterpret_cast<const void*>(e.openFd),
        reinterpret_cast<const void*>(e.openVirtual), reinterpret_cast<const void*>(e.error),
        reinterpret_cast<const void*>(e.strError),    reinterpret_cast<const void*>(e.errorNumber),
        reinterpret_cast<const void*>(e.printError),  reinterpret_cast<const void*>(e.errorString),
        reinterpret_cast<const void*>(e.command),     reinterpret_cast<const void*>(e.formatCheck),
        reinterpret_cast<const void*>(e.seek),        reinterpret_cast<const void*>(e.setString),
        reinterpret_cast<const void*>(e.readRaw),     reinterpret_cast<const void*>(e.writeRaw),
        reinterpret_cast<const void*>(e.readfShort),  reinterpret_cast<const void*>(e.close),
    };
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NE(all[i], nullptr) << EntryPointNames[i];
    // These are the system's real functions: one of them answers.
    EXPECT_NE(e.errorNumber(0), nullptr);
}

TEST_F(SndFileBinding, UnloadThenLoadAgain) {
    ASSERT_TRUE(LoadSndFileLibrary());
    UnloadSndFileLibrary();
    EXPECT_FALSE(IsSndFileLoaded());
    // Unloading clears the table as well as the loaded flag, so no pointer into the released
    // module is left to be called.
    EXPECT_EQ(SndFile().open, nullptr);
    EXPECT_EQ(SndFile().close, nullptr);
    UnloadSndFileLibrary();  // a second unload does nothing
    EXPECT_FALSE(IsSndFileLoaded());
    ASSERT_TRUE(LoadSndFileLibrary());
    EXPECT_TRUE(IsSndFileLoaded());
    // Checked after the reload because the table was emptied in between: a load that set the flag
    // without filling the pointers again would fail here.
    EXPECT_NE(SndFile().readfShort, nullptr);
}

TEST_F(SndFileBinding, CompleteStandInLoads) {
    // The stand-ins differ from this one only in the name they lack, so
    // their refusal below is down to that name.
    ASSERT_TRUE(LoadSndFileLibraryFrom(StandIn("complete")));
    EXPECT_TRUE(IsSndFileLoaded());
    EXPECT_TRUE(IsMapped(StandIn("complete")));
    UnloadSndFileLibrary();
    EXPECT_FALSE(IsMapped(StandIn("complete")));
}

TEST_F(SndFileBinding, ALibraryLackingAnyOneNameIsReleasedAgain) {
    for (const char* name : EntryPointNames) {
        SCOPED_TRACE(name);
        const std::string path = StandIn(name);
        ASSERT_TRUE(std::ifstream(path).good()) << path;
        EXPECT_FALSE(LoadSndFileLibraryFrom(path));
        EXPECT_FALSE(IsSndFileLoaded());
        EXPECT_EQ(SndFile().open, nullptr);
        EXPECT_FALSE(IsMapped(path)) << "the module was not released";
        // With the binding refused, a .flac has no decoder at all. ChooseDecoder answers null
        // instead of handing out a decoder whose calls would go through null pointers.
        EXPECT_EQ(ChooseDecoder("music.flac"), nullptr);
    }
}

TEST_F(SndFileBinding, MissingFileLeavesItUnloaded) {
    TempDir dir;
    EXPECT_FALSE(LoadSndFileLibraryFrom(dir.File("libsndfile.so.1")));
    EXPECT_FALSE(IsSndFileLoaded());
    // Not a shared library at all.
    test::WriteFile(dir.File("libsndfile.so.1"), {'n', 'o', 'p', 'e'});
    // Same path as before, now with a file there: the first attempt fails because nothing exists,
    // this one because the loader cannot read four letters as a shared object.
    EXPECT_FALSE(LoadSndFileLibraryFrom(dir.File("libsndfile.so.1")));
    EXPECT_FALSE(IsSndFileLoaded());
}

TEST_F(SndFileBinding, FailedLoadAfterUnloadKeepsItUnloaded) {
    ASSERT_TRUE(LoadSndFileLibrary());
    UnloadSndFileLibrary();
    EXPECT_FALSE(LoadSndFileLibraryFrom(StandIn("sf_write_raw")));
    EXPECT_FALSE(IsSndFileLoaded());
    EXPECT_EQ(SndFile().seek, nullptr);
}

TEST_F(SndFileBinding, LoadingWhileLoadedKeepsTheLiveBinding) {
    ASSERT_TRUE(LoadSndFileLibrary());
    // The pointer is kept to compare after the second load. That load answers true because a
    // library is bound already, yet it neither swaps the table nor maps the other file, so streams
    // opened through the live binding keep their functions.
    const auto open = SndFile().open;
    EXPECT_TRUE(LoadSndFileLibraryFrom(StandIn("complete")));
    EXPECT_EQ(SndFile().open, open);
    EXPECT_FALSE(IsMapped(StandIn("complete")));
}

TEST_F(SndFileBinding, DecoderChoiceFollowsTheBinding) {
    EXPECT_EQ(ChooseDecoder("a.flac"), nullptr);
    EXPECT_EQ(ChooseDecoder("intro."), nullptr);
    ASSERT_TRUE(LoadSndFileLibrary());
    // One rule per path: a plain extension, an upper-case one, an empty one after a final dot,
    // "wave" as opposed to "wav", and a dot that belongs to a folder. In the last, "old\intro" is
    // not an extension, since the backslash ends the folder's name.
    for (const char* path : {"a.flac", "a.AIFF", "intro.", "a.wave", "C:\\sounds.old\\intro"}) {
        SCOPED_TRACE(path);
        std::unique_ptr<StreamDecoder> decoder = ChooseDecoder(path);
        ASSERT_NE(decoder, nullptr);
        EXPECT_NE(dynamic_cast<SndFileDecoder*>(decoder.get()), nullptr);
        EXPECT_EQ(decoder->GetKind(), SoundKindSndFile);
    }
}

// ---------------------------------------------------------------- decoding

class SndFileDecoding : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test's body, so no decoding test runs against an
    // empty table.
    void SetUp() override { ASSERT_TRUE(LoadSndFileLibrary()); }
    // Decoders and readers are locals of the test bodies, so they are destroyed before this runs.
    // One that outlived the unload would find the close entry null.
    void TearDown() override { UnloadSndFileLibrary(); }
    TempDir dir;
};

struct Fixture {
    const char* name;       // the file made, its extension chosen to reach libsndfile
    const char* make;       // sox or flac command making it; {out} is the file
    const char* reference;  // command decoding it to raw 16-bit LE (or 24-bit for FLAC-24)
    int channels;
    int rate;
    long frames;
    bool reference24;  // the reference is 24-bit: libsndfile keeps the top 16 bits
};

std::string Fill(std::string text, const std::string& in, const std::string& out) {
    // Each search starts again from the beginning, so every occurrence is replaced. The path put
    // in must not itself contain the placeholder, or the loop would not end. A command that makes
    // a file has no {in}, and callers pass "" for it.
    for (std::string::size_type at; (at = text.find("{in}")) != std::string::npos;)
        text.replace(at, 4, in);
    for (std::string::size_type at; (at = text.find("{out}")) != std::string::npos;)
        text.replace(at, 5, out);
    return text;
}

// The frame count is the rate times the length given to synth: 44100 * 1.3 = 57330, and 22050 *
// 0.77 = 16978.5, which sox rounds to 16979. Change a length and its frames must follow. The set
// covers mono and stereo, 16 and 24 bits, a u-law source, and three channels for the refusal.
const Fixture Fixtures[] = {
    {"stereo.flac", "sox -n -r 44100 -c 2 -b 16 {out} synth 1.3 sine 440 sine 660 gain -3",
     "flac -s -d -f --force-raw-format --endian=little --sign=signed -o {out} {in}", 2, 44100,
     57330, false},
    {"mono.aiff", "sox -n -r 22050 -c 1 -b 16 {out} synth 0.77 sine 300 gain -6",
     "sox {in} -t raw -e signed -b 16 -L {out}", 1, 22050, 16979, false},
    {"deep.flac", "sox -n -r 48000 -c 2 -b 24 {out} synth 0.6 sine 1000 sine 250 gain -1",
     "flac -s -d -f --force-raw-format --endian=little --sign=signed -o {out} {in}", 2, 48000,
     28800, true},
    {"voice.au", "sox -n -r 8000 -c 1 -e u-law {out} synth 0.9 sine 500",
     "sox {in} -t raw -e signed -b 16 -L {out}", 1, 8000, 7200, false},
    {"three.caf", "sox -n -r 32000 -c 3 -b 16 {out} synth 0.5 sine 200 sine 400 sine 800",
     "sox {in} -t raw -e signed -b 16 -L {out}", 3, 32000, 16000, false},
};

std::vector<std::int16_t> Reference(const Fixture& f, const std::string& in,
                                    const std::string& raw) {
    RunTool(Fill(f.reference, in, raw));
    const std::vector<std::uint8_t> bytes = test::ReadFile(raw);
    // A 16-bit reference needs only its byte pairs joined; the rest of the function is for the
    // 24-bit one.
    if (!f.reference24) return Samples16(bytes);
    std::vector<std::int16_t> samples(bytes.size() / 3);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The three little-endian bytes go to the top of a 32-bit word so that the sign bit lands
        // where the shift below keeps it. Bytes 56 34 12 (hex) give 0x12345600 and then 0x1234;
        // bytes 00 00 80 give 0x80000000 and then -32768. The lowest byte is cut off, not rounded.
        // The casts to unsigned keep the shift by 24 from overflowing an int.
        const std::int32_t value =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[3 * i]) << 8 |
                                      static_cast<std::uint32_t>(bytes[3 * i + 1]) << 16 |
                                      static_cast<std::uint32_t>(bytes[3 * i + 2]) << 24);
        samples[i] = static_cast<std::int16_t>(value >> 16);
    }
    return samples;
}

TEST_F(SndFileDecoding, PcmEqualsTheReferenceDecoders) {
    for (const Fixture& f : Fixtures) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.File(f.name);
        RunTool(Fill(f.make, "", path));
        const std::vector<std::int16_t> expected = Reference(f, path, dir.File("reference.raw"));
        // Checks the table and the tools before the decoder is judged: 57330 stereo frames must be
        // 114660 samples. A mismatch here points at the fixture, not at the code under test.
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(f.frames * f.channels));

        SndFileDecoder decoder;
        // 0x1101 and 0x1103 are OpenAL's 16-bit mono and stereo formats; 0 marks a layout for
        // which a refusal is expected. The 24-bit and u-law fixtures expect the same two values,
        // as the decoder hands out 16-bit samples whatever the file holds.
        const int expectedFormat = f.channels == 1 ? 0x1101 : f.channels == 2 ? 0x1103 : 0;
        if (expectedFormat == 0) {
            // No OpenAL format for this layout here: it could only play as
            // silence, so it is refused.
            EXPECT_FALSE(decoder.Open(path.c_str()));
            continue;
        }
        ASSERT_TRUE(decoder.Open(path.c_str()));
        EXPECT_EQ(decoder.GetKind(), SoundKindSndFile);
        EXPECT_EQ(decoder.GetFrequency(), f.rate);
        EXPECT_EQ(decoder.GetFormat(), expectedFormat);
        EXPECT_FLOAT_EQ(decoder.GetDuration(),
                        static_cast<float>(f.frames) / static_cast<float>(f.rate));

        const std::vector<PcmBlock> blocks = ReadAll(decoder);
        ASSERT_FALSE(blocks.empty());
        const std::size_t frameBytes = static_cast<std::size_t>(f.channels) * 2;
        // A block holds whole frames, so its size is BlockBytes rounded down to a multiple of the
        // frame: 2 bytes for mono, 4 for stereo.
        const std::size_t full = SndFileDecoder::BlockBytes -
                                 SndFileDecoder::BlockBytes % frameBytes;
        test::ExpectFullBlocks(test::BlockSizes(blocks), SndFileDecoder::BlockBytes, frameBytes);
        EXPECT_TRUE(Samples16(blocks) == expected) << "PCM differs from the reference decode";
        // Elapsed counts the frames asked for, whole blocks of them, the
        // empty read that ended the data included.
        const double framesPerBlock = static_cast<double>(full / frameBytes);
        // For stereo.flac, with the 20480-byte blocks seen in the mono test below: 5120 frames to
        // a block, so 57330 frames take 12 blocks. The empty read makes 13 requests, and 13 * 5120
        // / 44100 is about 1.509 s against a duration of 1.3 s.
        EXPECT_NEAR(decoder.GetElapsed(),
                    (static_cast<double>(blocks.size()) + 1) * framesPerBlock / f.rate, 1e-4);
        EXPECT_GE(decoder.GetElapsed(), decoder.GetDuration());
        // The overshoot is the unfilled part of the last block plus the empty read, hence under
        // two blocks. In the example above it is 0.209 s, with the limit at 0.232 s.
        EXPECT_LT(decoder.GetElapsed() - decoder.GetDuration(), 2 * framesPerBlock / f.rate);
        // Must stay after the checks on GetElapsed: an empty read counts as a request too and
        // would move the clock by another block.
        EXPECT_TRUE(decoder.Read().empty()) << "reading past the end";

        decoder.Rewind();
        EXPECT_EQ(decoder.GetElapsed(), 0.0f);
        // Compared with the first block of the first pass, which shows that Rewind moved the file
        // back to its start and did not merely reset the clock.
        const PcmBlock again = decoder.Read();
        EXPECT_TRUE(again == blocks.front()) << "the first block after Rewind differs";
    }
}

TEST_F(SndFileDecoding, OneSecondOfMonoRunsAheadByWholeBlocks) {
    const std::string path = dir.File("second.aiff");
    RunTool(Fill("sox -n -r 44100 -c 1 -b 16 {out} synth 1 sine 440", "", path));
    SndFileDecoder decoder;
    ASSERT_TRUE(decoder.Open(path.c_str()));
    EXPECT_FLOAT_EQ(decoder.GetDuration(), 1.0f);
    EXPECT_EQ(decoder.GetElapsed(), 0.0f);
    // 20480 bytes of 16-bit mono are 10240 frames, which is the step of the clock in the checks
    // below.
    ASSERT_EQ(decoder.Read().size(), 20480u);
    EXPECT_FLOAT_EQ(decoder.GetElapsed(), 10240.0f / 44100.0f);
    std::size_t total = 20480;
    // Four more reads: three full blocks, then the rest. 44100 - 4 * 10240 leaves 3140 frames, or
    // 6280 bytes, so the total comes to 88200.
    for (int i = 1; i < 5; ++i) total += decoder.Read().size();
    EXPECT_EQ(total, 44100u * 2);
    // The fifth block is counted as if it were full: 51200 frames, about 1.161 s of a sound that
    // lasts 1 s. Whoever compares elapsed with duration has to expect this.
    EXPECT_FLOAT_EQ(decoder.GetElapsed(), 5 * 10240.0f / 44100.0f);
    EXPECT_GT(decoder.GetElapsed(), decoder.GetDuration());
    EXPECT_TRUE(decoder.Read().empty());
}

TEST_F(SndFileDecoding, BadInputIsRefusedOrEndsCleanly) {
    const std::string good = dir.File("good.flac");
    RunTool(Fill("sox -n -r 44100 -c 2 -b 16 {out} synth 0.5 sine 440", "", good));
    const std::vector<std::uint8_t> bytes = test::ReadFile(good);
    // Makes sure that the cuts below fall where they are meant to: 60 bytes end shortly after the
    // headers begin, and half the file lies well inside the audio.
    ASSERT_GT(bytes.size(), 4000u);

    // A fixed pattern computed from the index, so the same bytes are refused on each run.
    std::vector<std::uint8_t> garbage(5000);
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 7919u >> 3);
    test::WriteFile(dir.File("garbage.aiff"), garbage);
    test::WriteFile(dir.File("empty.flac"), {});
    // The marker, a block header and the stream info take 4 + 4 + 34 = 42 bytes. The 60 kept hold
    // a valid description of the sound and 18 bytes more, but no audio.
    test::WriteFile(dir.File("header-only.flac"),
                    std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 60));

    for (const char* name : {"missing.flac", "garbage.aiff", "empty.flac", "header-only.flac"}) {
        SCOPED_TRACE(name);
        SndFileDecoder decoder;
        EXPECT_FALSE(decoder.Open(dir.File(name).c_str()));
        // A refused open leaves nothing half set: format and frequency read 0, although the
        // header-only file does state a rate.
        EXPECT_EQ(decoder.GetFormat(), 0);
        EXPECT_EQ(decoder.GetFrequency(), 0);
    }

    // Cut in the middle of the audio: what is there plays, then the data ends.
    test::WriteFile(dir.File("cut.flac"),
                    std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    SndFileDecoder decoder;
    ASSERT_TRUE(decoder.Open(dir.File("cut.flac").c_str()));
    const std::vector<PcmBlock> blocks = ReadAll(decoder);
    std::size_t total = 0;
    for (const PcmBlock& block : blocks) {
        // Two channels of 16 bits make 4 bytes, and even the short block at the cut must end on a
        // whole frame, or the channels would be swapped from there on.
        EXPECT_EQ(block.size() % 4, 0u);
        total += block.size();
    }
    // The whole sound is 0.5 s at 44100 Hz, so 22050 frames of 4 bytes. Half a file has to give
    // less than that.
    EXPECT_LT(total, 22050u * 4);
    EXPECT_TRUE(decoder.Read().empty());
}

// libsndfile hands on an AU header's rate as it stands, up to 2^31 - 1;
// past MaxSampleRate the file is refused rather than played as silence. The
// WAV decoder sends its compressed files this way too.
TEST_F(SndFileDecoding, RatesPastTheLimitAreRefused) {
    const auto au = [&](std::uint32_t rate) {
        // Sun AU: ".snd", header size, data size, 16-bit linear, rate, mono.
        std::vector<std::uint8_t> bytes = {'.', 's', 'n', 'd'};
        // AU stores its fields big-endian, so the highest byte goes out first: 8000 is 0x1F40 and
        // becomes 00 00 1F 40. With the marker these five fields make the 24 bytes that the first
        // of them announces as the header's length.
        for (const std::uint32_t field : {24u, 200u, 3u, rate, 1u}) {
            for (int b = 3; b >= 0; --b)
                bytes.push_back(static_cast<std::uint8_t>(field >> (8 * b)));
        }
        // 200 zero bytes of samples, matching the size in the header: 100 mono frames. They are
        // silence, but Read still returns them, so an accepted file gives a block that is not
        // empty.
        bytes.resize(24 + 200, 0);
        const std::string path = dir.File("rate.au");
        test::WriteFile(path, bytes);
        return path;
    };
    // The limit is tested on both sides: MaxSampleRate itself plays and one more is refused.
    // 0x7FFFFFFF is the largest rate that fits a signed 32-bit int.
    const struct {
        std::uint32_t rate;
        bool plays;
    } cases[] = {
        {8000, true}, {MaxSampleRate, true}, {MaxSampleRate + 1, false}, {0x7FFFFFFFu, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        SndFileDecoder decoder;
        EXPECT_EQ(decoder.Open(au(c.rate).c_str()), c.plays);
        EXPECT_EQ(decoder.GetFrequency(), c.plays ? static_cast<int>(c.rate) : 0);
        // An accepted file must deliver samples, and a refused one must deliver none even when it
        // is read regardless.
        EXPECT_EQ(decoder.Read().empty(), !c.plays);
    }
}

// libFLAC allocates what a FLAC stream's metadata claims before it reads it,
// and reads stream info as 34 bytes whatever its header says. Each hostile
// case is refused before libsndfile sees it; real files, tags and a cover
// picture included, open as before.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector and no error, so callers check the size
    // before they index into it.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// `real` with one more metadata block right after its stream info.
std::vector<std::uint8_t> WithBlockAfterStreamInfo(std::vector<std::uint8_t> real, int type,
                                                   const std::vector<std::uint8_t>& body) {
    // The "fLaC" marker, the 4-byte block header and the 34 bytes of stream info: the new block
    // goes in at offset 42. The caller must pass a file of at least that size.
    const std::size_t after = 4 + 4 + 34;
    // A FLAC block header is a type byte and a 24-bit big-endian length: 32 bytes of picture give
    // 6, 0, 0, 32. The types used are below 128, which leaves the "last block" bit clear. The
    // length is true to the body, so whatever lies is inside the body and the check has to look
    // there.
    std::vector<std::uint8_t> block = {
        static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(body.size() >> 16),
        static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size())};
    block.insert(block.end(), body.begin(), body.end());
    real[4] &= 0x7F;  // stream info is no longer the last block
    real.insert(real.begin() + static_cast<long>(after), block.begin(), block.end());
    return real;
}

TEST_F(SndFileDecoding, FlacMetadataThatWouldMakeLibFlacAllocateWhatIsNotThereIsRefused) {
    const std::string real = dir.File("real.flac");
    RunTool(Fill("sox -n -r 44100 -c 2 -b 16 {out} synth 0.2 sine 440", "", real));
    const std::vector<std::uint8_t> bytes = ReadBytes(real);
    ASSERT_GT(bytes.size(), 42u);
    // The low seven bits hold the block type, 0 being stream info, and the top bit marks the last
    // block. WithBlockAfterStreamInfo relies on this layout when it inserts at a fixed offset.
    ASSERT_EQ((bytes[4] & 0x7F), 0) << "sox's FLAC starts with its stream info";

    std::vector<std::uint8_t> picture = {0, 0, 0, 3, 0x07, 0x00, 0x00, 0x1F};  // MIME: 117 MB
    // With empty strings and no image data a picture's fixed fields take 32 bytes, so the block is
    // long enough for them and the MIME length alone is wrong. That length is big-endian:
    // 0x0700001F is 117440543 bytes.
    picture.resize(32, 0);
    // Lengths in a comment block are little-endian, unlike those in the rest of FLAC: F0 FF FF FF
    // reads as 0xFFFFFFF0, just under 4 GB. Read the other way round it would be a different
    // number.
    const std::vector<std::uint8_t> vendor = {0xF0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};  // 4 GB
    // An empty vendor string comes first, so the reader gets as far as the count: 00 00 00 10 is
    // 0x10000000, or 2^28. Each comment needs at least a 4-byte length, and no bytes are left for
    // even one.
    const std::vector<std::uint8_t> count = {0, 0, 0, 0, 0, 0, 0, 0x10};            // 2^28 comments
    struct HostileCase {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    const std::vector<HostileCase> cases = {
        // The libsndfile fuzz target's first: its second block claims 16 MB
        // (the heap grew by 112 MB).
        {"a block claiming 16 MB in 113 bytes",
         {0x66, 0x4c, 0x61, 0x43, 0x00, 0x00, 0x00, 0x22, 0x10, 0x00, 0x10, 0x00, 0x00, 0x02, 0x85,
          0x00, 0x02, 0x85, 0x05, 0x62, 0x23, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
          0xe2, 0x01, 0x9d, 0x4e, 0xd6, 0xc7, 0x47, 0x64, 0x00, 0x00, 0x00, 0x0c, 0x06, 0xff, 0xfb,
          0x40, 0x00, 0x00, 0x00, 0x02, 0x07, 0x00, 0xfb, 0x40, 0x00, 0x00, 0x00, 0x01, 0xd6, 0x10,
          0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0x32,
          0x31, 0x30, 0x62, 0x79, 0x20, 0x53, 0x6f, 0x58, 0xff, 0xf8, 0x85, 0x2c, 0x97, 0x33, 0x86,
          0x3f, 0x0a, 0x49, 0x93, 0x0c, 0x92, 0x61, 0x92, 0x72, 0x7e, 0x67, 0x26, 0x4c, 0xc2, 0x64,
          0x00, 0x00, 0xb7, 0x41, 0x49, 0x46, 0x46, 0x3d}},
        // Its second: a stream info block whose header says 0 bytes, read as
        // 34, after which a picture's MIME type claims 117 MB.
        {"stream info of length 0 in 101 bytes",
         ReadBytes(std::string(OSTREL_TEST_SOURCE_DIR) +
                   "/tests/decoders/data/flac/streaminfo_length_zero.flac")},
        {"a picture whose MIME type claims 117 MB", WithBlockAfterStreamInfo(bytes, 6, picture)},
        {"comments whose vendor string claims 4 GB", WithBlockAfterStreamInfo(bytes, 4, vendor)},
        {"comments counting 2^28 strings in 8 bytes", WithBlockAfterStreamInfo(bytes, 4, count)},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string hostile = dir.File("hostile.flac");
        test::WriteFile(hostile, c.file);
        // Refused by the check, before libFLAC can allocate: libsndfile
        // would refuse most of them too, after the allocation.
        const platform::FileHandle file = platform::OpenRegularFile(hostile.c_str());
        ASSERT_TRUE(file);
        // The check is called directly because Open answers false whether the check or libsndfile
        // turned the file down. Open is then tried as well, to cover the way a host comes in.
        EXPECT_FALSE(FlacMetadataIsSafe(file.Get()));
        SndFileDecoder refused;
        EXPECT_FALSE(refused.Open(hostile.c_str()));
    }

    const std::string tagged = dir.File("tagged.flac");
    // Tagged on a copy, so that the loop below tests the file both as sox wrote it and with tags
    // and a picture added.
    fs::copy_file(real, tagged);
    // These bytes are no real PNG. The picture specification below states type, size and depth
    // itself, so metaflac need not work them out from the file.
    test::WriteFile(dir.File("cover.png"), std::vector<std::uint8_t>(100, 0x42));
    RunTool(
        "metaflac --set-tag=ARTIST=Someone --set-tag=TITLE=Tone "
        "--import-picture-from='3|image/png|cover|16x16x24|" +
        dir.File("cover.png") + "' " + tagged);
    for (const std::string& path : {real, tagged}) {
        SCOPED_TRACE(path);
        const platform::FileHandle file = platform::OpenRegularFile(path.c_str());
        ASSERT_TRUE(file);
        EXPECT_TRUE(FlacMetadataIsSafe(file.Get()));
        SndFileDecoder opened;
        EXPECT_TRUE(opened.Open(path.c_str()));
        // Passing the check is not enough: a block read back shows that the audio after the
        // metadata is still found.
        EXPECT_FALSE(opened.Read().empty());
    }
}

// Another program writes into the file while it plays (dated a minute back
// first: a write in the same tick of the clock would leave its time alone).
TEST_F(SndFileDecoding, AFileWrittenToWhileItPlaysEndsUnlessItOnlyGrew) {
    const std::string made = dir.File("made.aiff");
    RunTool(Fill("sox -n -r 22050 -c 1 -b 16 {out} synth 2 sine 440", "", made));
    const std::vector<std::uint8_t> original = ReadBytes(made);
    struct WriteCase {
        const char* name;
        std::vector<std::uint8_t> after;  // the file's bytes after the write
        bool readsOn;
    };
    std::vector<std::uint8_t> grown = original;
    // The old bytes stay as they were and 8192 are added after them, as an appending writer would
    // leave the file.
    grown.resize(original.size() + 8192, 0x21);
    // Leaves room for the cases: replacing from offset 4096 has to change plenty of samples, and
    // cutting off 20000 bytes has to leave a file with its header and part of its sound.
    ASSERT_GT(original.size(), 40000u);
    // Past AIFF's header: the samples only.
    const auto replaced = [](std::vector<std::uint8_t> bytes) {
        for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = 0x5A;
        return bytes;
    };
    const std::vector<std::uint8_t> samplesReplaced = replaced(original);
    // As long as the grown file but with its old samples changed. It is there because length alone
    // cannot tell a recording that goes on from another sound written over this one.
    const std::vector<std::uint8_t> otherAndLonger = replaced(grown);
    const std::vector<WriteCase> cases = {
        {"grows, as a recording does", grown, true},
        {"its samples replaced under the same header", samplesReplaced, false},
        {"cut short", std::vector<std::uint8_t>(original.begin(), original.end() - 20000), false},
        {"another, longer sound written over it", otherAndLonger, false},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("playing.aiff");
        test::WriteFile(path, original);
        // Set before Open, so that the decoder meets the file with its old date and the write
        // below is sure to move it.
        const struct timespec times[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        SndFileDecoder decoder;
        ASSERT_TRUE(decoder.Open(path.c_str()));
        // One block is read first, so that the write hits a stream already playing with most of
        // its samples still to come.
        ASSERT_FALSE(decoder.Read().empty());
        // In place, as `cat other > playing` writes: same file, same inode.
        std::FILE* file = std::fopen(path.c_str(),
                                     c.after.size() >= original.size() ? "r+b" : "wb");
        ASSERT_NE(file, nullptr);
        // "r+b" overwrites from the first byte without emptying the file, while "wb", used for the
        // shorter case, empties it first. Both keep the inode, so the decoder's open file sees the
        // new bytes; replacing the file by a rename would leave it reading the old ones.
        std::fwrite(c.after.data(), 1, c.after.size(), file);
        std::fclose(file);
        // The watch looks at most once a millisecond: a deadline, not a sleep.
        const bool ended = test::WaitFor([&] { return decoder.Read().empty(); },
                                         std::chrono::milliseconds(200));
        if (c.readsOn) {
            // The grown file may have been read to its end during the wait, so whether it ended is
            // not judged. What counts is that a rewind makes it play again.
            decoder.Rewind();
            EXPECT_FALSE(decoder.Read().empty()) << "a growing file stopped";
        } else {
            EXPECT_TRUE(ended);
            // The end has to be final. The file is still open and has bytes to read, so a Rewind
            // that just went back to the start would play the other sound under the old format.
            decoder.Rewind();
            EXPECT_TRUE(decoder.Read().empty()) << "a rewind brought back a file written over";
        }
    }
}

TEST_F(SndFileDecoding, ReaderWithoutAFileDeliversNothing) {
    SndFileReader reader;
    EXPECT_FALSE(reader.IsOpen());
    short buffer[8] = {};
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0);
    EXPECT_FALSE(reader.Rewind());
    // Set to -1 so that the zeros below are known to have been written by GetFormat. It answers
    // true with nothing open, so a caller has to look at the values and not at the result.
    int format = -1, frequency = -1, bytesPerFrame = -1;
    EXPECT_TRUE(reader.GetFormat(format, frequency, bytesPerFrame));
    EXPECT_EQ(format, 0);
    EXPECT_EQ(frequency, 0);
    EXPECT_EQ(bytesPerFrame, 0);
}

TEST_F(SndFileDecoding, ReaderDeliversWholeFramesOnly) {
    const std::string path = dir.File("stereo.aiff");
    RunTool(Fill("sox -n -r 44100 -c 2 -b 16 {out} synth 0.1 sine 440", "", path));
    SndFileReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    EXPECT_TRUE(reader.IsOpen());
    int format = 0, frequency = 0, bytesPerFrame = 0;
    EXPECT_TRUE(reader.GetFormat(format, frequency, bytesPerFrame));
    EXPECT_EQ(format, 0x1103);
    EXPECT_EQ(frequency, 44100);
    EXPECT_EQ(bytesPerFrame, 4);
    unsigned char buffer[64] = {};
    // Three bytes cannot hold a 4-byte stereo frame, so nothing is asked for and the count of
    // requested frames stays at 0.
    EXPECT_EQ(reader.Read(buffer, 3), 0) << "less than a frame";
    EXPECT_EQ(reader.FramesRequested(), 0);
    // 11 / 4 is 2 whole frames, so 8 bytes come back and the last 3 of the request go unused. Read
    // answers in bytes, FramesRequested in frames.
    EXPECT_EQ(reader.Read(buffer, 11), 8) << "two whole frames of eleven bytes";
    EXPECT_EQ(reader.FramesRequested(), 2);
    EXPECT_TRUE(reader.Rewind());
    EXPECT_EQ(reader.FramesRequested(), 0);
    // A second open replaces the file held.
    ASSERT_TRUE(reader.Open(path.c_str()));
    // 64 bytes are 16 frames, well within the 4410 of this 0.1 s sound, so a full buffer is due
    // from the reopened file.
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 64);
}

}  // namespace
}  // namespace ostrel
