// The tracker-module decoder on real modules from Debian's game packages
// (tecnoballz-data: Protracker MODs, one of them really an XM; pingus-data:
// IT and one S3M), with lengths checked against openmpt123, another player,
// and every one of them rendered as DUMB renders it when left to load the
// file itself; and on small S3Ms made here, flagged stereo or mono.

#include <gtest/gtest.h>

#include <dumb.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "decoders/decoded_blocks.h"
#include "decoders/decoder_choice.h"
#include "decoders/module_decoder.h"
#include "decoders/module_library.h"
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
// every subsong, and DUMB plays only the first); negative when unknown.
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
    };
    for (const Case& c : cases) {
        const std::string path = c.savedAs.empty() ? c.source : CopyAs(c.source, c.savedAs);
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
        // Different players; they agree to a few hundredths of a second here.
        EXPECT_NEAR(decoder.GetDuration(), reference, 0.25);
        EXPECT_EQ(decoder.GetElapsed(), 0.0f);
    }
}

TEST_F(ModuleDecoding, DurationCountsDumbUnitsOf1Over65536Seconds) {
    // gd-matth.it is 61.44 s long: counted in 1/66150 s it would claim 60.87.
    const std::string path = Pingus + "gd-matth.it";
    PrepareModuleLibrary();
    DUH* duh = dumb_load_it(path.c_str());
    ASSERT_NE(duh, nullptr);
    const long length = duh_get_length(duh);
    unload_duh(duh);

    ModuleDecoder decoder;
    ASSERT_TRUE(decoder.Open(path.c_str()));
    EXPECT_FLOAT_EQ(decoder.GetDuration(),
                    static_cast<float>(static_cast<double>(length) / 65536.0));
    EXPECT_NEAR(decoder.GetDuration(), 61.44, 0.01);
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
            // The position moves 65536/44100 units per frame, so elapsed
            // time is the frames handed out over the rate.
            const double handedOut = static_cast<double>(TotalBytes(blocks)) / 4 / 44100;
            if (blocks.size() % 97 == 1) {
                EXPECT_NEAR(decoder.GetElapsed(), handedOut, 0.001) << blocks.size();
            }
            ASSERT_LT(handedOut, duration + 10.0) << "the module does not stop where it loops";
        }
        ASSERT_NO_FATAL_FAILURE(test::ExpectFullBlocks(test::BlockSizes(blocks), FullBlock, 4));
        EXPECT_GT(loudest, 0.02) << "rendered silence";

        const double rendered = static_cast<double>(TotalBytes(blocks)) / 4 / 44100;
        EXPECT_NEAR(rendered, duration, 5120.0 / 44100) << "rendering should end at the loop point";
        EXPECT_NEAR(decoder.GetElapsed(), duration, 5120.0 / 44100);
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

    // DUMB's own format: DUMB knows no signal type to load it with.
    test::WriteFile(dir.File("song.duh"), {'D', 'U', 'H', '!', 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    // A Protracker module without its tag: DUMB would take anything for one.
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
          dir.File("noise.s3m"), dir.Path(), dir.File("song.duh"), dir.File("untagged.mod"), fifo,
          std::string("/dev/zero"), huge}) {
        SCOPED_TRACE(path);
        ModuleDecoder decoder;
        EXPECT_FALSE(decoder.Open(path.c_str()));
        EXPECT_EQ(decoder.GetKind(), SoundKindMod);
        EXPECT_EQ(decoder.GetDuration(), 0.0f);
        EXPECT_EQ(decoder.GetElapsed(), 0.0f);
        EXPECT_TRUE(decoder.Read().empty());
    }
}

