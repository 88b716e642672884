// Hostile tracker modules. Each is one of the fixtures, which play, with the
// field DUMB 0.9.3 trusts set to what breaks it: a tempo DUMB divides by, a
// sample rate that steps its resampler by nothing, a sample longer than the
// file, a compressed stereo sample (DUMB calls exit()), two events on one
// channel (DUMB writes a file about them), a pattern of no rows (DUMB's
// run-through never ends). Every case runs in a child process, so that a
// decoder that lets one through to DUMB fails the test instead of ending
// the suite. Where DUMB's own loaders survive long enough to show it, a
// second child confirms that the input really is hostile to them.

#include <gtest/gtest.h>

#include <dumb.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "decoders/module_decoder.h"
#include "decoders/module_fixtures.h"
#include "decoders/module_library.h"
#include "support/external_program.h"
#include "support/s3m_fixture.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What DUMB's loaders, left to load the file as the decoder once did, do
// with the input.
enum class Dumb {
    NotTried,        // gigabytes or undefined behaviour: not worth a child
    Dies,            // a signal (or, under a sanitizer, its report and exit)
    Exits37,         // exit(37), from inside the IT reader
    Hangs,           // never returns from the load-time run-through
    WritesDupentry,  // appends to ./dupentry.txt
};

struct HostileCase {
    std::string name;
    std::string fileName;
    std::function<Bytes()> bytes;
    std::string refusal;  // a part of the reason the decoder gives
    Dumb dumb = Dumb::NotTried;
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

std::vector<HostileCase> Cases() {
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
        {"XmTempoWithZeroLowByte", "song.xm", zeroTempo, "XM tempo", Dumb::Dies},
        // The decoder used to try DUMB's XM loader whatever the extension.
        {"XmTempoWithZeroLowByteNamedMod", "song.mod", zeroTempo, "XM tempo", Dumb::Dies},
        {"XmTempoWithZeroLowByteNamedIt", "song.it", zeroTempo, "XM tempo", Dumb::Dies},
        {"XmPatternOfNoRows", "song.xm", xm([](test::XmFixture& f) { f.emptyPattern = true; }),
         "no rows", Dumb::Hangs},
        // Speed 0 on the first tick, before DUMB's callbacks can end the
        // song: it stands still for ever, and measuring it gives up.
        {"XmSpeedZeroAtTheStart", "song.xm", xm([](test::XmFixture& f) {
             f.effect = 0x0F;
             f.parameter = 0;
         }),
         "more than an hour", Dumb::NotTried},
        // 2^31 bytes of sample in a file of a few hundred: DUMB allocates
        // them all and reads past the end one byte at a time.
        {"XmSampleLongerThanTheFile", "song.xm", xm([](test::XmFixture& f) {
             f.sampleLength = 0x7FFFFFF0;
             f.sampleBytes = 256;
         }),
         "XM sample data cut short", Dumb::NotTried},
        // DUMB's XM reader leaks every sample it has read when it fails.
        {"XmCutInsideItsSampleData", "song.xm", xm([](test::XmFixture& f) { f.sampleBytes = 100; }),
         "XM sample data cut short", Dumb::NotTried},
        // The key off looks up instrument 255 of 1: DUMB reads 170 KB past
        // its instruments, a crash or a byte of whatever lies there.
        {"XmKeyOffAfterAnInstrumentItLacks", "song.xm", xm([](test::XmFixture& f) {
             f.secondRowInstrument = 255;
             f.thirdRowKeyOff = true;
         }),
         "instrument the module lacks", Dumb::NotTried},
        {"XmInstrumentHeaderShorterThanItsFields", "song.xm",
         xm([](test::XmFixture& f) { f.instrumentHeaderSize = 200; }), "shorter than its fields",
         Dumb::NotTried},
        // About 0.3 Hz at C-0: the resampler's step rounds to 0.
        {"XmRelativeNoteAndFinetuneAtTheirLowest", "song.xm", xm([](test::XmFixture& f) {
             f.relativeNote = -128;
             f.fineTune = -128;
             f.note = 1;
         }),
         "rate DUMB cannot play", Dumb::Dies},

        {"S3mTempoZero", "song.s3m", [] { return S3mWith([](Bytes& b) { b[S3mTempo] = 0; }); },
         "S3M tempo", Dumb::Dies},
        {"S3mSampleRateZero", "song.s3m",
         [] { return S3mWith([](Bytes& b) { Put32(b, S3mSampleRate, 0); }); }, "S3M sample rate",
         Dumb::Dies},
        {"S3mSampleLongerThanTheFile", "song.s3m",
         [] {
             return S3mWith([](Bytes& b) {
                 b[S3mSampleFlags] = 0;  // no loop, which DUMB would cut the sample to
                 Put32(b, S3mSampleLength, 0xFFFFFFF0u);
             });
         },
         "S3M sample data cut short", Dumb::NotTried},
        // Effect 32 is DUMB's XM key-off, which looks up an instrument.
        {"S3mEffectThirtyTwo", "song.s3m",
         [] {
             return S3mWith(
                 [](Bytes& b) {
                     b[S3mFirstEffect] = 32;
                     b[S3mFirstEffect + 1] = 0;  // at once
                 },
                 true);
         },
         "effect number", Dumb::Dies},
        {"S3mPanBlockAndNothingElse", "song.s3m",
         [] {
             return S3mWith([](Bytes& b) {
                 b[0x22] = 0;  // samples
                 b[0x24] = 0;  // patterns
                 b[0x35] = 252;
             });
         },
         "pan block", Dumb::NotTried},

        {"ItCompressedStereoSample", "song.it", it([](test::ItFixture& f) {
             f.sampleFlags = 0x01 | 0x04 | 0x08;
             f.compressedBlockBytes = 0x1000;
         }),
         "compressed stereo", Dumb::Exits37},
        {"ItTwoEventsOnOneChannel", "song.it",
         it([](test::ItFixture& f) { f.duplicateEvent = true; }), "two IT events",
         Dumb::WritesDupentry},
        // DUMB reads the nodes into an array of 25.
        {"ItEnvelopeOfThirtyNodes", "song.it", it([](test::ItFixture& f) {
             f.instrument = true;
             f.envelopeNodes = 30;
         }),
         "more than 25 nodes", Dumb::NotTried},
        {"ItPatternOfNoRows", "song.it", it([](test::ItFixture& f) { f.rows = 0; }), "no rows",
         Dumb::Hangs},
        {"ItTempoZero", "song.it", it([](test::ItFixture& f) { f.tempo = 0; }), "IT tempo",
         Dumb::Dies},
        {"ItSampleRateZero", "song.it", it([](test::ItFixture& f) { f.rate = 0; }),
         "IT sample rate", Dumb::Dies},
        // 2048 compressed blocks of no bytes, which DUMB would unpack into
        // 64 MB of silence.
        {"ItCompressedBlocksOfNothing", "song.it", it([](test::ItFixture& f) {
             f.sampleFlags = 0x01 | 0x08;
             f.sampleLength = 0x8000u * 2048;
         }),
         "packed past its bits", Dumb::NotTried},
        // DUMB stores a parameterised macro in 16 bytes; each 'z' takes one.
        {"ItMidiMacroOfThirtyTwoBytes", "song.it",
         it([](test::ItFixture& f) { f.parameterisedMacro = std::string(32, 'z'); }), "MIDI macro",
         Dumb::NotTried},

        // A note sliding down at full speed for seven minutes, at tempo
        // 255 and 31 ticks a row: its step through the sample rounds to 0.
        {"ModSlidingDownForMinutes", "song.mod", [] { return test::SlidingDownMod(26).Bytes(); },
         "portamento", Dumb::Dies},
        // DUMB's MOD reader writes through an unset pointer for this tag.
        {"ModTaggedFlt8", "song.mod",
         [] {
             test::ModFixture fixture;
             fixture.tag = "FLT8";
             return fixture.Bytes();
         },
         "FLT8", Dumb::NotTried},
        // DUMB reads anything without a tag as a 15-sample module.
        {"ModWithoutATag", "song.mod",
         [] {
             test::ModFixture fixture;
             fixture.tag = "none";
             return fixture.Bytes();
         },
         "no module signature", Dumb::NotTried},
        // DUMB allocates a pointer for each of 2^31 signals it cannot load.
        {"DuhOfTwoBillionSignals", "song.duh",
         [] { return Bytes{'D', 'U', 'H', '!', 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}; },
         "DUMB's own format", Dumb::NotTried},
    };
}

