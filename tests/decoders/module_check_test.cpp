// The module checks on their own: which format a file's signature names,
// where each field DUMB 0.9.3 trusts stops being safe (the last value that
// passes and the first that does not), and the timing copy, which must play
// through in exactly the time the real module takes, as DUMB measures it.

#include <gtest/gtest.h>

#include <dumb.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "decoders/module_check.h"
#include "decoders/module_fixtures.h"
#include "decoders/module_length.h"
#include "decoders/module_library.h"
#include "decoders/module_slides.h"
#include "support/s3m_fixture.h"
#include "support/wav_file.h"

namespace ostrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string Tecnoballz = "/usr/share/games/tecnoballz/musics/";
const std::string Pingus = "/usr/share/games/pingus/data/music/";

struct Unloader {
    void operator()(DUH* duh) const { unload_duh(duh); }
};
using Module = std::unique_ptr<DUH, Unloader>;

// DUMB's quick loader for the format, reading the bytes from memory.
Module Load(ModuleFormat format, const Bytes& bytes) {
    PrepareModuleLibrary();
    DUMBFILE* file = dumbfile_open_memory(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<long>(bytes.size()));
    DUH* duh = nullptr;
    switch (format) {
    case ModuleFormat::It: duh = dumb_read_it_quick(file); break;
    case ModuleFormat::Xm: duh = dumb_read_xm_quick(file); break;
    case ModuleFormat::S3m: duh = dumb_read_s3m_quick(file); break;
    case ModuleFormat::Mod: duh = dumb_read_mod_quick(file); break;
    default: break;
    }
    dumbfile_close(file);
    return Module(duh);
}

ModuleCheck Check(const Bytes& bytes) {
    return CheckModule(DetectModuleFormat(bytes.data(), bytes.size()), bytes.data(), bytes.size());
}

// ---- signatures -------------------------------------------------------------

Bytes ModTagged(const std::string& tag) {
    test::ModFixture fixture;
    fixture.tag = tag;
    return fixture.Bytes();
}

TEST(ModuleFormats, EachSignatureNamesOneFormat) {
    struct Case {
        const char* what;
        Bytes bytes;
        ModuleFormat format;
    };
    const Case cases[] = {
        {"XM fixture", test::XmFixture{}.Bytes(), ModuleFormat::Xm},
        {"IT fixture", test::ItFixture{}.Bytes(), ModuleFormat::It},
        {"S3M fixture", test::S3mFixture{}.Bytes(), ModuleFormat::S3m},
        {"MOD fixture", test::ModFixture{}.Bytes(), ModuleFormat::Mod},
        {"DUMB's own", {'D', 'U', 'H', '!', 0, 0, 0, 0}, ModuleFormat::Duh},
        {"8CHN", ModTagged("8CHN"), ModuleFormat::Mod},
        {"12CH", ModTagged("12CH"), ModuleFormat::Mod},
        {"TDZ3", ModTagged("TDZ3"), ModuleFormat::Mod},
        {"FLT8 (refused later)", ModTagged("FLT8"), ModuleFormat::Mod},
        // DUMB would read these as 15-sample modules: anything at all.
        {"0CHN", ModTagged("0CHN"), ModuleFormat::Unknown},
        {"40CH", ModTagged("40CH"), ModuleFormat::Unknown},
        {"TDZ0", ModTagged("TDZ0"), ModuleFormat::Unknown},
        {"no tag", ModTagged("abcd"), ModuleFormat::Unknown},
        {"empty", {}, ModuleFormat::Unknown},
        {"IMP", {'I', 'M', 'P'}, ModuleFormat::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DetectModuleFormat(c.bytes.data(), c.bytes.size()), c.format);
    }
    // "SCRM" alone is not enough: DUMB also wants 0x1A and the module type.
    Bytes s3m = test::S3mFixture{}.Bytes();
    s3m[0x1D] = 17;
    EXPECT_EQ(DetectModuleFormat(s3m.data(), s3m.size()), ModuleFormat::Unknown);
}

