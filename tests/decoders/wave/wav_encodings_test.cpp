// Every WAVE encoding people have, read by the WAV decoder and compared with
// libsndfile's own reading of the same file into the same sample type: its
// float reader where the decoder hands OpenAL floats, its 16-bit reader
// where it hands 16 bits. The fixtures are written by libsndfile at test time.

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decoders/decoded_blocks.h"
#include "decoders/sndfile/sndfile_library.h"
#include "decoders/wave/wav_decoder.h"
#include "support/al_context.h"
#include "support/scenario.h"

namespace ostrel {
namespace {

// Writes the same generated signal to disk in many WAVE encodings and requires the decoder to give
// back, byte for byte, what libsndfile reads from that file. Signal feeds WriteFixture, Reference
// reads the fixture into the sample type the decoder is expected to choose, and the tests compare
// that with the joined blocks. WithContext supplies the OpenAL context, on which the choice
// between floats and 16 bits depends. The library binding is process-wide state: the comparison
// test loads and unloads it, while the refusal test needs it unloaded.
constexpr int Rate = 44100;
// Not a whole number of blocks in any encoding, so the last block is short.
constexpr sf_count_t Frames = 57331;

// Runs body while the AlContext is alive, so the decoder can ask OpenAL which formats it has. If
// the context is not ready, the inner ASSERT leaves the lambda before body runs.
void WithContext(const std::function<void()>& body) {
    ASSERT_TRUE(test::RunScenario(test::WithOutput(test::Output::NullDevice), [&] {
        test::AlContext al;
        ASSERT_TRUE(al.Ready());
        body();
    }));
}

// A chord with a little noise, at -3 dBFS, so every bit of a wide sample matters.
std::vector<double> Signal(int channels) {
    // Samples are interleaved: frame i, channel c sits at i * channels + c. Each channel has its
    // own low tone, 220 Hz for the first and 330 Hz for the second, so swapped channels would not
    // compare equal.
    std::vector<double> out(static_cast<std::size_t>(Frames * channels));
    // A fixed seed makes each call with the same channel count give the same samples. The
    // generator relies on unsigned arithmetic wrapping around.
    unsigned noise = 12345;
    for (sf_count_t i = 0; i < Frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1103515245u + 12345u;
            const double t = static_cast<double>(i) / Rate;
            const double tone = 0.45 * std::sin(2 * M_PI * (220.0 + 110.0 * c) * t) +
                                0.2 * std::sin(2 * M_PI * 3001.0 * t);
            out[static_cast<std::size_t>(i * channels + c)] =
                tone + 1e-4 * ((noise >> 16) / 32768.0 - 1.0);
        }
    }
    return out;
}

// False means the file could not be opened or took fewer than Frames frames, as on a full disk.
// The doubles are converted by libsndfile to whatever format asks for.
bool WriteFixture(const std::string& path, int format, int channels) {
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const std::vector<double> samples = Signal(channels);
    const sf_count_t written = sf_writef_double(file, samples.data(), Frames);
    sf_close(file);
    return written == Frames;
}

// What libsndfile reads back, as the bytes of the given sample type.
std::vector<std::uint8_t> Reference(const std::string& path, bool asFloat, sf_count_t& frames) {
    // sf_open expects a zeroed format field when reading a file that has a header, and fills in
    // the rest. If it fails, frames keeps the caller's value and the result is empty.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    frames = info.frames;
    const std::size_t samples = static_cast<std::size_t>(info.frames * info.channels);
    // One buffer serves both readers, sized for 4-byte floats or 2-byte shorts: 57331 stereo
    // frames take 458648 bytes as floats and 229324 as shorts.
    std::vector<std::uint8_t> bytes(samples * (asFloat ? 4 : 2));
    if (asFloat) {
        sf_readf_float(file, reinterpret_cast<float*>(bytes.data()), info.frames);
    } else {
        sf_readf_short(file, reinterpret_cast<short*>(bytes.data()), info.frames);
    }
    sf_close(file);
    return bytes;
}

// One fixture to write, with the OpenAL format the decoder has to report for it. That format also
// decides which of libsndfile's readers supplies the reference.
struct EncodingCase {
    const char* name;
    int format;
    int channels;
    ALenum expected;
    bool throughSndFile = false;  ///< compressed: read through the libsndfile binding
};

std::string Describe(const EncodingCase& c) { return c.name; }

// Integers wider than 16 bits and both float widths are expected as 32-bit floats. Mu-law and
// A-law expand to no more than 14 significant bits, so 16-bit output loses nothing, and the
// compressed encodings come out as 16 bits too.
const EncodingCase Cases[] = {
    {"16-bit stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, AL_FORMAT_STEREO16},
    {"24-bit mono", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, AL_FORMAT_MONO_FLOAT32},
    {"24-bit stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, AL_FORMAT_STEREO_FLOAT32},
    {"32-bit integer stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, AL_FORMAT_STEREO_FLOAT32},
    {"32-bit float stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, AL_FORMAT_STEREO_FLOAT32},
    {"64-bit float mono", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, AL_FORMAT_MONO_FLOAT32},
    {"64-bit float stereo", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, AL_FORMAT_STEREO_FLOAT32},
    {"mu-law mono", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, AL_FORMAT_MONO16},
    {"A-law stereo", SF_FORMAT_WAV | SF_FORMAT_ALAW, 2, AL_FORMAT_STEREO16},
    {"extensible 24-bit quad", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 4, AL_FORMAT_QUAD32},
    {"extensible 24-bit 5.1", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 6, AL_FORMAT_51CHN32},
    {"extensible 32-bit integer 6.1", SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 7, AL_FORMAT_61CHN32},
    {"extensible float 7.1", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 8, AL_FORMAT_71CHN32},
    {"extensible double stereo", SF_FORMAT_WAVEX | SF_FORMAT_DOUBLE, 2, AL_FORMAT_STEREO_FLOAT32},
    {"extensible mu-law mono", SF_FORMAT_WAVEX | SF_FORMAT_ULAW, 1, AL_FORMAT_MONO16},
    {"extensible 16-bit stereo", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, AL_FORMAT_STEREO16},
    {"IMA ADPCM mono", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, AL_FORMAT_MONO16, true},
    {"IMA ADPCM stereo", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, AL_FORMAT_STEREO16, true},
    {"MS ADPCM stereo", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, AL_FORMAT_STEREO16, true},
    {"GSM 6.10 mono", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, AL_FORMAT_MONO16, true},
};

TEST(WavEncodings, DecodeAsLibsndfileReadsThemWithExactLengths) {
    WithContext([] {
        // Without float formats the decoder falls back to 16 bits, as the last test shows, and the
        // wide cases would fail for the wrong reason. The quad to 7.1 cases depend on the next
        // extension in the same way.
        ASSERT_EQ(alIsExtensionPresent("AL_EXT_FLOAT32"), AL_TRUE);
        ASSERT_EQ(alIsExtensionPresent("AL_EXT_MCFORMATS"), AL_TRUE);
        // Needed by the decoder only: the test's own sf_ calls work without this binding, as the
        // refusal test shows by writing fixtures while it is unloaded.
        ASSERT_TRUE(LoadSndFileLibrary()) << "the compressed cases need libsndfile";
        for (const EncodingCase& c : Cases) {
            SCOPED_TRACE(Describe(c));
            test::TempDir dir;
            const std::string path = dir.File("fixture.wav");
            ASSERT_TRUE(WriteFixture(path, c.format, c.channels));
            // The multichannel names ending in 32 count as float formats here. A new float format
            // in the table must be added to this list, or its reference would be read as shorts
            // and the frame size computed with 2 bytes a sample.
            const bool floats = c.expected == AL_FORMAT_MONO_FLOAT32 ||
                                c.expected == AL_FORMAT_STEREO_FLOAT32 ||
                                c.expected == AL_FORMAT_QUAD32 || c.expected == AL_FORMAT_51CHN32 ||
                                c.expected == AL_FORMAT_61CHN32 || c.expected == AL_FORMAT_71CHN32;
            sf_count_t frames = 0;
            const std::vector<std::uint8_t> reference = Reference(path, floats, frames);
            ASSERT_FALSE(reference.empty());

            WavDecoder decoder;
            ASSERT_TRUE(decoder.Open(path.c_str()));
            EXPECT_EQ(decoder.GetKind(), SoundKindWave);
            EXPECT_EQ(decoder.GetFrequency(), Rate);
            const std::vector<PcmBlock> blocks = test::ReadAll(decoder);
            EXPECT_EQ(decoder.GetFormat(), c.expected);
            // A 7.1 float frame is 8 * 4 = 32 bytes, a mono 16-bit frame 2. Each block must hold
            // whole frames, since a frame split between two blocks would shift the channels in the
            // second.
            const std::size_t frameBytes = static_cast<std::size_t>(c.channels) * (floats ? 4 : 2);
            for (const PcmBlock& block : blocks) {
                EXPECT_LE(block.size(), WavDecoder::BlockBytes);
                EXPECT_EQ(block.size() % frameBytes, 0u) << "a block of part frames";
            }
            const std::vector<std::uint8_t> decoded = test::Joined(blocks);
            // Lengths are compared first and fatally, so a lost or surplus tail is reported as
            // such. The comparison after it allows no tolerance: one differing bit in one float
            // fails.
            ASSERT_EQ(decoded.size(), reference.size());
            EXPECT_TRUE(decoded == reference) << "the samples differ from libsndfile's reading";
            // Taken from the frame count libsndfile reports rather than from Frames, because the
            // two may differ for compressed files. For 57331 frames it is about 1.30002 s. After
            // reading to the end, elapsed time must equal the duration.
            const float seconds = static_cast<float>(static_cast<double>(frames) / Rate);
            EXPECT_FLOAT_EQ(decoder.GetDuration(), seconds);
            EXPECT_FLOAT_EQ(decoder.GetElapsed(), seconds);
            // Block codecs store whole blocks, so their files may report more frames than were
            // written: 57331 samples fill 179 GSM blocks of 320 and leave 51 for one more. The
            // other encodings must keep the exact count.
            if (!c.throughSndFile) {
                EXPECT_EQ(frames, Frames);
            }

            // A rewind gives the same first block again (GSM 6.10 through
            // a plain libsndfile seek would give nothing at all).
            decoder.Rewind();
            EXPECT_EQ(decoder.GetElapsed(), 0.0f);
            const PcmBlock again = decoder.Read();
            // Calling front() on an empty vector is undefined, so this check has to stay before
            // the comparison.
            ASSERT_FALSE(blocks.empty());
            EXPECT_TRUE(again == blocks.front());
        }
        // The refusal test asserts that the library is not loaded, so it must be released here for
        // both to run in one process.
        UnloadSndFileLibrary();
    });
}

// Runs inside a context, so float formats are on offer and the first two refusals come down to the
// channel count. The third depends on the library being absent.
TEST(WavEncodings, RefusesWhatCannotComeOut) {
    WithContext([] {
        test::TempDir dir;
        struct RefusalCase {
            const char* name;
            int format, channels;
        };
        const RefusalCase cases[] = {
            {"24-bit with 3 channels has no OpenAL format", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 3},
            {"float with 5 channels has no OpenAL format", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 5},
            {"IMA ADPCM while libsndfile is not loaded", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1},
        };
        ASSERT_FALSE(IsSndFileLoaded());
        for (const RefusalCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = dir.File("refused.wav");
            // The fixtures are valid files written by libsndfile, so a refusal cannot be blamed on
            // a damaged header. After a failed Open the decoder must still answer calls, with zero
            // duration and an empty block.
            ASSERT_TRUE(WriteFixture(path, c.format, c.channels));
            WavDecoder decoder;
            EXPECT_FALSE(decoder.Open(path.c_str()));
            EXPECT_EQ(decoder.GetDuration(), 0.0f);
            EXPECT_TRUE(decoder.Read().empty());
        }
    });
}

// Without a context OpenAL offers no float formats: wide samples fall back to
// 16 bits, the top bits of each sample, as libsndfile's 16-bit reader gives them.
TEST(WavEncodings, WithoutFloatBuffersWideSamplesKeepTheirTop16Bits) {
    // No WithContext here, on purpose: its absence is the condition under test, and Open must
    // still succeed.
    test::TempDir dir;
    for (int format : {SF_FORMAT_PCM_24, SF_FORMAT_PCM_32}) {
        SCOPED_TRACE(format);
        const std::string path = dir.File("wide.wav");
        ASSERT_TRUE(WriteFixture(path, SF_FORMAT_WAV | format, 2));
        sf_count_t frames = 0;
        // Asks for the 16-bit reader although the file is wider. Low bits are dropped, not
        // rounded: the 24-bit sample 0x1280FF becomes 0x1280.
        const std::vector<std::uint8_t> reference = Reference(path, false, frames);
        WavDecoder decoder;
        ASSERT_TRUE(decoder.Open(path.c_str()));
        const std::vector<std::uint8_t> decoded = test::Joined(test::ReadAll(decoder));
        EXPECT_EQ(decoder.GetFormat(), AL_FORMAT_STEREO16);
        EXPECT_TRUE(decoded == reference);
    }
}

}  // namespace
}  // namespace ostrel