std::string CaseName(const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; }
void PrintTo(const HostileCase& hostile, std::ostream* out) { *out << hostile.name; }

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class HostileModules : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileModules, AreRefusedAtOnce) {
    const HostileCase& hostile = GetParam();
    test::TempDir dir;
    const std::string path = dir.File(hostile.fileName);
    const Bytes bytes = hostile.bytes();
    test::WriteFile(path, bytes);
    EXPECT_LT(bytes.size(), 8192u) << "a hostile input of a few kilobytes";

    test::ScenarioOptions options = test::WithOutput(test::Output::Inherit);
    options.timeout = std::chrono::seconds(60);
    ASSERT_TRUE(test::RunScenario(options, [&] {
        // DUMB writes its notes into the current folder.
        ASSERT_EQ(chdir(dir.Path().c_str()), 0);
        const long before = PeakKilobytes();
        const auto start = std::chrono::steady_clock::now();
        ModuleDecoder decoder;
        EXPECT_FALSE(decoder.Open(path.c_str()));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long grown = PeakKilobytes() - before;
        std::cout << hostile.name << ": refused in " << seconds * 1000 << " ms, " << grown
                  << " KB more memory at the peak: "
                  << (decoder.GetRefusal() ? decoder.GetRefusal() : "") << "\n";
        ASSERT_NE(decoder.GetRefusal(), nullptr);
        EXPECT_NE(std::string(decoder.GetRefusal()).find(hostile.refusal), std::string::npos)
            << decoder.GetRefusal();
        EXPECT_LT(grown, 64 * 1024) << "KB";
        EXPECT_EQ(decoder.GetKind(), SoundKindMod);
        EXPECT_EQ(decoder.GetDuration(), 0.0f);
        EXPECT_TRUE(decoder.Read().empty());
        decoder.Rewind();
        EXPECT_TRUE(decoder.Read().empty());
        EXPECT_FALSE(std::filesystem::exists(dir.File("dupentry.txt")));
    }));
}

