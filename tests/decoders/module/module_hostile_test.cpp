// Hostile tracker modules, swept through the decoder: small modules made
// here with one field set to what broke DUMB 0.9.3, the module library the
// decoder was once built on (a tempo it divided by, a sample longer than the
// file, a compressed stereo sample, a pattern of no rows, ...); the inputs
// its fuzz targets found crashing, hanging or exhausting it
// (tests/decoders/data/hostile_modules); and the module fuzz targets' kept
// corpora (fuzz/corpus/<format>). Players play most of them. Whatever the
// bytes, Open answers at once, a module that opens renders to its duration
// and no further, and memory stays bounded. Each input runs in a child
// process with a deadline, so a crash or a hang fails its case instead of
// ending the suite.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "decoders/module/module_decoder.h"
#include "decoders/module/module_fixtures.h"
#include "support/s3m_fixture.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Outcome {
    Either,   // played or refused: libopenmpt decides
    Refused,  // no module of the four formats
};

struct SweepCase {
    std::string name;
    std::string fileName;
    std::function<Bytes()> bytes;
    Outcome outcome = Outcome::Either;
};

Bytes S3mWith(const std::function<void(Bytes&)>& change, bool surround = false) {
    test::S3mFixture fixture;
    fixture.leftSurround = surround;
    Bytes bytes = fixture.Bytes();
    change(bytes);
    return bytes;
}