TEST(ModuleFormats, TheGameModulesAreTheFormatsTheirContentsSay) {
    if (!std::filesystem::exists(Pingus + "success_1.it"))
        GTEST_SKIP() << "run scripts/install-deps.sh";
    const std::pair<std::string, ModuleFormat> cases[] = {
        {Tecnoballz + "high-score.mod", ModuleFormat::Mod},
        {Tecnoballz + "area1-game2.mod", ModuleFormat::Xm},
        {Pingus + "gd-giirm.s3m", ModuleFormat::S3m},
        {Pingus + "success_1.it", ModuleFormat::It},
    };
    for (const auto& [path, format] : cases) {
        SCOPED_TRACE(path);
        const Bytes bytes = test::ReadFile(path);
        EXPECT_EQ(DetectModuleFormat(bytes.data(), bytes.size()), format);
    }
}

// ---- where each field stops being safe ---------------------------------------

struct Limit {
    std::string name;
    Bytes last;   // the last value that passes
    Bytes first;  // the first that is refused
    std::string refusal;
};

void PrintTo(const Limit& limit, std::ostream* out) { *out << limit.name; }

std::vector<Limit> Limits() {
    const auto xm = [](const std::function<void(test::XmFixture&)>& change) {
        test::XmFixture fixture;
        change(fixture);
        return fixture.Bytes();
    };
    const auto it = [](const std::function<void(test::ItFixture&)>& change) {
        test::ItFixture fixture;
        change(fixture);
        return fixture.Bytes();
    };
    const auto s3m = [](std::size_t at, std::uint8_t value) {
        Bytes bytes = test::S3mFixture{}.Bytes();
        bytes[at] = value;
        return bytes;
    };
    return {
        {"XmTempo", xm([](auto& f) { f.tempo = 255; }), xm([](auto& f) { f.tempo = 256; }),
         "XM tempo"},
        {"XmTempoLow", xm([](auto& f) { f.tempo = 1; }), xm([](auto& f) { f.tempo = 0; }),
         "XM tempo"},
        {"XmSpeed", xm([](auto& f) { f.speed = 255; }), xm([](auto& f) { f.speed = 256; }),
         "XM speed"},
        {"XmRows", xm([](auto& f) { f.rows = 1; }), xm([](auto& f) { f.rows = 0; }), "no rows"},
        {"XmInstrumentHeader", xm([](auto& f) { f.instrumentHeaderSize = 243; }),
         xm([](auto& f) { f.instrumentHeaderSize = 242; }), "shorter than its fields"},
        {"XmSampleData", xm([](auto& f) { f.sampleBytes = 256; }),
         xm([](auto& f) { f.sampleBytes = 255; }), "cut short"},
        {"XmInstrumentNumber", xm([](auto& f) { f.secondRowInstrument = 1; }),
         xm([](auto& f) { f.secondRowInstrument = 2; }), "instrument the module lacks"},
        // Slid 128 semitones below middle C, as far as DUMB's linear slides
        // go, a sample 47 semitones down steps 1.01/65536 of a frame each
        // output frame, and one 48 down 0.96/65536, which rounds to 0.
        {"XmRelativeNoteDown", xm([](auto& f) { f.relativeNote = -47; }),
         xm([](auto& f) { f.relativeNote = -48; }), "rate"},
        {"S3mTempo", s3m(0x32, 1), s3m(0x32, 0), "S3M tempo"},
        {"ItTempo", it([](auto& f) { f.tempo = 1; }), it([](auto& f) { f.tempo = 0; }), "IT tempo"},
        {"ItRows", it([](auto& f) { f.rows = 1; }), it([](auto& f) { f.rows = 0; }), "no rows"},
        {"ItEnvelopeNodes", it([](auto& f) {
             f.instrument = true;
             f.envelopeNodes = 25;
         }),
         it([](auto& f) {
             f.instrument = true;
             f.envelopeNodes = 26;
         }),
         "more than 25 nodes"},
        {"ItMidiMacro", it([](auto& f) { f.parameterisedMacro = std::string(16, 'z'); }),
         it([](auto& f) { f.parameterisedMacro = std::string(17, 'z'); }), "MIDI macro"},
        // One bit a value: 4096 bytes for 32768 values passes, 4095 not.
        {"ItCompressedBlock", it([](auto& f) {
             f.sampleFlags = 0x01 | 0x08;
             f.sampleLength = 0x8000;
             f.compressedBlockBytes = 0x1000;
         }),
         it([](auto& f) {
             f.sampleFlags = 0x01 | 0x08;
             f.sampleLength = 0x8000;
             f.compressedBlockBytes = 0xFFF;
         }),
         "packed past its bits"},
        {"ItCompressedMono", it([](auto& f) {
             f.sampleFlags = 0x01 | 0x08;
             f.compressedBlockBytes = 0x100;
         }),
         it([](auto& f) {
             f.sampleFlags = 0x01 | 0x04 | 0x08;
             f.compressedBlockBytes = 0x100;
         }),
         "compressed stereo"},
        // With linear slides a note reaches 128 semitones either side of
        // middle C, plus 15 of arpeggio above: at 1100 Hz the slowest step
        // is 1.006/65536 of a frame, at 180000 Hz the fastest 0.96 * 2^30.
        {"ItRateLow", it([](auto& f) { f.rate = 1100; }), it([](auto& f) { f.rate = 1000; }),
         "IT sample rate"},
        // With Amiga-style slides the pitch watch, four times slower than the
        // decoder, has to step the lowest note too.
        {"ItRateLowForTheWatch", it([](auto& f) {
             f.linearSlides = false;
             f.rate = 88;
         }),
         it([](auto& f) {
             f.linearSlides = false;
             f.rate = 87;
         }),
         "too slow to watch"},
        {"ItRateHigh", it([](auto& f) { f.rate = 180000; }), it([](auto& f) { f.rate = 190000; }),
         "IT sample rate"},
        {"ModTag", ModTagged("M!K!"), ModTagged("FLT8"), "FLT8"},
    };
}

