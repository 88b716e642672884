// Refusals are remembered by what the file is, so that a library which loses
// memory on a file it refuses is not asked twice: the same unchanged file is
// refused again at no cost, a changed one is asked afresh.

#include "decoders/refused_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "decoders/ogg/ogg_decoder.h"
#include "decoders/sndfile/sndfile_library.h"
#include "decoders/sndfile/sndfile_reader.h"
#include "e2e/fault_helpers.h"
#include "platform/regular_file.h"
#include "support/scenario.h"
#include "support/wav_file.h"

// Under ASan the sanitizer's allocator keeps the count; LeakSanitizer is
// told to look away while the libraries lose what they lose.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace ostrel {
namespace {

namespace fs = std::filesystem;

std::size_t AllocatedBytes() {
    if (__sanitizer_get_current_allocated_bytes != nullptr)
        return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}

// Files are dated a minute back, as files on a disk are: one written in the
// last seconds is not remembered.
void DateBack(const std::string& path) {
    const struct timespec times[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void WriteDatedBack(const std::string& path, std::size_t size, std::uint8_t fill) {
    test::WriteFile(path, std::vector<std::uint8_t>(size, fill));
    DateBack(path);
}

bool Refused(RefusingLibrary library, const std::string& path) {
    const platform::FileHandle file = platform::OpenRegularFile(path.c_str());
    return file && WasRefused(library, file.Get());
}

void Remember(RefusingLibrary library, const std::string& path) {
    const platform::FileHandle file = platform::OpenRegularFile(path.c_str());
    ASSERT_TRUE(file);
    RememberRefusal(library, file.Get());
}

TEST(RefusedFiles, KnowsTheSameUnchangedFileOnly) {
    test::TempDir dir;
    const std::string path = dir.File("bad.ogg");
    WriteDatedBack(path, 100, 0);
    EXPECT_FALSE(Refused(RefusingLibrary::Vorbisfile, path));
    Remember(RefusingLibrary::Vorbisfile, path);
    EXPECT_TRUE(Refused(RefusingLibrary::Vorbisfile, path));
    EXPECT_FALSE(Refused(RefusingLibrary::SndFile, path)) << "another library was not asked";

    // Renamed, it is still the file that was refused.
    fs::rename(path, path + ".moved");
    EXPECT_TRUE(Refused(RefusingLibrary::Vorbisfile, path + ".moved"));
    fs::rename(path + ".moved", path);

    // Written to, it is asked afresh.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fputc('x', file);
    std::fclose(file);
    EXPECT_FALSE(Refused(RefusingLibrary::Vorbisfile, path));

    // Just written, it is not remembered: its next write might fall in
    // the same tick of the clock.
    const std::string fresh = dir.File("fresh.ogg");
    test::WriteFile(fresh, std::vector<std::uint8_t>(100, 0));
    Remember(RefusingLibrary::Vorbisfile, fresh);
    EXPECT_FALSE(Refused(RefusingLibrary::Vorbisfile, fresh));

    // Other bytes under the same identity (a write whose time was set back):
    // the first bytes tell them apart.
    DateBack(path);
    Remember(RefusingLibrary::Vorbisfile, path);
    ASSERT_TRUE(Refused(RefusingLibrary::Vorbisfile, path));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fputc('y', file);
    std::fclose(file);
    const struct timespec same[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), same, 0), 0);
    EXPECT_FALSE(Refused(RefusingLibrary::Vorbisfile, path));

    // Another file under the name, the same length and date: another inode.
    DateBack(path);
    Remember(RefusingLibrary::Vorbisfile, path);
    ASSERT_TRUE(Refused(RefusingLibrary::Vorbisfile, path));
    const std::string other = dir.File("other.ogg");
    WriteDatedBack(other, 100, 0);
    fs::rename(other, path);
    EXPECT_FALSE(Refused(RefusingLibrary::Vorbisfile, path));
}

TEST(RefusedFiles, KeepsTheLastRefusals) {
    test::TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i <= RefusalsKept; ++i) {
        paths.push_back(dir.File("bad" + std::to_string(i) + ".flac"));
        WriteDatedBack(paths.back(), 10, 0);
        Remember(RefusingLibrary::SndFile, paths.back());
    }
    EXPECT_FALSE(Refused(RefusingLibrary::SndFile, paths.front())) << "the oldest is forgotten";
    for (std::size_t i = 1; i < paths.size(); ++i)
        EXPECT_TRUE(Refused(RefusingLibrary::SndFile, paths[i])) << paths[i];
}

// What a host that retries a refused file every frame costs, a hundred
// frames long: nothing after the first refusal. Both inputs were made by
// the fuzzers: a chain whose third link repeats the second's serial number,
// and a stream libsndfile finds malformed.
TEST(RefusedFiles, ARetriedRefusalCostsTheLibraryNothingMore) {
    struct RetryCase {
        const char* name;
        const char* input;  // in tests/decoders/data/ogg/
        std::function<bool(const std::string&)> open;
    };
    const std::vector<RetryCase> cases = {
        {"a chained Ogg whose later link is damaged, through vorbisfile",
         "chained_damaged_link.ogg",
         [](const std::string& path) {
             OggDecoder decoder;
             return decoder.Open(path.c_str());
         }},
        {"an Ogg Vorbis stream libsndfile finds malformed", "refused_by_libsndfile.oga",
         [](const std::string& path) {
             SndFileReader reader;
             return reader.Open(path.c_str());
         }},
    };
    ASSERT_TRUE(LoadSndFileLibrary());
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.File(fs::path(c.input).filename().string());
        fs::copy_file(std::string(OSTREL_TEST_SOURCE_DIR) + "/tests/decoders/data/ogg/" + c.input,
                      path);
        DateBack(path);
        if (__lsan_disable != nullptr) __lsan_disable();
        EXPECT_FALSE(c.open(path));
        const std::size_t before = AllocatedBytes();
        for (int i = 0; i < 100; ++i) EXPECT_FALSE(c.open(path));
        const long growth = static_cast<long>(AllocatedBytes()) - static_cast<long>(before);
        if (__lsan_enable != nullptr) __lsan_enable();
        test::Figure("refused file retried", "%s: %ld bytes more after 100 retries", c.name,
                     growth);
        EXPECT_LE(growth, 0);
    }
    UnloadSndFileLibrary();
}

}  // namespace
}  // namespace ostrel
