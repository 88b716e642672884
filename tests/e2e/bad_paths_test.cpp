// Paths that name no sound file: a directory, a FIFO, endless devices, an
// empty file, a path of 5000 characters, names that are not UTF-8, each
// under every extension that picks a decoder and under none. Play answers
// false at once (a FIFO with no writer or an endless device must not hold
// it), the source stays idle, and it plays a good file afterwards.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "e2e/fault_helpers.h"
#include "e2e/playback_helpers.h"

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

enum class Kind {
    Directory,
    Fifo,
    DevZero,
    DevUrandom,
    Empty,
    FiveThousandCharacters,
    NotUtf8Missing,
    NotUtf8Garbage
};

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Directory: return "Directory";
    case Kind::Fifo: return "Fifo";
    case Kind::DevZero: return "DevZero";
    case Kind::DevUrandom: return "DevUrandom";
    case Kind::Empty: return "Empty";
    case Kind::FiveThousandCharacters: return "FiveThousandCharacters";
    case Kind::NotUtf8Missing: return "NotUtf8Missing";
    case Kind::NotUtf8Garbage: return "NotUtf8Garbage";
    }
    return "?";
}

// Every extension the library picks a decoder by, and none (libsndfile's
// turn).
const char* const Extensions[] = {"wav", "ogg", "mp3", "xm", "it", "mod", "s3m", "flac", ""};

struct BadPath {
    Kind kind;
    const char* extension;
};

std::string CaseName(const BadPath& c) {
    return std::string(KindName(c.kind)) + "_" +
           (c.extension[0] == '\0' ? "NoExtension" : c.extension);
}

void PrintTo(const BadPath& c, std::ostream* out) { *out << CaseName(c); }

std::string TestName(const ::testing::TestParamInfo<BadPath>& info) { return CaseName(info.param); }

// Makes the thing to play in `dir`; its path.
std::string Make(const BadPath& c, const TempDir& dir) {
    const std::string suffix = c.extension[0] == '\0' ? "" : std::string(".") + c.extension;
    const std::string notUtf8 = "\xff\xfe\x80" + suffix;
    switch (c.kind) {
    case Kind::Directory: {
        const std::string path = dir.File("folder" + suffix);
        fs::create_directory(path);
        return path;
    }
    case Kind::Fifo: {
        const std::string path = dir.File("fifo" + suffix);
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path;
    }
    case Kind::DevZero:
    case Kind::DevUrandom: {
        const std::string device = c.kind == Kind::DevZero ? "/dev/zero" : "/dev/urandom";
        if (suffix.empty()) return device;
        const std::string path = dir.File("device" + suffix);
        fs::create_symlink(device, path);
        return path;
    }
    case Kind::Empty: {
        const std::string path = dir.File("empty" + suffix);
        WriteFile(path, {});
        return path;
    }
    case Kind::FiveThousandCharacters: {
        std::string path = dir.Path() + "/";
        path += std::string(5000 - path.size() - suffix.size(), 'n') + suffix;
        return path;
    }
    case Kind::NotUtf8Missing: return dir.File(notUtf8);
    case Kind::NotUtf8Garbage: {
        const std::string path = dir.File(notUtf8);
        std::mt19937 generator(3);
        std::vector<std::uint8_t> bytes(5000);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
        WriteFile(path, bytes);
        return path;
    }
    }
    return {};
}

class BadPathTest : public ::testing::TestWithParam<BadPath> {};

TEST_P(BadPathTest, PlayAnswersFalseAtOnce) {
    const BadPath c = GetParam();
    TempDir dir;
    const std::string path = Make(c, dir);
    const std::string good = dir.File("good.wav");
    WriteWav(good, Sine(440.0, 0.2, RenderRate, 1), 1, RenderRate);
    const std::string name = CaseName(c);
    ScenarioOptions options = WithOutput(Output::NullDevice);
    // A Play that blocks (in an open, or reading an endless device) holds
    // the child until it is killed.
    options.timeout = std::chrono::seconds(20);
    ASSERT_TRUE(RunScenario(options, [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);
        double slowest = 0.0;
        for (const bool loop : {false, true}) {
            const auto before = std::chrono::steady_clock::now();
            EXPECT_FALSE(source->Play(path, loop)) << (loop ? "looping" : "once");
            slowest = std::max(slowest, SecondsSince(before));
            EXPECT_FALSE(source->IsPlaying());
            EXPECT_EQ(source->GetDuration(), 0.0f);
            EXPECT_FALSE(source->Stop());
        }
        Figure("bad paths", "%s: Play answered in %.4f s at most", name.c_str(), slowest);
        EXPECT_TRUE(source->Play(good, false)) << "the source no longer plays a good file";
        TerminateAudioDevice();
    }));
}

std::vector<BadPath> Cases() {
    std::vector<BadPath> cases;
    for (const Kind kind :
         {Kind::Directory, Kind::Fifo, Kind::DevZero, Kind::DevUrandom, Kind::Empty,
          Kind::FiveThousandCharacters, Kind::NotUtf8Missing, Kind::NotUtf8Garbage}) {
        for (const char* extension : Extensions) cases.push_back(BadPath{kind, extension});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Refused, BadPathTest, ::testing::ValuesIn(Cases()), TestName);

// A file name is bytes: a good file under a name that is not UTF-8 is
// still the host's file, and plays.
TEST(BadPaths, AGoodFileUnderANameThatIsNotUtf8Plays) {
    TempDir dir;
    const std::string path = dir.File("\xff\xfe\x80.wav");
    WriteWav(path, Sine(440.0, 0.2, RenderRate, 1), 1, RenderRate);
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(source->Play(path, false));
        EXPECT_NEAR(source->GetDuration(), 0.2f, 1e-4f);
        TerminateAudioDevice();
    }));
}

}  // namespace
}  // namespace ostrel::test