// Offsets in the S3M fixture.
constexpr std::size_t S3mTempo = 0x32;
constexpr std::size_t S3mSampleLength = 0x70 + 0x10;
constexpr std::size_t S3mSampleFlags = 0x70 + 0x1F;
constexpr std::size_t S3mSampleRate = 0x70 + 0x20;
constexpr std::size_t S3mFirstEffect = 0xC5;

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<SweepCase> GeneratedCases() {
    const auto xm = [](const std::function<void(test::XmFixture&)>& change) {
        return [change] {
            test::XmFixture fixture;
            change(fixture);
            return fixture.Bytes();
        };
    };
    const auto it = [](const std::function<void(test::ItFixture&)>& change) {
        return [change] {
            test::ItFixture fixture;
            change(fixture);
            return fixture.Bytes();
        };
    };
    const auto zeroTempo = xm([](test::XmFixture& f) { f.tempo = 0x100; });
    return {
        // DUMB keeps the tempo in a byte and divides by it every tick.
        {"XmTempoWithZeroLowByte", "song.xm", zeroTempo},
        // The decoder used to try DUMB's XM loader whatever the extension.
        {"XmTempoWithZeroLowByteNamedMod", "song.mod", zeroTempo},
        {"XmTempoWithZeroLowByteNamedIt", "song.it", zeroTempo},
        {"XmPatternOfNoRows", "song.xm", xm([](test::XmFixture& f) { f.emptyPattern = true; })},
        // Speed 0 on the first tick, before DUMB's callbacks can end the
        // song: it stands still for ever, and measuring it gives up.
        {"XmSpeedZeroAtTheStart", "song.xm", xm([](test::XmFixture& f) {
             f.effect = 0x0F;
             f.parameter = 0;
         })},
        // 2^31 bytes of sample in a file of a few hundred: DUMB allocates
        // them all and reads past the end one byte at a time.
        {"XmSampleLongerThanTheFile", "song.xm", xm([](test::XmFixture& f) {
             f.sampleLength = 0x7FFFFFF0;
             f.sampleBytes = 256;
         })},
        // DUMB's XM reader leaks every sample it has read when it fails.
        {"XmCutInsideItsSampleData", "song.xm",
         xm([](test::XmFixture& f) { f.sampleBytes = 100; })},
        // The key off looks up instrument 255 of 1: DUMB reads 170 KB past
        // its instruments, a crash or a byte of whatever lies there.
        {"XmKeyOffAfterAnInstrumentItLacks", "song.xm", xm([](test::XmFixture& f) {
             f.secondRowInstrument = 255;
             f.thirdRowKeyOff = true;
         })},
        {"XmInstrumentHeaderShorterThanItsFields", "song.xm",
         xm([](test::XmFixture& f) { f.instrumentHeaderSize = 200; })},
        // About 0.3 Hz at C-0: the resampler's step rounds to 0.
        {"XmRelativeNoteAndFinetuneAtTheirLowest", "song.xm", xm([](test::XmFixture& f) {
             f.relativeNote = -128;
             f.fineTune = -128;
             f.note = 1;
         })},

        {"S3mTempoZero", "song.s3m", [] { return S3mWith([](Bytes& b) { b[S3mTempo] = 0; }); }},
        {"S3mSampleRateZero", "song.s3m",
         [] { return S3mWith([](Bytes& b) { Put32(b, S3mSampleRate, 0); }); }},
        {"S3mSampleLongerThanTheFile", "song.s3m",
         [] {
             return S3mWith([](Bytes& b) {
                 b[S3mSampleFlags] = 0;  // no loop, which DUMB would cut the sample to
                 Put32(b, S3mSampleLength, 0xFFFFFFF0u);
             });
         }},
        // Effect 32 is DUMB's XM key-off, which looks up an instrument.
        {"S3mEffectThirtyTwo", "song.s3m",
         [] {
             return S3mWith(
                 [](Bytes& b) {
                     b[S3mFirstEffect] = 32;
                     b[S3mFirstEffect + 1] = 0;  // at once
                 },
                 true);
         }},
        {"S3mPanBlockAndNothingElse", "song.s3m",
         [] {
             return S3mWith([](Bytes& b) {
                 b[0x22] = 0;  // samples
                 b[0x24] = 0;  // patterns
                 b[0x35] = 252;
             });
         }},

        {"ItCompressedStereoSample", "song.it", it([](test::ItFixture& f) {
             f.sampleFlags = 0x01 | 0x04 | 0x08;
             f.compressedBlockBytes = 0x1000;
         })},
        {"ItTwoEventsOnOneChannel", "song.it",
         it([](test::ItFixture& f) { f.duplicateEvent = true; })},
        // DUMB reads the nodes into an array of 25.
        {"ItEnvelopeOfThirtyNodes", "song.it", it([](test::ItFixture& f) {
             f.instrument = true;
             f.envelopeNodes = 30;
         })},
        {"ItPatternOfNoRows", "song.it", it([](test::ItFixture& f) { f.rows = 0; })},
        {"ItTempoZero", "song.it", it([](test::ItFixture& f) { f.tempo = 0; })},
        {"ItSampleRateZero", "song.it", it([](test::ItFixture& f) { f.rate = 0; })},
        // 2048 compressed blocks of no bytes, which DUMB would unpack into
        // 64 MB of silence.
        {"ItCompressedBlocksOfNothing", "song.it", it([](test::ItFixture& f) {
             f.sampleFlags = 0x01 | 0x08;
             f.sampleLength = 0x8000u * 2048;
         })},
        // DUMB stores a parameterised macro in 16 bytes; each 'z' takes one.
        {"ItMidiMacroOfThirtyTwoBytes", "song.it",
         it([](test::ItFixture& f) { f.parameterisedMacro = std::string(32, 'z'); })},

        // A note sliding down at full speed for seven minutes, at tempo
        // 255 and 31 ticks a row: its step through the sample rounds to 0.
        {"ModSlidingDownForMinutes", "song.mod", [] { return test::SlidingDownMod(26).Bytes(); }},
        // DUMB's MOD reader writes through an unset pointer for this tag.
        {"ModTaggedFlt8", "song.mod",
         [] {
             test::ModFixture fixture;
             fixture.tag = "FLT8";
             return fixture.Bytes();
         }},
        // Without a tag, nothing tells these bytes for a module.
        {"ModWithoutATag", "song.mod",
         [] {
             test::ModFixture fixture;
             fixture.tag = "none";
             return fixture.Bytes();
         },
         Outcome::Refused},
        // DUMB's own format, no longer read.
        {"DuhOfTwoBillionSignals", "song.duh",
         [] { return Bytes{'D', 'U', 'H', '!', 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}; },
         Outcome::Refused},
    };
}

// Every file of a folder under the source tree, as a case named after the
// folder and the file; none when the folder is missing.
std::vector<SweepCase> FileCases(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(OSTREL_TEST_SOURCE_DIR) / folder,
                                             error)) {
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<SweepCase> cases;
    for (const std::string& file : files) {
        std::string name = prefix + "_" + std::filesystem::path(file).filename().string();
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        cases.push_back({name, std::filesystem::path(file).filename().string(),
                         [file] { return test::ReadFile(file); }});
    }
    return cases;
}

