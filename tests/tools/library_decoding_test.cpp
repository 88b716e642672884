// What ostrel-play plays positioned is the library's own decoding of the
// file: its mono downmix holds, sample for sample, the mean of the channels
// the library's decoder gives, for each built-in family.

#include "common/library_decoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "decoders/decoder_choice.h"
#include "decoders/mpeg/mpeg_fixtures.h"
#include "openal/sample_format.h"
#include "support/external_program.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel::tools {
namespace {

using test::TempDir;

// Encodes a half-second stereo signal as WAV, Ogg or MP3, has WriteMonoDownmix turn it into a mono
// file, and compares the stored samples with a mean computed here from the output of
// ChooseDecoder's decoder. Both sides decode the same encoded file, so codec loss cancels out and
// the comparison can be exact. A separate test gives a WAV file an .ogg name to show that the
// second argument, not the path being read, picks the decoder.
constexpr int Rate = 44100;

// 440 Hz on the left, 660 Hz on the right: a downmix that dropped or
// swapped a channel would not match.
std::vector<float> TwoTones(double seconds) {
    const std::vector<float> left = test::Sine(440.0, seconds, Rate, 1, 0.3);
    const std::vector<float> right = test::Sine(660.0, seconds, Rate, 1, 0.3);
    std::vector<float> stereo;
    // Interleaves one frame at a time. The right tone is indexed by the left one's length, so both
    // must keep the same duration and rate.
    for (std::size_t i = 0; i < left.size(); ++i) stereo.insert(stereo.end(), {left[i], right[i]});
    return stereo;
}

// The mono samples the library's decoder gives, quantised as the downmix
// file stores them.
std::vector<std::int16_t> LibraryMono(const std::string& path) {
    std::unique_ptr<StreamDecoder> decoder = ChooseDecoder(path);
    EXPECT_NE(decoder, nullptr);
    // EXPECT_NE records a failure but does not return, so null is tested again before the call.
    // The empty result then fails the caller's size assertion.
    if (decoder == nullptr || !decoder->Open(path.c_str())) return {};
    std::vector<std::int16_t> mono;
    for (PcmBlock block = decoder->Read(); !block.empty(); block = decoder->Read()) {
        EXPECT_EQ(LayoutOfSampleFormat(decoder->GetFormat()).channels, 2);
        // One frame is four bytes, two little-endian 16-bit samples. The bound drops an incomplete
        // frame at the end of a block: with 6 bytes only i = 0 runs.
        for (std::size_t i = 0; i + 3 < block.size(); i += 4) {
            // The bytes are joined as an int, and the cast brings back the sign: 0x00, 0x80 gives
            // 32768, which becomes -32768.
            const auto left = static_cast<std::int16_t>(block[i] | block[i + 1] << 8);
            const auto right = static_cast<std::int16_t>(block[i + 2] | block[i + 3] << 8);
            // Scaling down uses 32768 and scaling up 32767, and the caller compares exactly, so
            // this arithmetic must stay in step with the downmix's. Left 16384 and right 0 give a
            // mean of 0.25, then 8191.75, stored as 8192; two samples of -32768 give -32767.
            const float mean = (left / 32768.0f + right / 32768.0f) / 2.0f;
            mono.push_back(static_cast<std::int16_t>(std::lround(std::clamp(mean, -1.0f, 1.0f) *
                                                                 32767.0f)));
        }
    }
    return mono;
}

std::vector<std::int16_t> DownmixSamples(const std::string& wav) {
    const std::vector<std::uint8_t> bytes = test::ReadFile(wav);
    std::vector<std::int16_t> samples;
    // Skips the 44 bytes of a plain PCM header, which relies on the sample data following with no
    // other chunk in between.
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    return samples;
}

enum class Family { Wave, Ogg, Mp3 };

class LibraryDownmix : public ::testing::TestWithParam<Family> {
protected:
    std::string Encode(Family family) {
        const std::string wav = dir_.File("song.wav");
        test::WriteWav(wav, TwoTones(0.5), 2, Rate);
        if (family == Family::Wave) return wav;
        if (family == Family::Mp3)
            return test::EncodeMp3(dir_, "song", TwoTones(0.5), Rate, 2, {"-b", "192"});
        const std::string ogg = dir_.File("song.ogg");
        // A method that returns a value cannot use ASSERT, so a failed oggenc is only recorded
        // here and the test goes on with the path.
        EXPECT_EQ(test::RunProgram({"oggenc", "-Q", "-o", ogg, wav}), 0);
        return ogg;
    }

    TempDir dir_;
};

TEST_P(LibraryDownmix, IsTheMeanOfTheChannelsTheLibrarysDecoderGives) {
    if (GetParam() == Family::Ogg) {
        OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    }
    if (GetParam() == Family::Mp3) {
        OSTREL_REQUIRE_PROGRAM("lame", "lame");
    }
    const std::string file = Encode(GetParam());
    const std::string mono = dir_.File("mono.wav");
    std::string error;
    ASSERT_TRUE(WriteMonoDownmix(
        file, file, mono, [] { return false; }, error))
        << error;
    EXPECT_EQ(DecodedChannels(file, file), 2);
    const std::vector<std::int16_t> expected = LibraryMono(file);
    const std::vector<std::int16_t> written = DownmixSamples(mono);
    // Keeps two empty vectors from passing as equal. 44100 / 4 is 11025 samples, half of the 22050
    // that went in, which leaves room for a codec that changes the length.
    ASSERT_GT(expected.size(), static_cast<std::size_t>(Rate / 4));
    EXPECT_EQ(written, expected);
    const test::Pcm pcm = test::ReadWav(mono);
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.rate, Rate);
}

INSTANTIATE_TEST_SUITE_P(Families, LibraryDownmix,
                         ::testing::Values(Family::Wave, Family::Ogg, Family::Mp3),
                         [](const auto& named) {
                             switch (named.param) {
                             case Family::Wave: return std::string("Wave");
                             case Family::Ogg: return std::string("OggVorbis");
                             case Family::Mp3: return std::string("Mp3");
                             }
                             return std::string();
                         });

// The decoder chosen is the one --as names, not the file's own name's.
TEST(LibraryDownmixChoice, ReadsWithTheDecoderTheChosenNameSelects) {
    TempDir dir;
    const std::string misnamed = dir.File("song.ogg");
    test::WriteWav(misnamed, TwoTones(0.2), 2, Rate);
    std::string error;
    EXPECT_FALSE(WriteMonoDownmix(
        misnamed, misnamed, dir.File("a.wav"), [] { return false; }, error));
    EXPECT_EQ(error, "the Ogg Vorbis decoder cannot read it: no Vorbis stream in it");
    // The same bytes now succeed, because only the name that selects the decoder has changed.
    EXPECT_TRUE(WriteMonoDownmix(
        misnamed, "sound.wav", dir.File("b.wav"), [] { return false; }, error))
        << error;
    EXPECT_EQ(DecodedChannels(misnamed, "sound.wav"), 2);
    // A file its chosen decoder cannot read counts as 0 channels.
    EXPECT_EQ(DecodedChannels(misnamed, misnamed), 0);
}

}  // namespace
}  // namespace ostrel::tools
