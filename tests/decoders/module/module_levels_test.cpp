// How loud the module decoder renders real modules: every module of the
// Debian game packages on this machine (tecnoballz-data's MODs, pingus-data's
// ITs and S3M) must come out without clipping and without being so quiet
// that it is lost. Each prints its peak and RMS in dBFS.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "decoders/decoded_blocks.h"
#include "decoders/module/module_decoder.h"

namespace ostrel {
namespace {

const char* const CorpusFolders[] = {"/usr/share/games/tecnoballz/musics",
                                     "/usr/share/games/pingus/data/music"};

// Hard clipping is audible as distortion long before it is common: a few
// samples in a million are a click now and then, and no more is allowed.
constexpr double MostClippedFraction = 1e-4;
// Quieter than this, a module under the game's effects is all but gone.
constexpr double QuietestRmsDbfs = -40.0;

std::vector<std::string> CorpusModules() {
    std::vector<std::string> modules;
    for (const char* folder : CorpusFolders) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string extension = entry.path().extension().string();
            if (extension == ".mod" || extension == ".it" || extension == ".s3m" ||
                extension == ".xm") {
                modules.push_back(entry.path().string());
            }
        }
    }
    std::sort(modules.begin(), modules.end());
    return modules;
}

double Dbfs(double level) { return 20.0 * std::log10(level); }

class ModuleLevels : public ::testing::TestWithParam<std::string> {};

TEST_P(ModuleLevels, StayUnderFullScaleAndAboveTheFloor) {
    const std::string& path = GetParam();
    ModuleDecoder decoder;
    ASSERT_TRUE(decoder.Open(path.c_str()));
    const std::vector<std::int16_t> samples = test::Samples16(test::ReadAll(decoder));
    ASSERT_FALSE(samples.empty());

    std::size_t clipped = 0;
    int peak = 0;
    double sum = 0.0;
    for (const std::int16_t value : samples) {
        if (value == 32767 || value == -32768) ++clipped;
        peak = std::max(peak, std::abs(int{value}));
        sum += static_cast<double>(value) * value;
    }
    const double fraction = static_cast<double>(clipped) / static_cast<double>(samples.size());
    const double rmsDbfs = Dbfs(std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0);
    const double peakDbfs = Dbfs(peak / 32768.0);
    std::cout << std::filesystem::path(path).filename().string() << ": peak " << peakDbfs
              << " dBFS, RMS " << rmsDbfs << " dBFS, clipped " << 100.0 * fraction << " %\n";
    RecordProperty("PeakDbfs", std::to_string(peakDbfs));
    RecordProperty("RmsDbfs", std::to_string(rmsDbfs));

    EXPECT_LT(fraction, MostClippedFraction)
        << clipped << " of " << samples.size() << " samples clipped";
    EXPECT_GT(rmsDbfs, QuietestRmsDbfs);
}

std::string ModuleName(const ::testing::TestParamInfo<std::string>& module) {
    std::string name = std::filesystem::path(module.param).filename().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, ModuleLevels, ::testing::ValuesIn(CorpusModules()), ModuleName);
// Without the game packages there is nothing to instantiate; the test below
// says so.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ModuleLevels);

TEST(ModuleCorpus, IsInstalled) {
    if (CorpusModules().empty()) {
        GTEST_SKIP() << "no modules in tecnoballz-data or pingus-data: run scripts/install-deps.sh";
    }
    // The two packages ship 35 modules; a handful would say little.
    EXPECT_GE(CorpusModules().size(), 30u);
}

}  // namespace
}  // namespace ostrel
