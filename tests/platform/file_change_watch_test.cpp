// What counts as a file written to under its reader: a write or a change of
// length does, a rename, a removal or a new file under the name does not;
// and looks closer together than the quiet interval share one.

#include "platform/file_change_watch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/regular_file.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;

// Past the quiet interval since the last look.
void LetTheIntervalPass() {
    std::this_thread::sleep_for(
        std::chrono::nanoseconds(2 * FileChangeWatch::QuietIntervalNanoseconds));
}

void Append(const std::string& path, const char* text) {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fputs(text, file);
    std::fclose(file);
}

void WriteInPlace(const std::string& path, const char* text) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fputs(text, file);
    std::fclose(file);
}

void Overwrite(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");  // truncates, as `cat other >` does
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

struct ChangeCase {
    const char* name;
    std::function<void(const std::string&)> change;
    bool written;
    bool onlyGrew = false;  // asked only of a written file
};

TEST(FileChangeWatch, TellsWritesFromChangesOfTheName) {
    const std::vector<ChangeCase> cases = {
        {"nothing", [](const std::string&) {}, false},
        {"written in place, same length", [](const std::string& p) { WriteInPlace(p, "XY"); },
         true},
        {"appended to", [](const std::string& p) { Append(p, "more"); }, true, true},
        // Its whole length is the compared tail here (see Keep below).
        {"its start rewritten and appended to",
         [](const std::string& p) {
             WriteInPlace(p, "header");
             Append(p, "more");
         },
         true},
        {"written over with more bytes than it had",
         [](const std::string& p) { Overwrite(p, std::vector<std::uint8_t>(100, 7)); }, true},
        {"written over with its own bytes and more",
         [](const std::string& p) { Overwrite(p, std::vector<std::uint8_t>(100, 0)); }, true, true},
        {"written over with as many other bytes",
         [](const std::string& p) { Overwrite(p, std::vector<std::uint8_t>(64, 7)); }, true},
        {"cut short", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 3), 0); }, true},
        {"read permission taken away",
         [](const std::string& p) { fs::permissions(p, fs::perms::none); }, false},
        {"renamed", [](const std::string& p) { fs::rename(p, p + ".moved"); }, false},
        {"deleted", [](const std::string& p) { fs::remove(p); }, false},
        {"replaced by another file",
         [](const std::string& p) {
             test::WriteFile(p + ".new", std::vector<std::uint8_t>(64, 1));
             fs::rename(p + ".new", p);
         },
         false},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.File("sound.raw");
        test::WriteFile(path, std::vector<std::uint8_t>(64, 0));
        // A minute old: a write in the same tick of the system's clock as the
        // one before it would leave the write time as it was.
        const struct timespec times[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        const FileHandle file = OpenRegularFile(path.c_str());
        ASSERT_TRUE(file);
        FileChangeWatch watch;
        watch.Start(file.Get());
        LetTheIntervalPass();
        EXPECT_FALSE(watch.Written());
        c.change(path);
        LetTheIntervalPass();
        EXPECT_EQ(watch.Written(), c.written);
        EXPECT_EQ(watch.Written(), c.written) << "a change seen once is seen until accepted";
        if (c.written) {
            EXPECT_EQ(watch.OnlyGrew(), c.onlyGrew);
        }
        watch.Accept();
        LetTheIntervalPass();
        EXPECT_FALSE(watch.Written()) << "the file as accepted counts as unwritten";
    }
}

// A recorder rewrites its header as the data grows: with the header kept
// out, that is growth; the kept bytes rewritten are not.
TEST(FileChangeWatch, BytesKeptOutAreNotCompared) {
    for (const bool samplesToo : {false, true}) {
        SCOPED_TRACE(samplesToo ? "samples rewritten too" : "header only");
        test::TempDir dir;
        const std::string path = dir.File("sound.raw");
        test::WriteFile(path, std::vector<std::uint8_t>(64, 0));
        const struct timespec times[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        const FileHandle file = OpenRegularFile(path.c_str());
        ASSERT_TRUE(file);
        FileChangeWatch watch;
        watch.Start(file.Get());
        watch.Keep(8);
        WriteInPlace(path, samplesToo ? "header and samples" : "header");
        Append(path, "more");
        LetTheIntervalPass();
        ASSERT_TRUE(watch.Written());
        EXPECT_EQ(watch.OnlyGrew(), !samplesToo);
    }
}

TEST(FileChangeWatch, LooksAtMostOnceInTheQuietInterval) {
    test::TempDir dir;
    const std::string path = dir.File("sound.raw");
    test::WriteFile(path, std::vector<std::uint8_t>(64, 0));
    const FileHandle file = OpenRegularFile(path.c_str());
    ASSERT_TRUE(file);
    // Every answer given within the interval of the look Start made is
    // "not written", however often it is asked; the first one after, not.
    const auto before = std::chrono::steady_clock::now();
    FileChangeWatch watch;
    watch.Start(file.Get());
    Append(path, "more");
    for (;;) {
        const bool written = watch.Written();
        if (std::chrono::steady_clock::now() - before >=
            std::chrono::nanoseconds(FileChangeWatch::QuietIntervalNanoseconds))
            break;
        ASSERT_FALSE(written);
    }
    LetTheIntervalPass();
    EXPECT_TRUE(watch.Written());
}

TEST(FileChangeWatch, WithoutAFileNothingIsWritten) {
    FileChangeWatch watch;
    EXPECT_FALSE(watch.Written());
    watch.Start(nullptr);
    LetTheIntervalPass();
    EXPECT_FALSE(watch.Written());
}

}  // namespace
}  // namespace ostrel::platform
