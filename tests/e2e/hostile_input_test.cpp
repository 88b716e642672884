// Files a player or modder could hand the host that once got a wrong answer
// from Play: what is no regular file (a FIFO held Play forever, /dev/zero
// spun it), a WAVE rate OpenAL cannot take (Play true, then silence), and a
// damaged Ogg whose rewind fails (the loop went on from the wrong place).
// Found by the fuzzers in fuzz/; each case here is one of their findings.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "e2e/playback_helpers.h"
#include "support/external_program.h"
#include "support/ogg_pages.h"

namespace ostrel::test {
namespace {

// Every extension the library has a decoder for, and one only libsndfile
// would take.
const char* const Extensions[] = {"wav", "ogg", "mp3", "xm", "it", "s3m", "mod", "flac"};

TEST(HostileInput, PlayRefusesWhatIsNoRegularFileAtOnce) {
    TempDir dir;
    std::vector<std::string> paths;
    for (const std::string extension : Extensions) {
        const std::string folder = dir.File("folder." + extension);
        const std::string fifo = dir.File("pipe." + extension);
        std::filesystem::create_directory(folder);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        paths.insert(paths.end(), {folder, fifo});
        for (const char* device : {"/dev/zero", "/dev/urandom", "/dev/null"}) {
            const std::string link =
                dir.File(std::filesystem::path(device).filename().string() + "." + extension);
            std::filesystem::create_symlink(device, link);
            paths.push_back(link);
        }
    }
    paths.push_back("/dev/zero");

    OnNullDevice([&](AudioDevice& device) {
        SoundSource* source = device.CreateSource();
        ASSERT_NE(source, nullptr);
        for (const std::string& path : paths) {
            SCOPED_TRACE(path);
            for (const bool loop : {false, true}) {
                std::future<bool> played = std::async(std::launch::async,
                                                      [&] { return source->Play(path, loop); });
                if (played.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                    ADD_FAILURE() << "Play waits";
                    // A writer lets an open waiting on the FIFO go; a device
                    // read without end cannot be helped, and the scenario's
                    // deadline ends the child.
                    std::ofstream writer(path);
                    played.wait();
                    continue;
                }
                EXPECT_FALSE(played.get());
                EXPECT_FALSE(source->IsPlaying());
                EXPECT_EQ(source->GetDuration(), 0.0f);
            }
        }
    });
}

TEST(HostileInput, WaveRatesOpenAlCannotTakeAreRefused) {
    TempDir dir;
    const auto wave = [&](std::uint32_t rate) {
        std::vector<std::uint8_t> bytes = EncodeWav(Sine(440.0, 0.2, RenderRate, 1), 1, RenderRate,
                                                    16);
        for (int b = 0; b < 4; ++b)
            bytes[24 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(rate >> (8 * b));
        const std::string path = dir.File("rate-" + std::to_string(rate) + ".wav");
        WriteFile(path, bytes);
        return path;
    };
    const std::string highest = wave(768000);
    const std::vector<std::string> refused = {wave(768001), wave(0x7FFFFFFFu), wave(0x80000000u),
                                              wave(0xFFFFFFFFu)};

    OnNullDevice([&](AudioDevice& device) {
        SoundSource* source = device.CreateSource();
        for (const std::string& path : refused) {
            SCOPED_TRACE(path);
            EXPECT_FALSE(source->Play(path, false))
                << "Play would answer true and then play silence";
            EXPECT_FALSE(source->IsPlaying());
        }
        // 8820 frames at 768 kHz: 11.5 ms, played and ended like any sound.
        ASSERT_TRUE(source->Play(highest, false));
        EXPECT_NEAR(source->GetDuration(), 8820.0f / 768000.0f, 1e-4f);
        EXPECT_TRUE(WaitFor([&] { return !source->IsPlaying(); }, std::chrono::seconds(3)));
    });
}

TEST(HostileInput, LoopingOggVorbisfileCannotSeekInPlaysPassAfterPass) {
    OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    TempDir dir;
    const std::string source = dir.File("source.wav");
    WriteWav(source, Sine(440.0, 4.0, 22050, 1, 0.5), 1, 22050);
    const std::string encoded = dir.File("encoded.ogg");
    ASSERT_EQ(RunProgram({"oggenc", "-Q", "-o", encoded, source}), 0);
    const std::vector<std::uint8_t> damaged = UnseekableOgg(ReadFile(encoded));
    ASSERT_FALSE(damaged.empty()) << "too little audio for the fixture";
    const std::string path = dir.File("damaged.ogg");
    WriteFile(path, damaged);

    OnNullDevice([&](AudioDevice& device) {
        SoundSource* sound = device.CreateSource();
        ASSERT_TRUE(sound->Play(path, true));
        EXPECT_NEAR(sound->GetDuration(), 4.0f, 0.01f);
        // vorbisfile could not seek back to the start; the decoder opens
        // the stream afresh instead, so the loop goes on, inside the file.
        bool sane = true;
        bool wrapped = false;
        float last = 0.0f;
        EXPECT_FALSE(WaitFor(
            [&] {
                const float elapsed = sound->GetElapsed();
                if (!(elapsed >= 0.0f && elapsed <= 4.1f)) sane = false;
                if (elapsed + 1.0f < last) wrapped = true;
                last = elapsed;
                return !sound->IsPlaying();
            },
            std::chrono::seconds(6)))
            << "the looping source stopped";
        EXPECT_TRUE(wrapped) << "no second pass";
        EXPECT_TRUE(sane) << "the position left the file";
    });
}

}  // namespace
}  // namespace ostrel::test
