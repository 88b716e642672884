// Files of float or double samples through the libsndfile decoder: they must
// come out as sound, equal to libsndfile's own float reading, not as the
// silence its plain 16-bit reader rounds them to.

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decoders/decoded_blocks.h"
#include "decoders/sndfile/sndfile_decoder.h"
#include "decoders/sndfile/sndfile_library.h"
#include "support/al_context.h"
#include "support/scenario.h"

namespace ostrel {
namespace {

// At this rate the 500 Hz test tone repeats every 96 frames, so its crest falls exactly on frame
// 24.
constexpr int Rate = 48000;
// The count is odd, so blocks of an even number of frames cannot hold it exactly and the run ends
// on a short block.
constexpr sf_count_t Frames = 30011;

// Takes doubles whatever the file's sample type, and libsndfile converts them as it writes.
// Returns false if the file cannot be created or fewer than Frames frames were taken.
bool WriteFixture(const std::string& path, int format, int channels, double amplitude) {
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    std::vector<double> samples(static_cast<std::size_t>(Frames * channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Dividing by the channel count gives every sample of a frame the same time. Odd samples
        // are one radian ahead, so in stereo the two channels differ and a swap would show.
        samples[i] = amplitude *
                     std::sin(2 * M_PI * 500.0 *
                                  static_cast<double>(i / static_cast<std::size_t>(channels)) /
                                  Rate +
                              static_cast<double>(i % 2));
    }
    const sf_count_t written = sf_writef_double(file, samples.data(), Frames);
    sf_close(file);
    return written == Frames;
}

std::vector<float> ReferenceFloats(const std::string& path) {
    // libsndfile wants the format field zero when it opens a headered file for reading, hence the
    // cleared struct.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

// Copies the bytes instead of casting the pointer, which keeps clear of alignment and aliasing
// rules. The division drops a tail shorter than one float: 10 bytes give 2 floats.
std::vector<float> AsFloats(const std::vector<std::uint8_t>& bytes) {
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

TEST(SndFileFloat, FloatAndDoubleFilesDecodeAsLibsndfileReadsThemAsFloats) {
    ASSERT_TRUE(test::RunScenario(test::WithOutput(test::Output::NullDevice), [] {
        test::AlContext al;
        ASSERT_TRUE(al.Ready());
        ASSERT_TRUE(LoadSndFileLibrary());
        ASSERT_NE(SndFile().readfFloat, nullptr);
        struct FloatCase {
            const char* name;
            int format, channels;
            ALenum expected;
        };
        const FloatCase cases[] = {
            {"float.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 2, AL_FORMAT_STEREO_FLOAT32},
            {"double.caf", SF_FORMAT_CAF | SF_FORMAT_DOUBLE, 2, AL_FORMAT_STEREO_FLOAT32},
            {"float.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1, AL_FORMAT_MONO_FLOAT32},
            {"double.au", SF_FORMAT_AU | SF_FORMAT_DOUBLE, 1, AL_FORMAT_MONO_FLOAT32},
        };
        test::TempDir dir;
        for (const FloatCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = dir.File(c.name);
            // Quiet on purpose: a 16-bit read without scaling gives all zeros.
            ASSERT_TRUE(WriteFixture(path, c.format, c.channels, 0.25));
            SndFileDecoder decoder;
            ASSERT_TRUE(decoder.Open(path.c_str()));
            EXPECT_EQ(decoder.GetFormat(), c.expected);
            EXPECT_EQ(decoder.GetFrequency(), Rate);
            EXPECT_FLOAT_EQ(decoder.GetDuration(), static_cast<float>(Frames) / Rate);
            const std::vector<PcmBlock> blocks = test::ReadAll(decoder);
            // A frame is 4 bytes in mono and 8 in stereo, because the decoder hands out floats
            // even for the double files.
            test::ExpectFullBlocks(test::BlockSizes(blocks), SndFileDecoder::BlockBytes,
                                   static_cast<std::size_t>(c.channels) * 4);
            const std::vector<float> decoded = AsFloats(test::Joined(blocks));
            const std::vector<float> reference = ReferenceFloats(path);
            ASSERT_EQ(decoded.size(), reference.size());
            // Exact equality is meant: both sides hold libsndfile's own conversion to float, so no
            // tolerance is needed.
            EXPECT_TRUE(decoded == reference)
                << "the samples differ from libsndfile's float reading";
            float peak = 0.0f;
            for (float v : decoded) peak = std::max(peak, std::fabs(v));
            // Equality alone would also hold if both readings were silent or equally scaled, so
            // the crest is checked against the amplitude that was written.
            EXPECT_NEAR(peak, 0.25f, 0.01f) << "the level changed on the way";
            // ReadAll has left the decoder at the end, so getting the first block again shows that
            // the rewind really moved it.
            decoder.Rewind();
            EXPECT_TRUE(decoder.Read() == blocks.front());
        }
        // Each decoder lives inside the loop body, so all of them are destroyed before the library
        // they read through is unloaded.
        UnloadSndFileLibrary();
    }));
}

}  // namespace
}  // namespace ostrel