class ModuleLimits : public ::testing::TestWithParam<Limit> {};

TEST_P(ModuleLimits, TheLastSafeValuePassesAndTheNextIsRefused) {
    const ModuleCheck passes = Check(GetParam().last);
    EXPECT_TRUE(passes) << passes.refusal;
    const ModuleCheck refused = Check(GetParam().first);
    ASSERT_FALSE(refused);
    EXPECT_NE(std::string(refused.refusal).find(GetParam().refusal), std::string::npos)
        << refused.refusal;
    // What passes, DUMB loads.
    const ModuleFormat format = DetectModuleFormat(GetParam().last.data(), GetParam().last.size());
    EXPECT_NE(Load(format, GetParam().last), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Fields, ModuleLimits, ::testing::ValuesIn(Limits()),
                         [](const ::testing::TestParamInfo<Limit>& limit) {
                             return limit.param.name;
                         });

TEST(SampleRates, TheReachOfANoteDecidesWhichRatesAreSafe) {
    struct Case {
        const char* what;
        double rate;
        PitchReach reach;
        bool safe;
    };
    PitchReach linear;
    linear.linearSlides = true;
    PitchReach vibrato = linear;
    vibrato.vibratoDepth = 255;
    PitchReach envelope = linear;
    envelope.pitchEnvelope = 32;
    PitchReach mapped;
    mapped.highestNote = 255;
    const Case cases[] = {
        {"0 Hz", 0.0, PitchReach{}, false},
        {"8363 Hz, linear", 8363.0, linear, true},
        {"8363 Hz, Amiga", 8363.0, PitchReach{}, true},
        // Amiga slides count only notes: C-0 is 5 octaves down.
        {"40 Hz, Amiga", 40.0, PitchReach{}, true},
        {"20 Hz, Amiga", 20.0, PitchReach{}, false},
        {"1100 Hz, linear", 1100.0, linear, true},
        {"1100 Hz, linear, deep vibrato", 1100.0, vibrato, false},
        {"1100 Hz, linear, pitch envelope", 1100.0, envelope, false},
        {"44100 Hz, linear, pitch envelope", 44100.0, envelope, true},
        {"180000 Hz, linear", 180000.0, linear, true},
        {"180000 Hz, linear, pitch envelope", 180000.0, envelope, false},
        {"6 MHz, Amiga", 6.0e6, PitchReach{}, true},
        {"6 MHz, Amiga, notes mapped up to 255", 6.0e6, mapped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SampleRateIsSafe(c.rate, c.reach), c.safe);
    }
}

// ---- how far a note slides ------------------------------------------------------

TEST(Slides, EventsSlideAsDumbReadsThem) {
    struct Case {
        const char* what;
        SlideCell cell;
        int perTick;
        int once;
        bool remembered;
        bool startsNote;
    };
    const Case cases[] = {
        // IT and S3M: E and F share a remembered value, EFx and EEx slide
        // once a row, the volume column slides by four times its digit.
        {"IT E20", ItEventSlide(-1, -1, 5, 0x20), 0x20 << 4, 0, false, false},
        {"IT EF3", ItEventSlide(-1, -1, 5, 0xF3), 0, 3 << 4, false, false},
        {"IT EE3", ItEventSlide(-1, -1, 5, 0xE3), 0, 3 << 2, false, false},
        {"IT E00", ItEventSlide(-1, -1, 5, 0), 0, 0, true, false},
        {"IT F20", ItEventSlide(-1, -1, 6, 0x20), 0, 0, false, false},
        {"IT volume column E5", ItEventSlide(-1, 110, -1, 0), (5 << 2) << 4, 0, false, false},
        {"IT volume column E0", ItEventSlide(-1, 105, -1, 0), 0, 0, true, false},
        {"IT C-5", ItEventSlide(60, -1, -1, 0), 0, 0, false, true},
        {"IT C-5 with G", ItEventSlide(60, -1, 7, 0x10), 0, 0, false, false},
        {"IT C-5 with volume column G", ItEventSlide(60, 195, -1, 0), 0, 0, false, false},
        {"IT C-5 with SD3", ItEventSlide(60, -1, 19, 0xD3), 0, 0, false, false},
        {"IT note off", ItEventSlide(255, -1, -1, 0), 0, 0, false, false},
        // XM: 2xx remembers its own value, E2x and X2x slide once a row.
        {"XM 2FF", XmEventSlide(-1, -1, 2, 0xFF, false), 0xFF << 4, 0, false, false},
        {"XM 200", XmEventSlide(-1, -1, 2, 0, false), 0, 0, true, false},
        {"XM E23", XmEventSlide(-1, -1, 14, 0x23, false), 0, 3 << 4, false, false},
        {"XM X23", XmEventSlide(-1, -1, 33, 0x23, false), 0, 3 << 2, false, false},
        {"XM C-4", XmEventSlide(49, -1, -1, 0, false), 0, 0, false, true},
        {"XM C-4 with 3xx", XmEventSlide(49, -1, 3, 0x10, false), 0, 0, false, false},
        {"XM C-4 with volume column tone portamento", XmEventSlide(49, 0xF5, -1, 0, false), 0, 0,
         false, false},
        {"XM C-4 with K00", XmEventSlide(49, -1, 20, 0, false), 0, 0, false, false},
        {"XM key off", XmEventSlide(97, -1, -1, 0, false), 0, 0, false, false},
        // MOD: DUMB remembers nothing, so 200 slides by nothing.
        {"MOD 200", XmEventSlide(-1, -1, 2, 0, true), 0, 0, false, false},
        {"MOD E20", XmEventSlide(-1, -1, 14, 0x20, true), 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.cell.downPerTick, c.perTick);
        EXPECT_EQ(c.cell.downOnce, c.once);
        EXPECT_EQ(c.cell.remembered, c.remembered);
        EXPECT_EQ(c.cell.startsNote, c.startsNote);
    }
}

// One pattern: row 0 starts a note on channel 0, row 1 slides it up (F30),
// row 2 down by 0x06 << 4 units a tick (E06), row 3 by what it remembers
// (E00), row 4 starts a note again.
SlideMap OneSlidingChannel() {
    SlideMap map;
    map.followed = true;
    map.orderPatterns = {0};
    map.patterns.resize(1);
    const auto at = [](SlideCell cell, std::uint32_t row) {
        cell.row = row;
        return cell;
    };
    map.patterns[0] = {at(ItEventSlide(60, -1, -1, 0), 0), at(ItEventSlide(-1, -1, 6, 0x30), 1),
                       at(ItEventSlide(-1, -1, 5, 0x06), 2), at(ItEventSlide(-1, -1, 5, 0), 3),
                       at(ItEventSlide(60, -1, -1, 0), 4)};
    return map;
}

TEST(Slides, TheWatchAddsEachChannelsSlideFromItsLastNote) {
    const SlideMap map = OneSlidingChannel();
    SlideWatch watch(map);
    // Six ticks a row at tempo 255: 3855 units, counted as 6 + 2 ticks.
    const long row = 6 * 643;
    watch.Row(0, 0, row);
    watch.Row(0, 1, row);  // F30 slides up, and leaves 0x30 remembered
    EXPECT_EQ(watch.Deepest(), 0);
    watch.Row(0, 2, row);  // E06: 0x06 << 4 a tick, for 8 ticks
    EXPECT_EQ(watch.Deepest(), 8 * (0x06 << 4));
    watch.Row(0, 3, row);  // E00: the largest remembered, 0x30 << 4 a tick
    EXPECT_EQ(watch.Deepest(), 8 * (0x06 << 4) + 8 * (0x30 << 4));
    watch.Row(0, 4, row);  // a new note: its slide starts at nothing
    watch.Row(0, 2, row);
    EXPECT_EQ(watch.Deepest(), 8 * (0x06 << 4) + 8 * (0x30 << 4));
    EXPECT_TRUE(watch.Safe());
    // Rows the song does not have, and orders it does not, count for nothing.
    watch.Row(1, 2, row);
    watch.Row(0, 99, row);
    watch.Row(-1, -1, row);
    EXPECT_EQ(watch.Deepest(), 8 * (0x06 << 4) + 8 * (0x30 << 4));
}

TEST(Slides, InInstrumentModeOnlyANoteThatMapsToASampleStartsAfresh) {
    SlideMap map = OneSlidingChannel();
    map.instrumentMode = true;
    map.noteSamples.resize(2);
    map.noteSamples[0].fill(1);  // instrument 1: every note plays sample 1
    map.noteSamples[1].fill(2);  // instrument 2: sample 2, which does not exist
    map.sampleExists = {true, false};
    map.patterns[0][0].instrument = 1;
    map.patterns[0][4].instrument = 2;
    SlideWatch watch(map);
    const long row = 6 * 643;
    watch.Row(0, 0, row);
    watch.Row(0, 2, row);
    const long long slid = watch.Deepest();
    watch.Row(0, 4, row);  // instrument 2 plays nothing: the note slides on
    watch.Row(0, 2, row);
    EXPECT_EQ(watch.Deepest(), 2 * slid);
}

// The bound is the decoder's pitch watch's (module_pitch_watch.h), which
// steps four times slower than the decoder: for it, a slide down of twenty
// seconds at full speed still leaves a step.
TEST(Slides, AModuleSlidingForMinutesIsRefusedAndOneSlidingForTwentySecondsIsNot) {
    for (const unsigned orders : {1u, 26u}) {
        SCOPED_TRACE(orders);
        Bytes bytes = test::SlidingDownMod(orders).Bytes();
        const ModuleCheck check = Check(bytes);
        ASSERT_TRUE(check) << check.refusal;
        ASSERT_TRUE(check.slides.followed);
        MakeTimingCopy(bytes, check);
        const Module timing = Load(ModuleFormat::Mod, bytes);
        SlideWatch watch(check.slides);
        ASSERT_GT(MeasureModuleLength(timing.get(), &watch), 0);
        // DUMB slides 0xFF << 4 units on each of the 30 ticks after the
        // first of each of 64 rows an order; the watch counts a few more.
        const double slid = orders * 64.0 * 30 * (0xFF << 4);
        EXPECT_GE(static_cast<double>(watch.Deepest()), slid);
        EXPECT_LE(static_cast<double>(watch.Deepest()), slid * 35 / 30);
        EXPECT_NEAR(check.watchSlowdown, 4.06, 0.01);
        EXPECT_EQ(watch.Safe(check.watchSlowdown), orders == 1);
    }
}

TEST(Slides, LinearSlidesAreNotFollowed) {
    EXPECT_FALSE(Check(test::XmFixture{}.Bytes()).slides.followed);
    EXPECT_FALSE(Check(test::ItFixture{}.Bytes()).slides.followed);
    test::XmFixture amigaXm;
    amigaXm.linearSlides = false;
    EXPECT_TRUE(Check(amigaXm.Bytes()).slides.followed);
    test::ItFixture amigaIt;
    amigaIt.linearSlides = false;
    EXPECT_TRUE(Check(amigaIt.Bytes()).slides.followed);
    EXPECT_TRUE(Check(test::S3mFixture{}.Bytes()).slides.followed);
    EXPECT_TRUE(Check(test::ModFixture{}.Bytes()).slides.followed);
}

// ---- the timing copy ----------------------------------------------------------

TEST(TimingCopies, PatchesAndCutsApplyAtTheOriginalOffsets) {
    Bytes bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ModuleCheck check;
    check.timingPatches = {{0, 0xBBAA, 2}, {9, 0xCC, 1}};
    check.timingCuts = {{3, 2}, {7, 1}};
    MakeTimingCopy(bytes, check);
    EXPECT_EQ(bytes, (Bytes{0xAA, 0xBB, 2, 5, 6, 8, 0xCC}));
}

// The timing copy of a module plays for exactly as long as the module, as
// DUMB measures it: everything that sets the pace is in both.
struct Timed {
    std::string name;
    Bytes bytes;
};

void PrintTo(const Timed& timed, std::ostream* out) { *out << timed.name; }

std::vector<Timed> TimedModules() {
    std::vector<Timed> modules;
    test::XmFixture delays;
    delays.everyRowEffect = 0x0E;  // EE2: every row held for three
    delays.everyRowParameter = 0xE2;
    test::XmFixture tempo;
    tempo.everyRowEffect = 0x0F;
    tempo.everyRowParameter = 0x41;
    test::ItFixture instrument;
    instrument.instrument = true;
    instrument.effect = 1;  // A01: one tick a row, unless the note loses its effects
    instrument.parameter = 1;
    test::ItFixture delayedNote;
    delayedNote.effect = 19;  // SD3: the note three ticks late
    delayedNote.parameter = 0xD3;
    test::ModFixture speed;
    speed.effect = 0x0F;
    speed.parameter = 0x01;
    modules.push_back({"XmFixture", test::XmFixture{}.Bytes()});
    modules.push_back({"XmPatternDelays", delays.Bytes()});
    modules.push_back({"XmTempoChanges", tempo.Bytes()});
    modules.push_back({"ItFixture", test::ItFixture{}.Bytes()});
    modules.push_back({"ItInstrumentWithSpeedOne", instrument.Bytes()});
    modules.push_back({"ItDelayedNote", delayedNote.Bytes()});
    modules.push_back({"ModFixture", test::ModFixture{}.Bytes()});
    modules.push_back({"ModSpeedOne", speed.Bytes()});
    modules.push_back({"S3mFixture", test::S3mFixture{}.Bytes()});
    for (const char* path : {"/usr/share/games/pingus/data/music/gd-matth.it",
                             "/usr/share/games/pingus/data/music/pingus-9.it",
                             "/usr/share/games/tecnoballz/musics/area1-game2.mod",
                             "/usr/share/games/tecnoballz/musics/tecnoballz.mod"}) {
        if (std::filesystem::exists(path))
            modules.push_back({std::filesystem::path(path).stem().string(), test::ReadFile(path)});
    }
    for (Timed& module : modules) {
        for (char& c : module.name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
    }
    return modules;
}

class TimingCopy : public ::testing::TestWithParam<Timed> {};

TEST_P(TimingCopy, LastsAsLongAsTheModuleAsDumbMeasuresIt) {
    Bytes bytes = GetParam().bytes;
    const ModuleFormat format = DetectModuleFormat(bytes.data(), bytes.size());
    const ModuleCheck check = CheckModule(format, bytes.data(), bytes.size());
    ASSERT_TRUE(check) << check.refusal;
    const Module real = Load(format, bytes);
    ASSERT_NE(real, nullptr);
    const long reference = dumb_it_build_checkpoints(duh_get_it_sigdata(real.get()));
    ASSERT_GT(reference, 0);

    const std::size_t size = bytes.size();
    MakeTimingCopy(bytes, check);
    EXPECT_LE(bytes.size(), size);
    const Module timing = Load(format, bytes);
    ASSERT_NE(timing, nullptr);
    EXPECT_EQ(MeasureModuleLength(timing.get()), reference);
}

INSTANTIATE_TEST_SUITE_P(Modules, TimingCopy, ::testing::ValuesIn(TimedModules()),
                         [](const ::testing::TestParamInfo<Timed>& timed) {
                             return timed.param.name;
                         });

// ---- the length limit -----------------------------------------------------------

// One channel, tempo 255, speed 1, and every row held for 16 ticks (EEF):
// a 256-row pattern lasts 4096 ticks, about 40.2 s.
test::XmFixture Slow(unsigned songLength) {
    test::XmFixture fixture;
    fixture.channels = 1;
    fixture.tempo = 255;
    fixture.speed = 1;
    fixture.rows = 256;
    fixture.effect = 0x0E;
    fixture.parameter = 0xEF;
    fixture.everyRowEffect = 0x0E;
    fixture.everyRowParameter = 0xEF;
    fixture.songLength = songLength;
    return fixture;
}

TEST(ModuleLength, AModuleOfNearlyAnHourIsMeasuredAndOneOfMoreIsNot) {
    struct Case {
        unsigned songLength;
        long expected;  // DUMB units; -1: past the limit
    };
    // DUMB times a tick at tempo 255 as 163840 / 255 of its units, in
    // 16.16 fixed point, and adds the ticks up before it rounds.
    const long long tick = (static_cast<long long>(65536 * 60 / 24) << 16) / 255;
    const auto ticks = [&](long long count) { return static_cast<long>((count * tick) >> 16); };
    for (const Case c : {Case{80, ticks(80LL * 4096)}, Case{100, -1}}) {
        SCOPED_TRACE(c.songLength);
        Bytes bytes = Slow(c.songLength).Bytes();
        const ModuleCheck check = Check(bytes);
        ASSERT_TRUE(check) << check.refusal;
        MakeTimingCopy(bytes, check);
        const Module timing = Load(ModuleFormat::Xm, bytes);
        ASSERT_NE(timing, nullptr);
        const long length = MeasureModuleLength(timing.get());
        if (c.expected < 0) {
            EXPECT_EQ(length, -1);
        } else {
            EXPECT_EQ(length, c.expected);
            EXPECT_LT(length, MaxModuleSeconds * 65536L);
        }
    }
}

// ---- the pitch copy ------------------------------------------------------------

// The pitch watch plays the pitch copy to see every voice DUMB would play, so
// the copy has to keep each voice at least as long as the module, at the
// same pitch: a short sample that does not loop plays on in the copy after
// it has ended in the module. Each format's copy patches its own headers.
struct PitchCopyCase {
    const char* name;
    std::function<Bytes()> bytes;
};

class PitchCopies : public ::testing::TestWithParam<PitchCopyCase> {};

TEST_P(PitchCopies, KeepAShortOneShotVoiceAtItsPitch) {
    const Bytes bytes = GetParam().bytes();
    const ModuleFormat format = DetectModuleFormat(bytes.data(), bytes.size());
    const ModuleCheck check = Check(bytes);
    ASSERT_TRUE(check) << check.refusal;
    ASSERT_GT(check.watchSlowdown, 1.0);
    const Module module = Load(format, bytes);
    const Module copy = Load(format, MakePitchCopy(bytes, check));
    ASSERT_NE(module, nullptr);
    ASSERT_NE(copy, nullptr);
    // Channel 0's voice after `frames` of DUMB's units, into no buffer.
    const auto voice = [](DUH* duh, long frames) {
        DUMB_IT_CHANNEL_STATE state{};
        DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, 1, 0);
        if (renderer == nullptr) return state;
        duh_sigrenderer_generate_samples(renderer, 0.0f, 1.0f, frames, nullptr);
        dumb_it_sr_get_channel_state(duh_get_it_sigrenderer(renderer), 0, &state);
        duh_end_sigrenderer(renderer);
        return state;
    };
    const DUMB_IT_CHANNEL_STATE started = voice(module.get(), 16);
    const DUMB_IT_CHANNEL_STATE copied = voice(copy.get(), 16);
    ASSERT_NE(started.sample, 0);
    EXPECT_EQ(copied.sample, started.sample);
    EXPECT_EQ(copied.freq, started.freq);
    // A second on: the module's voice has ended, the copy's plays on.
    EXPECT_EQ(voice(module.get(), 65536).sample, 0);
    const DUMB_IT_CHANNEL_STATE later = voice(copy.get(), 65536);
    EXPECT_EQ(later.sample, started.sample);
    EXPECT_EQ(later.freq, started.freq);
}

// An IT whose sample has `flags` (1: it exists, 8: compressed) and no loop.
Bytes OneShotIt(unsigned flags) {
    test::ItFixture fixture;
    fixture.linearSlides = false;
    fixture.sampleFlags = flags;
    fixture.compressedBlockBytes = 64;
    return fixture.Bytes();
}
Bytes OneShotXm() {
    test::XmFixture fixture;
    fixture.linearSlides = false;
    fixture.loops = false;
    return fixture.Bytes();
}
Bytes OneShotS3m() {
    test::S3mFixture fixture;
    fixture.loops = false;
    return fixture.Bytes();
}
Bytes OneShotMod(unsigned words) {
    test::ModFixture fixture;
    fixture.loops = false;
    fixture.sampleWords = words;
    return fixture.Bytes();
}

std::string PitchCopyName(const ::testing::TestParamInfo<PitchCopyCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PitchCopies,
    ::testing::Values(PitchCopyCase{"It", [] { return OneShotIt(0x01); }},
                      PitchCopyCase{"CompressedIt", [] { return OneShotIt(0x01 | 0x08); }},
                      PitchCopyCase{"Xm", OneShotXm}, PitchCopyCase{"S3m", OneShotS3m},
                      PitchCopyCase{"Mod", [] { return OneShotMod(128); }},
                      PitchCopyCase{"LongMod", [] { return OneShotMod(4096); }}),
    PitchCopyName);

}  // namespace
}  // namespace ostrel