// Slides that stop short of the edge are played: twenty seconds of the same
// full-speed slide is refused by nothing and plays to its end.
TEST(SlidingModules, OneThatSlidesForTwentySecondsPlaysToItsEnd) {
    test::TempDir dir;
    const std::string path = dir.File("slide.mod");
    test::WriteFile(path, test::SlidingDownMod(1).Bytes());
    test::ScenarioOptions options = test::WithOutput(test::Output::Inherit);
    ASSERT_TRUE(test::RunScenario(options, [&] {
        ModuleDecoder decoder;
        ASSERT_TRUE(decoder.Open(path.c_str())) << decoder.GetRefusal();
        // 64 rows of 31 ticks, each 163840 / 255 of DUMB's units.
        EXPECT_NEAR(decoder.GetDuration(), 64 * 31 * (163840.0 / 255) / 65536, 0.01);
        std::size_t bytes = 0;
        for (PcmBlock block = decoder.Read(); !block.empty(); block = decoder.Read())
            bytes += block.size();
        EXPECT_NEAR(static_cast<double>(bytes) / 4 / ModuleDecoder::Frequency,
                    decoder.GetDuration(), 0.2);
    }));
}

// With Amiga slides DUMB kills a note only once its period falls below
// 2^-31 s, and a slide up that lands between that and about 7e-10 s
// overflows its resampler's step: left to itself, DUMB's render never
// returns. Here an IT sample at 11186 Hz slides up by F40 for 20 ticks of
// one row at speed 255, lands at 6.3e-10 s a quarter of a second into the
// song, and stays there. DUMB's own render hangs on each case. The decoder
// plays the song up to there and silence from there on, and rewinds to
// play it the same again. A sample that does not loop hangs DUMB only when
// it lasts until the slide lands: 2556 frames is the shortest that does,
// its voice ending within a frame of the tick. The watch, stepping finer,
// would see that voice end just before the tick if its pitch copy did not
// keep every sample looping.
struct LandingCase {
    const char* name;
    unsigned sampleFlags;
    std::uint32_t sampleFrames;
};

std::string LandingName(const ::testing::TestParamInfo<LandingCase>& info) {
    return info.param.name;
}

class SlideUpLanding : public ::testing::TestWithParam<LandingCase> {};