std::vector<SweepCase> AllCases() {
    std::vector<SweepCase> cases = GeneratedCases();
    const auto add = [&](const std::vector<SweepCase>& more) {
        cases.insert(cases.end(), more.begin(), more.end());
    };
    add(FileCases("tests/decoders/data/hostile_modules", "Finding"));
    for (const std::string format : {"it", "xm", "s3m", "mod"})
        add(FileCases("fuzz/corpus/" + format, "Corpus_" + format));
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<SweepCase>& info) { return info.param.name; }
void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << sweep.name; }

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Enough of a song to reach its patterns' later rows and its samples' loops,
// short enough to sweep hundreds of inputs.
constexpr std::size_t MostBlocks = 60 * 44100 / ModuleDecoder::FramesPerBlock;
// What one open module may take beyond the process before it: libopenmpt
// keeps a few megabytes per module, and a file of 64 MB at the most.
constexpr long MostKilobytesMore = 256 * 1024;

class ModuleSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(ModuleSweep, OpensOrIsRefusedAndRendersWithinItsDuration) {
    const SweepCase& sweep = GetParam();
    test::TempDir dir;
    const std::string path = dir.File(sweep.fileName);
    test::WriteFile(path, sweep.bytes());

    test::ScenarioOptions options = test::WithOutput(test::Output::Inherit);
    options.timeout = std::chrono::seconds(120);
    ASSERT_TRUE(test::RunScenario(options, [&] {
        const long before = PeakKilobytes();
        const auto start = std::chrono::steady_clock::now();
        ModuleDecoder decoder;
        const bool opened = decoder.Open(path.c_str());
        const double openSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!opened) {
            ASSERT_NE(decoder.GetRefusal(), nullptr);
            std::cout << sweep.name << ": refused in " << openSeconds * 1000
                      << " ms: " << decoder.GetRefusal() << "\n";
            EXPECT_EQ(decoder.GetKind(), SoundKindMod);
            EXPECT_EQ(decoder.GetDuration(), 0.0f);
            EXPECT_TRUE(decoder.Read().empty());
            return;
        }
        EXPECT_NE(sweep.outcome, Outcome::Refused) << "a file that is no module played";
        EXPECT_EQ(decoder.GetRefusal(), nullptr);
        const double duration = decoder.GetDuration();
        EXPECT_GT(duration, 0.0);
        EXPECT_LE(duration, static_cast<double>(ModuleDecoder::MaxSeconds));

        std::int64_t frames = 0;
        std::size_t blocks = 0;
        PcmBlock first;
        for (PcmBlock block = decoder.Read(); !block.empty() && blocks < MostBlocks;
             block = decoder.Read(), ++blocks) {
            ASSERT_EQ(block.size() % 4, 0u);
            ASSERT_LE(block.size(), 4u * ModuleDecoder::FramesPerBlock);
            if (first.empty()) first = block;
            frames += static_cast<std::int64_t>(block.size() / 4);
        }
        const double rendered = static_cast<double>(frames) / ModuleDecoder::Frequency;
        EXPECT_LE(rendered, duration + 1e-3) << "rendered past its duration";
        if (blocks < MostBlocks) {
            EXPECT_NEAR(rendered, decoder.GetDuration(), 1e-3) << "ended before its duration";
        }
        decoder.Rewind();
        EXPECT_EQ(decoder.GetElapsed(), 0.0f);
        EXPECT_EQ(decoder.Read().size(), first.size());
        const long grown = PeakKilobytes() - before;
        std::cout << sweep.name << ": " << duration << " s, opened in " << openSeconds * 1000
                  << " ms, " << grown << " KB more memory at the peak\n";
        EXPECT_LT(grown, MostKilobytesMore) << "KB";
    }));
}

INSTANTIATE_TEST_SUITE_P(Inputs, ModuleSweep, ::testing::ValuesIn(AllCases()), CaseName);

TEST(ModuleSweep, HoldsTheFindingsAndTheCorpora) {
    EXPECT_GE(FileCases("tests/decoders/data/hostile_modules", "Finding").size(), 22u);
    for (const std::string format : {"it", "xm", "s3m", "mod"}) {
        SCOPED_TRACE(format);
        EXPECT_FALSE(FileCases("fuzz/corpus/" + format, format).empty());
    }
}

}  // namespace
}  // namespace ostrel
