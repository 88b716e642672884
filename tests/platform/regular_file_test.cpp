// What counts as a file to play: regular files (also through a link), and
// nothing else, decided without waiting on a FIFO or reading a device.

#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace ostrel::platform {
namespace {

using test::OpenDescriptors;

struct PathCase {
    const char* name;
    std::string path;
    bool regular;
};

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::ofstream out(dir.File("sound.wav"), std::ios::binary);
            out << "RIFF....WAVE";
        }
        std::ofstream(dir.File("empty.wav")).close();
        std::filesystem::create_directory(dir.File("folder.wav"));
        std::filesystem::create_symlink(dir.File("sound.wav"), dir.File("link.wav"));
        std::filesystem::create_symlink(dir.File("gone.wav"), dir.File("dangling.wav"));
        ASSERT_EQ(mkfifo(dir.File("pipe.wav").c_str(), 0600), 0);
    }

    std::vector<PathCase> Cases() const {
        return {
            {"regular file", dir.File("sound.wav"), true},
            {"empty regular file", dir.File("empty.wav"), true},
            {"link to a regular file", dir.File("link.wav"), true},
            {"directory", dir.File("folder.wav"), false},
            {"directory with a trailing slash", dir.Path() + "/", false},
            {"FIFO without a writer", dir.File("pipe.wav"), false},
            {"dangling link", dir.File("dangling.wav"), false},
            {"missing file", dir.File("missing.wav"), false},
            {"/dev/zero", "/dev/zero", false},
            {"/dev/urandom", "/dev/urandom", false},
            {"/dev/null", "/dev/null", false},
            {"empty path", "", false},
        };
    }

    test::TempDir dir;
};

TEST_F(RegularFile, IsRegularFileAnswersByName) {
    for (const PathCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsRegularFile(c.path.c_str()), c.regular);
    }
    EXPECT_FALSE(IsRegularFile(nullptr));
}

TEST_F(RegularFile, OpenRegularFileOpensOnlyRegularFilesAndNeverWaits) {
    const int before = OpenDescriptors();
    for (const PathCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // On a thread, so that an open that waits (a FIFO opened the plain
        // way) fails the test instead of hanging it.
        std::future<bool> opened = std::async(std::launch::async, [&] {
            FileHandle file = OpenRegularFile(c.path.c_str());
            return static_cast<bool>(file);
        });
        if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the open waits";
            // A writer lets a waiting open of the FIFO go, so the thread ends.
            std::ofstream writer(c.path);
            opened.wait();
            continue;
        }
        EXPECT_EQ(opened.get(), c.regular);
    }
    EXPECT_FALSE(OpenRegularFile(nullptr));
    EXPECT_EQ(OpenDescriptors(), before) << "a refused path left a descriptor open";
}

TEST_F(RegularFile, OpenedStreamReadsTheFileAndIsNotInheritedByChildren) {
    FileHandle file = OpenRegularFile(dir.File("link.wav").c_str());
    ASSERT_TRUE(file);
    char bytes[13] = {};
    EXPECT_EQ(std::fread(bytes, 1, 12, file.Get()), 12u);
    EXPECT_STREQ(bytes, "RIFF....WAVE");
    EXPECT_EQ(std::fgetc(file.Get()), EOF);
    EXPECT_EQ(std::fseek(file.Get(), 4, SEEK_SET), 0);
    EXPECT_EQ(std::fgetc(file.Get()), '.');
    // A tool that starts a child while a sound plays does not hand the
    // child its files.
    const int flags = fcntl(fileno(file.Get()), F_GETFD);
    EXPECT_NE(flags & FD_CLOEXEC, 0);
}

}  // namespace
}  // namespace ostrel::platform