TEST_P(SlideUpLanding, JustAboveNothingPlaysAsSilenceFromThereOn) {
    test::ItFixture fixture = test::SlideUpToJustAboveNothing();
    fixture.sampleFlags = GetParam().sampleFlags;
    fixture.sampleLength = GetParam().sampleFrames;
    test::TempDir dir;
    const std::string path = dir.File("zip.it");
    test::WriteFile(path, fixture.Bytes());
    test::ScenarioOptions options = test::WithOutput(test::Output::Inherit);
    options.timeout = std::chrono::seconds(30);
    ASSERT_TRUE(test::RunScenario(options, [&] {
        ModuleDecoder decoder;
        ASSERT_TRUE(decoder.Open(path.c_str())) << decoder.GetRefusal();
        const auto sounding = [](const PcmBlock& block) {
            long count = 0;
            for (std::size_t at = 0; at + 1 < block.size(); at += 2)
                count += (block[at] | block[at + 1]) != 0;
            return count;
        };
        PcmBlock first;
        for (int block = 0; block < 40; ++block) {
            SCOPED_TRACE(block);
            const PcmBlock played = decoder.Read();
            ASSERT_EQ(played.size(), std::size_t{4 * ModuleDecoder::FramesPerBlock});
            if (block == 0) {
                EXPECT_GT(sounding(played), 1000);
                first = played;
            }
            if (block >= 3) {
                EXPECT_EQ(sounding(played), 0);
            }
        }
        decoder.Rewind();
        EXPECT_EQ(decoder.Read(), first);
    })) << "the render did not return";
}

INSTANTIATE_TEST_SUITE_P(Samples, SlideUpLanding,
                         ::testing::Values(LandingCase{"LoopingShort", 0x11, 256},
                                           LandingCase{"OneShotEndingAsTheSlideLands", 0x01, 2556},
                                           LandingCase{"OneShotLong", 0x01, 20000}),
                         LandingName);

// Under LeakSanitizer, what DUMB allocates in a child that it then kills
// or exits is not the decoder's to answer for.
extern "C" void __lsan_disable() __attribute__((weak));

// DUMB's loaders on their own, in the order the decoder once tried them,
// each running the module through to learn its length; then a few seconds
// rendered. Exits 0 when all of that survives.
int LoadAsDumbWould(const std::string& path) {
    PrepareModuleLibrary();
    DUH* duh = dumb_load_it(path.c_str());
    if (duh == nullptr) duh = dumb_load_xm(path.c_str());
    if (duh == nullptr) duh = dumb_load_s3m(path.c_str());
    if (duh == nullptr) duh = dumb_load_mod(path.c_str());
    if (duh == nullptr) return 0;
    if (DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, 2, 0)) {
        std::vector<short> block(2 * ModuleDecoder::FramesPerBlock);
        for (int i = 0; i < 40; ++i) {
            duh_render(renderer, 16, 0, 1.0f, 65536.0f / 44100, ModuleDecoder::FramesPerBlock,
                       block.data());
        }
        duh_end_sigrenderer(renderer);
    }
    unload_duh(duh);
    return 0;
}

class HostileToDumb : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileToDumb, WhenLeftToLoadTheFileItself) {
    const HostileCase& hostile = GetParam();
    test::TempDir dir;
    const std::string path = dir.File(hostile.fileName);
    test::WriteFile(path, hostile.bytes());

    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (__lsan_disable != nullptr) __lsan_disable();
        if (chdir(dir.Path().c_str()) != 0) _exit(100);
        // What DUMB (or a sanitizer, reporting DUMB's crash) prints is
        // expected here, and would only look like a failure in the log.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDERR_FILENO);
        _exit(LoadAsDumbWould(path));
    }
    int status = 0;
    const bool ended = test::WaitForExit(child,
                                         std::chrono::seconds(hostile.dumb == Dumb::Hangs ? 2 : 30),
                                         status);
    switch (hostile.dumb) {
    case Dumb::Hangs: EXPECT_FALSE(ended) << "DUMB returned"; break;
    case Dumb::Dies:
        ASSERT_TRUE(ended);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "DUMB survived";
        break;
    case Dumb::Exits37:
        ASSERT_TRUE(ended);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 37);
        break;
    case Dumb::WritesDupentry:
        ASSERT_TRUE(ended);
        EXPECT_TRUE(std::filesystem::exists(dir.File("dupentry.txt")));
        break;
    case Dumb::NotTried: break;
    }
}

// The cases whose effect on DUMB a child can show quickly and safely.
std::vector<HostileCase> CasesDumbCanBeShownOn() {
    std::vector<HostileCase> shown;
    for (const HostileCase& hostile : Cases()) {
        if (hostile.dumb != Dumb::NotTried) shown.push_back(hostile);
    }
    return shown;
}

INSTANTIATE_TEST_SUITE_P(Inputs, HostileModules, ::testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Inputs, HostileToDumb, ::testing::ValuesIn(CasesDumbCanBeShownOn()),
                         CaseName);

}  // namespace
}  // namespace ostrel
