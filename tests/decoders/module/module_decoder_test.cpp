// The tracker-module decoder on real modules from Debian's game packages
// (tecnoballz-data: Protracker MODs, one of them really an XM; pingus-data:
// IT and one S3M), with lengths checked against openmpt123, and every one of
// them rendered once through to its duration, twice; on small modules made
// here, of each format and of formats the decoder does not play; and on
// S3Ms flagged stereo or mono.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "decoders/decoded_blocks.h"
#include "decoders/decoder_choice.h"
#include "decoders/module/module_decoder.h"
#include "decoders/module/module_fixtures.h"
#include "support/s3m_fixture.h"
#include "support/scenario.h"
#include "support/signal_analysis.h"
#include "support/wav_file.h"

namespace ostrel {
namespace {

using test::TempDir;

const std::string Tecnoballz = "/usr/share/games/tecnoballz/musics/";
const std::string Pingus = "/usr/share/games/pingus/data/music/";

constexpr std::size_t FullBlock = 20480;

class ModuleDecoding : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& path : {Tecnoballz + "high-score.mod", Pingus + "success_1.it"}) {
            if (!std::filesystem::exists(path))
                GTEST_SKIP() << path << " missing: run scripts/install-deps.sh";
        }
    }

    std::string CopyAs(const std::string& from, const std::string& name) {
        const std::string to = dir.File(name);
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }

    TempDir dir;
};

using test::ReadAll;

std::size_t TotalBytes(const std::vector<PcmBlock>& blocks) {
    std::size_t total = 0;
    for (const PcmBlock& block : blocks) total += block.size();
    return total;
}

double BlockRms(const PcmBlock& block) {
    const std::vector<std::int16_t> samples = test::Samples16(block);
    double sum = 0.0;
    for (const std::int16_t value : samples) sum += static_cast<double>(value) * value;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0;
}

// The length openmpt123 gives the first subsong (its default would add up
// every subsong, and the decoder plays only the first); negative when unknown.
double OpenmptSeconds(const std::string& path) {
    const std::string command = "openmpt123 --info --subsong 0 '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1.0;
    double seconds = -1.0;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        int minutes = 0;
        double rest = 0.0;
        if (std::sscanf(line, "Duration...: %d:%lf", &minutes, &rest) == 2)
            seconds = minutes * 60 + rest;
    }
    pclose(pipe);
    return seconds;
}

// A Scream Tracker 2 module of one empty pattern: a format libopenmpt
// plays that is none of the four.
std::vector<std::uint8_t> ScreamTracker2Module() {
    test::ByteWriter out;
    out.Text("stm", 20);
    out.Text("!Scream!", 8);
    for (const unsigned byte : {0x1A, 2, 2, 21, 0x60, 1, 64}) out.U8(byte);
    out.Zeros(13);
    for (int sample = 0; sample < 31; ++sample) {
        out.Zeros(20);
        out.U16(0xFFFF);  // loop end: no loop
        out.Zeros(2);
        out.U16(8363);
        out.Zeros(6);
    }
    out.U8(0);  // the one pattern, then the end of the orders
    for (int order = 1; order < 128; ++order) out.U8(99);
    for (int event = 0; event < 64 * 4; ++event) {
        for (const unsigned byte : {0xFF, 0x01, 0x80, 0x00}) out.U8(byte);
    }
    return out.bytes;
}

TEST_F(ModuleDecoding, FormatAndRateAreFixedFromTheStart) {
    ModuleDecoder decoder;
    EXPECT_EQ(decoder.GetFormat(), 0x1103);
    EXPECT_EQ(decoder.GetFrequency(), 44100);
    EXPECT_EQ(decoder.GetDuration(), 0.0f);
    EXPECT_EQ(decoder.GetElapsed(), 0.0f);
    EXPECT_TRUE(decoder.Read().empty());
}