TEST_F(ModuleDecoding, TruncatedModulesEndCleanly) {
    // Cut each format at points in its header, its patterns and its samples:
    // DUMB refuses most; whatever it accepts must render to a clean end.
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

// What DUMB makes of a module file when left to load it itself, as the
// decoder once did: every loader in turn, each running the module through
// at load time to learn its length.
struct DumbRender {
    std::vector<std::int16_t> samples;  // in stereo at the decoder's level
    float duration = 0.0f;
};

DumbRender DumbStereo(const std::string& path) {
    PrepareModuleLibrary();
    DUH* duh = dumb_load_it(path.c_str());
    if (duh == nullptr) duh = dumb_load_xm(path.c_str());
    if (duh == nullptr) duh = dumb_load_s3m(path.c_str());
    if (duh == nullptr) duh = dumb_load_mod(path.c_str());
    EXPECT_NE(duh, nullptr) << path;
    if (duh == nullptr) return {};
    DumbRender render;
    render.duration = static_cast<float>(static_cast<double>(duh_get_length(duh)) / 65536);
    std::vector<std::int16_t>& samples = render.samples;
    if (DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, 2, 0)) {
        DUMB_IT_SIGRENDERER* it = duh_get_it_sigrenderer(renderer);
        dumb_it_set_loop_callback(it, dumb_it_callback_terminate, nullptr);
        dumb_it_set_xm_speed_zero_callback(it, dumb_it_callback_terminate, nullptr);
        std::vector<std::int16_t> block(2 * ModuleDecoder::FramesPerBlock);
        for (;;) {
            const long frames = duh_render(renderer, 16, 0, ModuleDecoder::RenderLevel,
                                           65536.0f / 44100, ModuleDecoder::FramesPerBlock,
                                           block.data());
            if (frames <= 0) break;
            samples.insert(samples.end(), block.begin(), block.begin() + 2 * frames);
        }
        duh_end_sigrenderer(renderer);
    }
    unload_duh(duh);
    return render;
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

TEST_P(MonoS3mMix, BothChannelsCarryHalfTheStereoSum) {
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
    long largestError = 0;
    for (std::size_t i = 0; i + 1 < mono.samples.size(); i += 2) {
        if (mono.samples[i] != mono.samples[i + 1]) ++unequal;
        // Each of the three samples is rounded to 16 bits on its own.
        const long sum = long{stereo.samples[i]} + stereo.samples[i + 1];
        largestError = std::max(largestError, std::labs(2L * mono.samples[i] - sum));
    }
    EXPECT_EQ(unequal, 0u) << "frames whose left and right differ";
    EXPECT_LE(largestError, 2) << "largest |2M - (L + R)|, in 16-bit steps";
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
        return test::ToneLevel(pcm, channel, tone, middle);
    };

    // DUMB pans Scream Tracker's left and right channels to 13 and 50 of 64:
    // each tone is about 12 dB louder on its own side.
    EXPECT_GT(test::Decibels(level(stereo, 0, left) / level(stereo, 1, left)), 10.0);
    EXPECT_GT(test::Decibels(level(stereo, 1, right) / level(stereo, 0, right)), 10.0);
    for (const double tone : {left, right}) {
        SCOPED_TRACE(tone);
        const double sides = level(stereo, 0, tone) + level(stereo, 1, tone);
        EXPECT_GT(level(mono, 0, tone), 0.05);
        EXPECT_NEAR(level(mono, 0, tone), sides / 2, 0.01 * sides);
        EXPECT_NEAR(level(mono, 1, tone), sides / 2, 0.01 * sides);
    }
}

// The surround command puts a voice on the right inverted, so it cancels
// out of the stereo render's L + R; a mono render plays it instead, as
// loud as it is on either side in stereo.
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
    const double onEachSide = test::ToneLevel(stereo, 0, tone, middle);
    EXPECT_GT(onEachSide, 0.05);
    EXPECT_NEAR(test::ToneLevel(stereo, 1, tone, middle), onEachSide, 0.01 * onEachSide);
    EXPECT_NEAR(test::ToneLevel(mono, 0, tone, middle), onEachSide, 0.01 * onEachSide);
    EXPECT_NEAR(test::ToneLevel(mono, 1, tone, middle), onEachSide, 0.01 * onEachSide);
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

// Only a mono S3M renders differently: any other module, an S3M flagged
// stereo included, is what DUMB renders in stereo, byte for byte, and lasts
// as long as DUMB's own run-through said. That holds for every module of the
// game packages: the checks refuse none of them, and measuring a module on
// its timing copy gives DUMB's length to the unit.
class StereoModules : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(StereoModules, RenderAsDumbRendersThemInStereo) {
    test::TempDir dir;
    std::string path = GetParam().path;
    if (path.empty()) {
        path = dir.File("fixture.s3m");
        test::WriteFile(path, test::S3mFixture{}.Bytes());
    }
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << path << " missing: run scripts/install-deps.sh";
    const DumbRender reference = DumbStereo(path);
    ASSERT_FALSE(reference.samples.empty());
    const Decoded decoded = Decode(path);
    EXPECT_EQ(decoded.duration, reference.duration);
    EXPECT_EQ(decoded.samples.size(), reference.samples.size());
    EXPECT_TRUE(decoded.samples == reference.samples);
}

// The fixture and every module of the game packages, named after its file.
std::vector<ModuleCase> StereoCases() {
    std::vector<ModuleCase> cases{{"PannedFixture", ""}};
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

INSTANTIATE_TEST_SUITE_P(Modules, StereoModules, ::testing::ValuesIn(StereoCases()), CaseName);

TEST(ModuleCorpus, EveryModuleOfTheGamePackagesIsCompared) {
    if (StereoCases().size() == 1) GTEST_SKIP() << "no game modules: run scripts/install-deps.sh";
    // tecnoballz-data ships 15 and pingus-data 20; a handful would say little.
    EXPECT_GE(StereoCases().size(), 1u + 30u);
}

}  // namespace
}  // namespace ostrel
