// The tracker-module decoder on real modules from Debian's game packages
// (tecnoballz-data: Protracker MODs, one of them really an XM; pingus-data:
// IT and one S3M), with lengths checked against openmpt123, another player.

#include <gtest/gtest.h>

#include <dumb.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decoders/decoded_blocks.h"
#include "decoders/decoder_choice.h"
#include "decoders/module_decoder.h"
#include "decoders/module_library.h"
#include "support/scenario.h"
#include "support/wav_file.h"

// LeakSanitizer reads this hook in ASan builds. DUMB 0.9.3's XM reader
// returns failure without freeing what it has read when an XM file is cut
// inside its sample data (up to 80 KB per attempt); that is DUMB's leak, not
// the decoder's, which never gets a module to release.
extern "C" const char* __lsan_default_suppressions() { return "leak:dumb_read_xm_quick\n"; }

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
            if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " missing: run scripts/install-deps.sh";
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
        if (std::sscanf(line, "Duration...: %d:%lf", &minutes, &rest) == 2) seconds = minutes * 60 + rest;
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
        Tecnoballz + "high-score.mod", Tecnoballz + "area1-game.mod", Tecnoballz + "area1-game2.mod",
        Tecnoballz + "gardien-go.mod", Pingus + "gd-giirm.s3m",       Pingus + "gd-matth.it",
        Pingus + "gd-myla.it",         Pingus + "success_1.it",        Pingus + "success_2.it",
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
    EXPECT_FLOAT_EQ(decoder.GetDuration(), static_cast<float>(static_cast<double>(length) / 65536.0));
    EXPECT_NEAR(decoder.GetDuration(), 61.44, 0.01);
}

TEST_F(ModuleDecoding, PlaysOnceThroughAndElapsedKeepsPace) {
    for (const std::string& path : {Pingus + "success_1.it", Pingus + "gd-giirm.s3m",
                                    Tecnoballz + "high-score.mod", Tecnoballz + "area1-game2.mod"}) {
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

TEST_F(ModuleDecoding, AFileThatVanishesEndsTheLoop) {
    const std::string path = CopyAs(Pingus + "success_1.it", "vanishing.it");
    ModuleDecoder decoder;
    ASSERT_TRUE(decoder.Open(path.c_str()));
    ReadAll(decoder);
    std::filesystem::remove(path);
    decoder.Rewind();
    EXPECT_TRUE(decoder.Read().empty());
    EXPECT_EQ(decoder.GetDuration(), 0.0f);
    EXPECT_EQ(decoder.GetElapsed(), 0.0f);
}

TEST_F(ModuleDecoding, FilesThatAreNoModuleAreRefused) {
    const std::string wav = dir.File("tone.mod");
    test::WriteWav(wav, test::Sine(440.0, 0.5, 44100, 2), 2, 44100);
    test::WriteFile(dir.File("empty.xm"), {});
    test::WriteFile(dir.File("text.it"), {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', '\n'});
    std::vector<std::uint8_t> noise(70000);
    unsigned state = 12345;
    for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 16);
    test::WriteFile(dir.File("noise.s3m"), noise);

    for (const std::string& path : {dir.File("missing.it"), wav, dir.File("empty.xm"), dir.File("text.it"),
                                    dir.File("noise.s3m"), dir.Path()}) {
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
            const auto size = static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction);
            const std::string path = dir.File("cut" + std::filesystem::path(source).extension().string());
            test::WriteFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size)));
            SCOPED_TRACE(source + " cut to " + std::to_string(size) + " bytes");
            ModuleDecoder decoder;
            if (!decoder.Open(path.c_str())) continue;
            const std::vector<PcmBlock> blocks = ReadAll(decoder, 44100 * 600 / 5120);
            EXPECT_TRUE(decoder.Read().empty());
            for (const PcmBlock& block : blocks) ASSERT_EQ(block.size() % 4, 0u);
        }
    }
}

}  // namespace
}  // namespace ostrel