TEST_F(ModuleDecoding, KindFollowsTheContentsNotTheExtension) {
    struct Case {
        std::string source;
        std::string savedAs;  // empty: opened where it lies
        int kind;
    };
    const Case cases[] = {
        {Tecnoballz + "high-score.mod", "", SoundKindMod},
        {Pingus + "gd-giirm.s3m", "", SoundKindS3m},
        {Pingus + "success_1.it", "", SoundKindIt},
        {Tecnoballz + "area1-game2.mod", "", SoundKindXm},  // an XM named .mod
        {Pingus + "gd-giirm.s3m", "saved.it", SoundKindS3m},
        {Pingus + "success_1.it", "saved.xm", SoundKindIt},
        {Tecnoballz + "area1-game2.mod", "saved.s3m", SoundKindXm},
        {Tecnoballz + "high-score.mod", "saved.xm", SoundKindMod},
        {Tecnoballz + "high-score.mod", "no-extension", SoundKindMod},
        {"", "it-fixture.mod", SoundKindIt},
        {"", "xm-fixture.s3m", SoundKindXm},
        {"", "mod-fixture.it", SoundKindMod},
        {"", "s3m-fixture.xm", SoundKindS3m},
    };
    const auto fixture = [](int kind) {
        switch (kind) {
        case SoundKindIt: return test::ItFixture{}.Bytes();
        case SoundKindXm: return test::XmFixture{}.Bytes();
        case SoundKindMod: return test::ModFixture{}.Bytes();
        default: return test::S3mFixture{}.Bytes();
        }
    };
    for (const Case& c : cases) {
        // No source: the small module of that kind made here.
        if (c.source.empty()) test::WriteFile(dir.File(c.savedAs), fixture(c.kind));
        const std::string path = c.source.empty()    ? dir.File(c.savedAs)
                                 : c.savedAs.empty() ? c.source
                                                     : CopyAs(c.source, c.savedAs);
        SCOPED_TRACE(path);
        ModuleDecoder decoder;
        ASSERT_TRUE(decoder.Open(path.c_str()));
        EXPECT_EQ(decoder.GetKind(), c.kind);
        const PcmBlock first = decoder.Read();
        EXPECT_EQ(first.size(), FullBlock);
        EXPECT_EQ(decoder.GetFormat(), 0x1103);
        EXPECT_EQ(decoder.GetFrequency(), 44100);
    }
}

TEST_F(ModuleDecoding, DecoderChoiceSendsTrackerExtensionsHere) {
    for (const char* path : {"a.mod", "b.S3M", "music.tar.xm", "tune.IT"}) {
        SCOPED_TRACE(path);
        std::unique_ptr<StreamDecoder> decoder = ChooseDecoder(path);
        EXPECT_NE(dynamic_cast<ModuleDecoder*>(decoder.get()), nullptr);
    }
}

TEST_F(ModuleDecoding, DurationsAgreeWithOpenmpt) {
    const std::string files[] = {
        Tecnoballz + "high-score.mod",  Tecnoballz + "area1-game.mod",
        Tecnoballz + "area1-game2.mod", Tecnoballz + "gardien-go.mod",
        Pingus + "gd-giirm.s3m",        Pingus + "gd-matth.it",
        Pingus + "gd-myla.it",          Pingus + "success_1.it",
        Pingus + "success_2.it",
    };
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const double reference = OpenmptSeconds(path);
        ASSERT_GT(reference, 0.0) << "openmpt123 gave no duration";
        ModuleDecoder decoder;
        ASSERT_TRUE(decoder.Open(path.c_str()));
        // The same library, but openmpt123 counts ticks at 48 kHz and the
        // decoder at the 44.1 kHz it renders at: whole ticks apart.
        EXPECT_NEAR(decoder.GetDuration(), reference, 0.06);
        EXPECT_EQ(decoder.GetElapsed(), 0.0f);
    }
}

TEST_F(ModuleDecoding, PlaysOnceThroughAndElapsedKeepsPace) {
    for (const std::string& path :
         {Pingus + "success_1.it", Pingus + "gd-giirm.s3m", Tecnoballz + "high-score.mod",
          Tecnoballz + "area1-game2.mod"}) {
        SCOPED_TRACE(path);
        ModuleDecoder decoder;
        ASSERT_TRUE(decoder.Open(path.c_str()));
        const double duration = decoder.GetDuration();

        std::vector<PcmBlock> blocks;
        double loudest = 0.0;
        for (;;) {
            PcmBlock block = decoder.Read();
            if (block.empty()) break;
            loudest = std::max(loudest, BlockRms(block));
            blocks.push_back(std::move(block));
            const double handedOut = static_cast<double>(TotalBytes(blocks)) / 4 / 44100;
            if (blocks.size() % 97 == 1) {
                EXPECT_NEAR(decoder.GetElapsed(), handedOut, 0.001) << blocks.size();
            }
            ASSERT_LT(handedOut, duration + 10.0) << "the module does not stop where it loops";
        }
        ASSERT_NO_FATAL_FAILURE(test::ExpectFullBlocks(test::BlockSizes(blocks), FullBlock, 4));
        EXPECT_GT(loudest, 0.02) << "rendered silence";

        const double rendered = static_cast<double>(TotalBytes(blocks)) / 4 / 44100;
        EXPECT_NEAR(rendered, duration, 1e-4) << "rendering should end at the loop point";
        EXPECT_NEAR(decoder.GetElapsed(), duration, 1e-4);
        EXPECT_TRUE(decoder.Read().empty()) << "the module starts again after its end";
    }
}

