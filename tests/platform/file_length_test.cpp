/*
 * Exercises SetFileLength and FileLength on open C streams: ordinary files in a temporary
 * directory, a null pointer, a device and a pipe. Refusals are expected as false or an empty
 * optional, so an empty file, whose length is 0, stays distinct from a stream that has no length.
 */
#include "platform/file_length.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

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
    // Unbuffered, so all 101 bytes are in the file before the cut and going to 100 really shortens
    // it.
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

// Callers measure a file between reads of it: the position stays put.
TEST(FileSize, TellsTheLengthAndKeepsThePosition) {
    test::TempDir dir;
    const std::string path = dir.File("data.bin");
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(FileLength(file), std::optional<std::uint64_t>(0));
    const char bytes[101] = {};
    ASSERT_EQ(std::fwrite(bytes, 1, sizeof bytes, file), sizeof bytes);
    // 37 is neither the start nor the end, so a position left at 0 or 101 by the measuring would
    // show.
    ASSERT_EQ(std::fseek(file, 37, SEEK_SET), 0);
    EXPECT_EQ(FileLength(file), std::optional<std::uint64_t>(101));
    EXPECT_EQ(std::ftell(file), 37);
    std::fclose(file);
}

TEST(FileSize, NothingForAStreamWithoutALength) {
    EXPECT_FALSE(FileLength(nullptr));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::FILE* file = fdopen(ends[0], "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(FileLength(file)) << "a pipe has no end to seek to";
    // Closing the stream closes ends[0] with it; only the write end is left to close by hand.
    std::fclose(file);
    close(ends[1]);
}

}  // namespace
}  // namespace ostrel::platform
