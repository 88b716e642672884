// The decoders' folder rules, read from the sources themselves: each family
// of decoders (src/decoders/<family>/) includes no other family, and of the
// code at src/decoders/ only the decoder choice knows the families. A new
// family is a folder; a shared piece lives at src/decoders/.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path Decoders = fs::path(OSTREL_TEST_SOURCE_DIR) / "src/decoders";

std::set<std::string> Families() {
    std::set<std::string> families;
    for (const auto& entry : fs::directory_iterator(Decoders)) {
        if (entry.is_directory()) families.insert(entry.path().filename().string());
    }
    return families;
}

// The family each `#include "decoders/<family>/..."` of the file names.
std::vector<std::string> IncludedFamilies(const fs::path& file) {
    static const std::regex include(R"re(^\s*#\s*include\s*"decoders/([a-z0-9_]+)/)re");
    std::vector<std::string> named;
    std::ifstream in(file);
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, match, include)) named.push_back(match[1].str());
    }
    return named;
}

bool IsSource(const fs::path& file) {
    return file.extension() == ".cpp" || file.extension() == ".h";
}

TEST(DecoderFamilies, AreTheFiveFolders) {
    EXPECT_EQ(Families(), (std::set<std::string>{"module", "mpeg", "ogg", "sndfile", "wave"}));
}

TEST(DecoderFamilies, NoFamilyIncludesAnother) {
    for (const std::string& family : Families()) {
        for (const auto& entry : fs::recursive_directory_iterator(Decoders / family)) {
            if (!IsSource(entry.path())) continue;
            for (const std::string& named : IncludedFamilies(entry.path())) {
                EXPECT_EQ(named, family) << entry.path() << " includes the " << named << " family";
            }
        }
    }
}

TEST(DecoderFamilies, OnlyTheDecoderChoiceKnowsThem) {
    for (const auto& entry : fs::directory_iterator(Decoders)) {
        if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
        if (entry.path().stem() == "decoder_choice") continue;
        EXPECT_TRUE(IncludedFamilies(entry.path()).empty())
            << entry.path() << " is shared by the families and includes one of them";
    }
}

}  // namespace