TEST_F(ModuleDecoding, RewindAfterTheEndGivesTheFirstBlockAgain) {
    ModuleDecoder decoder;
    ASSERT_TRUE(decoder.Open((Pingus + "success_1.it").c_str()));
    const PcmBlock first = decoder.Read();
    const PcmBlock second = decoder.Read();
    ASSERT_EQ(first.size(), FullBlock);
    EXPECT_FALSE(first == second);
    ReadAll(decoder);
    EXPECT_TRUE(decoder.Read().empty());

    decoder.Rewind();
    EXPECT_EQ(decoder.GetElapsed(), 0.0f);
    EXPECT_EQ(decoder.GetKind(), SoundKindIt);
    EXPECT_TRUE(decoder.Read() == first);
    EXPECT_TRUE(decoder.Read() == second);

    // Rewinding in the middle works the same way.
    decoder.Rewind();
    EXPECT_TRUE(decoder.Read() == first);
}

TEST_F(ModuleDecoding, ASecondOpenReplacesTheModule) {
    ModuleDecoder decoder;
    ASSERT_TRUE(decoder.Open((Pingus + "success_1.it").c_str()));
    decoder.Read();
    ASSERT_TRUE(decoder.Open((Tecnoballz + "area1-game2.mod").c_str()));
    EXPECT_EQ(decoder.GetKind(), SoundKindXm);
    EXPECT_NEAR(decoder.GetDuration(), 84.48, 0.01);
    EXPECT_EQ(decoder.GetElapsed(), 0.0f);
    // A failed open leaves nothing loaded.
    EXPECT_FALSE(decoder.Open(dir.File("missing.mod").c_str()));
    EXPECT_EQ(decoder.GetKind(), SoundKindMod);
    EXPECT_EQ(decoder.GetDuration(), 0.0f);
    EXPECT_EQ(decoder.GetElapsed(), 0.0f);
    EXPECT_TRUE(decoder.Read().empty());
}

// The module stays in memory: what becomes of its file after Open changes
// nothing, however often it loops.
TEST_F(ModuleDecoding, AFileThatVanishesOrChangesKeepsLooping) {
    const auto deleted = [](const std::string& path) { std::filesystem::remove(path); };
    const auto garbage = [](const std::string& path) {
        test::WriteFile(path, std::vector<std::uint8_t>(4096, 0xA5));
    };
    const auto emptied = [](const std::string& path) { test::WriteFile(path, {}); };
    const std::function<void(const std::string&)> faults[] = {deleted, garbage, emptied};
    for (const std::string& source : {Pingus + "success_1.it", Tecnoballz + "high-score.mod"}) {
        for (std::size_t fault = 0; fault < std::size(faults); ++fault) {
            SCOPED_TRACE(source + ", fault " + std::to_string(fault));
            const std::string path =
                CopyAs(source, "changing" + std::filesystem::path(source).extension().string());
            ModuleDecoder decoder;
            ASSERT_TRUE(decoder.Open(path.c_str()));
            const float duration = decoder.GetDuration();
            const std::vector<PcmBlock> first = ReadAll(decoder);
            faults[fault](path);
            for (int loop = 0; loop < 2; ++loop) {
                decoder.Rewind();
                EXPECT_EQ(decoder.GetElapsed(), 0.0f);
                EXPECT_EQ(decoder.GetDuration(), duration);
                EXPECT_TRUE(ReadAll(decoder) == first)
                    << "loop " << loop << " differs from the first";
            }
        }
    }
}

