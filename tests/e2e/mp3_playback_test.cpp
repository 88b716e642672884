// MP3 through the library as a host sees it: a file that is no MP3 is
// refused by Play.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <string>
#include <vector>

#include "e2e/playback_helpers.h"

namespace ostrel::test {
namespace {

TEST(Mp3Playback, PlayRefusesFilesThatAreNoMp3) {
    TempDir dir;
    const std::string text = dir.File("notes.mp3");
    {
        const std::string words = "Not a sound file, whatever its name says.\n";
        std::vector<std::uint8_t> bytes;
        while (bytes.size() < 10000) bytes.insert(bytes.end(), words.begin(), words.end());
        WriteFile(text, bytes);
    }
    const std::string png = dir.File("cover.mp3");
    WriteFile(png, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    const std::string wave = dir.File("wave.mp3");
    WriteWav(wave, Sine(440.0, 0.2, RenderRate, 2), 2, RenderRate);
    const std::string empty = dir.File("empty.mp3");
    WriteFile(empty, {});

    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);
        for (const std::string& path : {text, png, wave, empty}) {
            SCOPED_TRACE(path);
            EXPECT_FALSE(source->Play(path, false));
            EXPECT_FALSE(source->Play(path, true));
            EXPECT_FALSE(source->IsPlaying());
            EXPECT_EQ(source->GetDuration(), 0.0f);
        }
        TerminateAudioDevice();
    }));
}

}  // namespace
}  // namespace ostrel::test
