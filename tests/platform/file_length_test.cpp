#include "platform/file_length.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/scenario.h"

namespace ostrel::platform {
namespace {

// The stream decides which file changes, not its name: after a rename the
// same open file is cut.
TEST(FileSize, SetsTheLengthOfTheOpenFile) {
    test::TempDir dir;
    const std::string path = dir.File("data.bin");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::setvbuf(file, nullptr, _IONBF, 0);
    const char bytes[101] = {};
    ASSERT_EQ(std::fwrite(bytes, 1, sizeof bytes, file), sizeof bytes);
    const std::string moved = dir.File("moved.bin");
    std::filesystem::rename(path, moved);
    EXPECT_TRUE(SetFileLength(file, 100));
    EXPECT_EQ(std::filesystem::file_size(moved), 100u);
    std::fclose(file);
}

TEST(FileSize, RefusesWhatIsNoFile) {
    EXPECT_FALSE(SetFileLength(nullptr, 0));
    std::FILE* file = std::fopen("/dev/null", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(SetFileLength(file, 0)) << "a device cannot be cut";
    std::fclose(file);
}

}  // namespace
}  // namespace ostrel::platform