TEST_F(ModuleDecoding, FilesThatAreNoModuleAreRefused) {
    const std::string wav = dir.File("tone.mod");
    test::WriteWav(wav, test::Sine(440.0, 0.5, 44100, 2), 2, 44100);
    test::WriteFile(dir.File("empty.xm"), {});
    test::WriteFile(dir.File("text.it"), {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', '\n'});
    std::vector<std::uint8_t> noise(70000);
    unsigned state = 12345;
    for (std::uint8_t& byte : noise)
        byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 16);
    test::WriteFile(dir.File("noise.s3m"), noise);

    // DUMB's own format, which the decoder once read.
    test::WriteFile(dir.File("song.duh"), {'D', 'U', 'H', '!', 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    // A module libopenmpt plays, of a format the decoder does not.
    test::WriteFile(dir.File("stm.s3m"), ScreamTracker2Module());
    // A Protracker module without its tag: not told from any other bytes.
    std::vector<std::uint8_t> untagged = test::ReadFile(Tecnoballz + "high-score.mod");
    untagged[1080] = 'x';
    test::WriteFile(dir.File("untagged.mod"), untagged);
    // Neither a FIFO nor a device that never ends is read, or waited on.
    const std::string fifo = dir.File("fifo.xm");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Larger than the 64 MB a module may be (a sparse file: no room taken).
    const std::string huge = dir.File("huge.it");
    std::filesystem::copy_file(Pingus + "success_1.it", huge);
    std::filesystem::resize_file(huge, (std::uintmax_t{64} << 20) + 1);

    for (const std::string& path :
         {dir.File("missing.it"), wav, dir.File("empty.xm"), dir.File("text.it"),
          dir.File("noise.s3m"), dir.Path(), dir.File("song.duh"), dir.File("stm.s3m"),
          dir.File("untagged.mod"), fifo, std::string("/dev/zero"), huge}) {
        SCOPED_TRACE(path);
        ModuleDecoder decoder;
        EXPECT_FALSE(decoder.Open(path.c_str()));
        EXPECT_NE(decoder.GetRefusal(), nullptr);
        EXPECT_EQ(decoder.GetKind(), SoundKindMod);
        EXPECT_EQ(decoder.GetDuration(), 0.0f);
        EXPECT_EQ(decoder.GetElapsed(), 0.0f);
        EXPECT_TRUE(decoder.Read().empty());
    }
}

// An hour is as long as a song may play before it ends or loops back: one
// pattern of 200 rows at speed 255 and tempo 32 lasts 66 minutes, and is
// refused at once instead of tying up a source for an afternoon; at speed
// 200 it lasts 52 minutes and plays.
TEST(ModuleLength, ASongLongerThanAnHourIsRefused) {
    test::TempDir dir;
    for (const unsigned speed : {255u, 200u}) {
        SCOPED_TRACE(speed);
        test::ItFixture fixture;
        fixture.rows = 200;
        fixture.speed = speed;
        fixture.tempo = 32;
        const std::string path = dir.File("long.it");
        test::WriteFile(path, fixture.Bytes());
        const double seconds = 200.0 * speed * 2.5 / 32;
        ModuleDecoder decoder;
        const auto start = std::chrono::steady_clock::now();
        const bool opened = decoder.Open(path.c_str());
        std::cout << seconds << " s: " << (opened ? "played" : decoder.GetRefusal()) << " after "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                  << " s\n";
        if (seconds > ModuleDecoder::MaxSeconds) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(decoder.GetDuration(), 0.0f);
        } else {
            ASSERT_TRUE(opened) << decoder.GetRefusal();
            // libopenmpt plays each tick in whole frames: 3445 of the
            // 3445.3 a tick at tempo 32 lasts.
            EXPECT_NEAR(decoder.GetDuration(), seconds, 0.3);
        }
    }
}

TEST_F(ModuleDecoding, TruncatedModulesEndCleanly) {
    // Cut each format at points in its header, its patterns and its samples:
    // libopenmpt refuses some; whatever it accepts must render to a clean end.
    for (const std::string& source : {Tecnoballz + "high-score.mod", Tecnoballz + "area1-game2.mod",
                                      Pingus + "gd-giirm.s3m", Pingus + "success_2.it"}) {
        const std::vector<std::uint8_t> bytes = test::ReadFile(source);
        ASSERT_FALSE(bytes.empty());
        for (const double fraction : {0.001, 0.01, 0.05, 0.2, 0.5, 0.9, 0.999}) {
            const auto size =
                static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction);
            const std::string path =
                dir.File("cut" + std::filesystem::path(source).extension().string());
            test::WriteFile(path,
                            std::vector<std::uint8_t>(bytes.begin(),
                                                      bytes.begin() + static_cast<long>(size)));
            SCOPED_TRACE(source + " cut to " + std::to_string(size) + " bytes");
            ModuleDecoder decoder;
            if (!decoder.Open(path.c_str())) continue;
            const std::vector<PcmBlock> blocks = ReadAll(decoder, 44100 * 600 / 5120);
            EXPECT_TRUE(decoder.Read().empty());
            for (const PcmBlock& block : blocks) ASSERT_EQ(block.size() % 4, 0u);
        }
    }
}

// ---- stereo and mono S3Ms ---------------------------------------------------

// A whole render through the decoder, as samples, with its timing.
struct Decoded {
    std::vector<std::int16_t> samples;  // interleaved left, right
    PcmBlock firstBlock;
    float duration = 0.0f;
    float elapsedAtEnd = 0.0f;
};

Decoded Decode(const std::string& path) {
    Decoded decoded;
    ModuleDecoder decoder;
    EXPECT_TRUE(decoder.Open(path.c_str())) << path;
    decoded.duration = decoder.GetDuration();
    const std::vector<PcmBlock> blocks = ReadAll(decoder);
    if (!blocks.empty()) decoded.firstBlock = blocks.front();
    decoded.samples = test::Samples16(blocks);
    decoded.elapsedAtEnd = decoder.GetElapsed();
    return decoded;
}

test::Pcm AsPcm(const std::vector<std::int16_t>& samples) {
    test::Pcm pcm;
    pcm.channels = 2;
    pcm.rate = ModuleDecoder::Frequency;
    pcm.bits = 16;
    for (const std::int16_t value : samples)
        pcm.samples.push_back(static_cast<float>(value) / 32768.0f);
    return pcm;
}

// An S3M's bytes saved twice, with its stereo bit set and cleared.
struct StereoAndMono {
    std::string stereo;
    std::string mono;
};

StereoAndMono SaveBothWays(const test::TempDir& dir, std::vector<std::uint8_t> bytes) {
    StereoAndMono paths{dir.File("stereo.s3m"), dir.File("mono.s3m")};
    bytes[test::S3mFixture::MasterVolumeOffset] |= 0x80;
    test::WriteFile(paths.stereo, bytes);
    bytes[test::S3mFixture::MasterVolumeOffset] &= 0x7F;
    test::WriteFile(paths.mono, bytes);
    return paths;
}

// A module to render: a real one from the game packages, or (with no path)
// the S3M fixture.
struct ModuleCase {
    std::string name;
    std::string path;
};

std::string CaseName(const ::testing::TestParamInfo<ModuleCase>& module) {
    return module.param.name;
}
void PrintTo(const ModuleCase& module, std::ostream* out) { *out << module.name; }

// The case's bytes; empty when its package is missing.
std::vector<std::uint8_t> CaseBytes(const ModuleCase& module) {
    if (module.path.empty()) return test::S3mFixture{}.Bytes();
    if (!std::filesystem::exists(module.path)) return {};
    return test::ReadFile(module.path);
}

class MonoS3mMix : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(MonoS3mMix, BothChannelsCarryTheCentredMix) {
    const std::vector<std::uint8_t> bytes = CaseBytes(GetParam());
    if (bytes.empty()) GTEST_SKIP() << GetParam().path << " missing: run scripts/install-deps.sh";
    test::TempDir dir;
    const StereoAndMono paths = SaveBothWays(dir, bytes);
    const Decoded stereo = Decode(paths.stereo);
    const Decoded mono = Decode(paths.mono);
    ASSERT_EQ(mono.samples.size(), stereo.samples.size());
    ASSERT_FALSE(mono.samples.empty());
    EXPECT_EQ(mono.duration, stereo.duration);
    EXPECT_EQ(mono.elapsedAtEnd, stereo.elapsedAtEnd);

    std::size_t unequal = 0;
    double monoPower = 0.0;
    double centredPower = 0.0;
    for (std::size_t i = 0; i + 1 < mono.samples.size(); i += 2) {
        if (mono.samples[i] != mono.samples[i + 1]) ++unequal;
        const double centred = (stereo.samples[i] + stereo.samples[i + 1]) / 2.0;
        monoPower += static_cast<double>(mono.samples[i]) * mono.samples[i];
        centredPower += centred * centred;
    }
    EXPECT_EQ(unequal, 0u) << "frames whose left and right differ";
    // The mono mix is the voices centred, a little below the stereo
    // render's two sides: libopenmpt sets a mono S3M's mix 2.7 dB lower.
    ASSERT_GT(centredPower, 0.0);
    EXPECT_NEAR(test::Decibels(std::sqrt(monoPower / centredPower)), -2.7, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Modules, MonoS3mMix,
                         ::testing::Values(ModuleCase{"PannedFixture", ""},
                                           ModuleCase{"gd_giirm_s3m", Pingus + "gd-giirm.s3m"}),
                         CaseName);

TEST(MonoS3m, TheFixtureIsPannedInStereoAndCentredInMono) {
    const test::S3mFixture fixture;
    test::TempDir dir;
    const StereoAndMono paths = SaveBothWays(dir, fixture.Bytes());
    const test::Pcm stereo = AsPcm(Decode(paths.stereo).samples);
    const test::Pcm mono = AsPcm(Decode(paths.mono).samples);
    const double left = fixture.Frequency(fixture.leftNote);
    const double right = fixture.Frequency(fixture.rightNote);
    const test::Window middle{0.2, fixture.Seconds() - 0.2};
    const auto level = [&](const test::Pcm& pcm, int channel, double tone) {
        return test::ToneLevelNear(pcm, channel, tone, middle);
    };

    // Scream Tracker's left and right channels pan to 3 and 12 of 15: each
    // tone is about 12 dB louder on its own side.
    EXPECT_GT(test::Decibels(level(stereo, 0, left) / level(stereo, 1, left)), 10.0);
    EXPECT_GT(test::Decibels(level(stereo, 1, right) / level(stereo, 0, right)), 10.0);
    for (const double tone : {left, right}) {
        SCOPED_TRACE(tone);
        const double sides = level(stereo, 0, tone) + level(stereo, 1, tone);
        EXPECT_GT(level(mono, 0, tone), 0.05);
        EXPECT_NEAR(level(mono, 1, tone), level(mono, 0, tone), 1e-6);
        EXPECT_NEAR(test::Decibels(level(mono, 0, tone) / (sides / 2)), -2.7, 1.0);
    }
}

// The surround command puts a voice on the right inverted, so it cancels
// out of the stereo render's L + R; a mono render plays it instead, about
// as loud as it is on either side in stereo.
TEST(MonoS3m, ASurroundVoiceIsHeardNotCancelled) {
    test::S3mFixture fixture;
    fixture.leftSurround = true;
    test::TempDir dir;
    const StereoAndMono paths = SaveBothWays(dir, fixture.Bytes());
    const test::Pcm stereo = AsPcm(Decode(paths.stereo).samples);
    const test::Pcm mono = AsPcm(Decode(paths.mono).samples);
    const double tone = fixture.Frequency(fixture.leftNote);
    const test::Window middle{0.2, fixture.Seconds() - 0.2};

    for (std::size_t i = 0; i < mono.Frames(); ++i) {
        ASSERT_EQ(mono.At(i, 0), mono.At(i, 1)) << "frame " << i;
    }
    const double onEachSide = test::ToneLevelNear(stereo, 0, tone, middle);
    EXPECT_GT(onEachSide, 0.05);
    EXPECT_NEAR(test::ToneLevelNear(stereo, 1, tone, middle), onEachSide, 0.01 * onEachSide);
    EXPECT_NEAR(test::Decibels(test::ToneLevelNear(mono, 0, tone, middle) / onEachSide), -2.7, 1.0);
}

TEST(MonoS3m, RewindStartsTheMonoRenderAgain) {
    test::TempDir dir;
    const StereoAndMono paths = SaveBothWays(dir, test::S3mFixture{}.Bytes());
    const Decoded whole = Decode(paths.mono);
    ModuleDecoder decoder;
    ASSERT_TRUE(decoder.Open(paths.mono.c_str()));
    decoder.Read();
    decoder.Rewind();
    EXPECT_EQ(decoder.GetKind(), SoundKindS3m);
    EXPECT_TRUE(decoder.Read() == whole.firstBlock);
}

// Whether an IT module asks for random variation: an instrument whose
// volume or pan swings at random from note to note. Players draw the swing
// afresh each time the song plays, so two passes of such a module differ.
bool AsksForRandomVariation(const std::vector<std::uint8_t>& bytes) {
    const auto u16 = [&](std::size_t at) {
        return at + 2 <= bytes.size() ? unsigned{bytes[at]} | unsigned{bytes[at + 1]} << 8 : 0u;
    };
    if (bytes.size() < 0xC0 || std::memcmp(bytes.data(), "IMPM", 4) != 0) return false;
    const std::size_t orders = u16(0x20);
    const std::size_t instruments = u16(0x22);
    for (std::size_t i = 0; i < instruments; ++i) {
        const std::size_t entry = 0xC0 + orders + 4 * i;
        const std::size_t at = entry + 4 <= bytes.size() ? u16(entry) | u16(entry + 2) << 16 : 0;
        if (at + 0x1C <= bytes.size() && std::memcmp(&bytes[at], "IMPI", 4) == 0 &&
            (bytes[at + 0x1A] != 0 || bytes[at + 0x1B] != 0)) {
            return true;
        }
    }
    return false;
}

// Once through, to the frame of its duration, with elapsed time following;
// and after a rewind the same samples again, so that a looping source joins
// the passes sample for sample.
class EveryModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(EveryModule, PlaysOnceToItsDurationAndTheSameAgainAfterARewind) {
    const std::vector<std::uint8_t> bytes = CaseBytes(GetParam());
    if (bytes.empty()) GTEST_SKIP() << GetParam().path << " missing: run scripts/install-deps.sh";
    test::TempDir dir;
    const std::string path = dir.File("module");
    test::WriteFile(path, bytes);

    ModuleDecoder decoder;
    ASSERT_TRUE(decoder.Open(path.c_str())) << decoder.GetRefusal();
    const std::vector<PcmBlock> first = ReadAll(decoder);
    const double frames = static_cast<double>(TotalBytes(first)) / 4;
    // To the frame, as far as a float of seconds can tell one.
    const double slack = 0.5 + static_cast<double>(decoder.GetDuration()) * 44100 * 1e-7;
    EXPECT_NEAR(static_cast<double>(decoder.GetDuration()) * 44100, frames, slack);
    EXPECT_NEAR(static_cast<double>(decoder.GetElapsed()) * 44100, frames, slack);
    ASSERT_NO_FATAL_FAILURE(test::ExpectFullBlocks(test::BlockSizes(first), FullBlock, 4));
    EXPECT_TRUE(decoder.Read().empty());

    decoder.Rewind();
    EXPECT_EQ(decoder.GetElapsed(), 0.0f);
    const std::vector<PcmBlock> second = ReadAll(decoder);
    EXPECT_EQ(TotalBytes(second), TotalBytes(first));
    if (AsksForRandomVariation(bytes)) {
        std::cout << GetParam().name << " asks for random variation: its passes differ\n";
    } else {
        EXPECT_TRUE(second == first) << "the second pass is not the first";
    }
}

// The fixtures of each format and every module of the game packages, named
// after its file.
std::vector<ModuleCase> EveryModuleCases() {
    std::vector<ModuleCase> cases{{"S3mFixture", ""}};
    for (const std::string& folder : {Tecnoballz, Pingus}) {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) {
            std::string name = std::filesystem::path(file).filename().string();
            for (char& c : name) {
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            }
            cases.push_back({name, file});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Modules, EveryModule, ::testing::ValuesIn(EveryModuleCases()), CaseName);

TEST(ModuleCorpus, EveryModuleOfTheGamePackagesIsPlayed) {
    if (EveryModuleCases().size() == 1)
        GTEST_SKIP() << "no game modules: run scripts/install-deps.sh";
    // tecnoballz-data ships 15 and pingus-data 20; a handful would say little.
    EXPECT_GE(EveryModuleCases().size(), 1u + 30u);
}

}  // namespace
}  // namespace ostrel
