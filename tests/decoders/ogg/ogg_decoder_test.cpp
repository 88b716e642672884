// The Ogg Vorbis decoder against oggdec, which runs the same vorbisfile, so
// the PCM must agree byte for byte; fixtures are encoded at test time.

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alext.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decoders/decoded_blocks.h"
#include "decoders/ogg/ogg_decoder.h"
#include "support/al_context.h"
#include "support/external_program.h"
#include "support/ogg_pages.h"
#include "support/scenario.h"
#include "support/signal_analysis.h"
#include "support/wav_file.h"

namespace ostrel {
namespace {

using test::FindProgram;
using test::RunProgram;
using test::TempDir;

constexpr const char* FreedesktopSounds = "/usr/share/sounds/freedesktop/stereo/";

// Encodes a tone into `path` (an .ogg) through a WAVE file.
void EncodeOgg(const TempDir& dir, const std::string& path, const std::vector<float>& samples,
               int channels, int rate) {
    const std::string wav = dir.File("source.wav");
    test::WriteWav(wav, samples, channels, rate);
    // Links of a chain need serial numbers of their own; oggenc draws one
    // from a seed two quick runs can share, so each file is given its own.
    static int serial = 1000;
    ASSERT_EQ(RunProgram({"oggenc", "-Q", "-q", "3", "-s", std::to_string(++serial), "-o", path,
                          wav}),
              0)
        << "oggenc failed";
}

// What oggdec makes of the file: raw signed 16-bit little-endian PCM.
std::vector<std::uint8_t> ReferenceDecode(const TempDir& dir, const std::string& path) {
    const std::string raw = dir.File("reference.raw");
    std::filesystem::remove(raw);
    EXPECT_EQ(RunProgram({"oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", raw, path}),
              0)
        << "oggdec failed on " << path;
    return test::ReadFile(raw);
}

struct Decoded {
    std::vector<std::uint8_t> pcm;
    std::vector<std::size_t> blockSizes;
};

Decoded ReadAll(OggDecoder& decoder) {
    const std::vector<PcmBlock> blocks = test::ReadAll(decoder);
    return {test::Joined(blocks), test::BlockSizes(blocks)};
}

using Bytes = std::vector<std::uint8_t>;

void ExpectFullBlocks(const Decoded& decoded, std::size_t frameBytes) {
    test::ExpectFullBlocks(decoded.blockSizes, OggDecoder::BlockBytes, frameBytes);
}

struct GeneratedCase {
    int channels;
    int rate;
    double seconds;
    int expectedFormat;
};

TEST(OggDecoder, GeneratedFilesDecodeAsOggdecDoes) {
    OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    OSTREL_REQUIRE_PROGRAM("oggdec", "vorbis-tools");
    const GeneratedCase cases[] = {
        {1, 22050, 1.5, AL_FORMAT_MONO16},
        {2, 44100, 1.2, AL_FORMAT_STEREO16},
        {1, 8000, 0.7, AL_FORMAT_MONO16},
        {2, 48000, 0.9, AL_FORMAT_STEREO16},
    };
    for (const GeneratedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate << " Hz");
        TempDir dir;
        const std::string ogg = dir.File("tone.ogg");
        EncodeOgg(dir, ogg, test::Sine(440.0, c.seconds, c.rate, c.channels, 0.5), c.channels,
                  c.rate);

        OggDecoder decoder;
        ASSERT_TRUE(decoder.Open(ogg.c_str()));
        EXPECT_EQ(decoder.GetFrequency(), 0) << "the rate is known only after a Read";
        EXPECT_EQ(decoder.GetKind(), 1);
        const Decoded decoded = ReadAll(decoder);
        EXPECT_EQ(decoder.GetFormat(), c.expectedFormat);
        EXPECT_EQ(decoder.GetFrequency(), c.rate);
        ExpectFullBlocks(decoded, static_cast<std::size_t>(c.channels) * 2);
        const std::vector<std::uint8_t> reference = ReferenceDecode(dir, ogg);
        ASSERT_FALSE(reference.empty());
        EXPECT_TRUE(decoded.pcm == reference)
            << "ours " << decoded.pcm.size() << " bytes, oggdec " << reference.size();
        EXPECT_NEAR(decoder.GetDuration(), c.seconds, 0.01);
    }
}

TEST(OggDecoder, RealFilesDecodeAsOggdecDoes) {
    OSTREL_REQUIRE_PROGRAM("oggdec", "vorbis-tools");
    // Mono and stereo, 8 to 96 kHz, made by other people's encoders.
    const char* names[] = {
        "phone-outgoing-calling.oga", "audio-channel-front-left.oga", "bell.oga",
        "service-logout.oga",         "camera-shutter.oga",           "complete.oga"};
    int checked = 0;
    for (const char* name : names) {
        const std::string source = std::string(FreedesktopSounds) + name;
        if (!std::filesystem::exists(source)) continue;
        SCOPED_TRACE(name);
        TempDir dir;
        // The decoder is chosen by extension; the sound theme ships ".oga".
        const std::string ogg = dir.File("real.ogg");
        std::filesystem::copy_file(source, ogg);

        OggDecoder decoder;
        ASSERT_TRUE(decoder.Open(ogg.c_str()));
        const Decoded decoded = ReadAll(decoder);
        ASSERT_FALSE(decoded.pcm.empty());
        const int format = decoder.GetFormat();
        ASSERT_TRUE(format == AL_FORMAT_MONO16 || format == AL_FORMAT_STEREO16) << format;
        ExpectFullBlocks(decoded, format == AL_FORMAT_MONO16 ? 2 : 4);
        const std::vector<std::uint8_t> reference = ReferenceDecode(dir, ogg);
        EXPECT_TRUE(decoded.pcm == reference)
            << "ours " << decoded.pcm.size() << " bytes, oggdec " << reference.size();
        const double seconds = static_cast<double>(decoded.pcm.size()) /
                               (decoder.GetFrequency() * (format == AL_FORMAT_MONO16 ? 2 : 4));
        EXPECT_NEAR(decoder.GetDuration(), seconds, 1e-3);
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
}

TEST(OggDecoder, ElapsedReachesDurationAndRewindStartsOver) {
    OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    TempDir dir;
    const std::string ogg = dir.File("tone.ogg");
    EncodeOgg(dir, ogg, test::Sine(330.0, 1.0, 44100, 2, 0.4), 2, 44100);
    OggDecoder decoder;
    ASSERT_TRUE(decoder.Open(ogg.c_str()));
    EXPECT_EQ(decoder.GetElapsed(), 0.0f);
    const PcmBlock first = decoder.Read();
    ASSERT_EQ(first.size(), OggDecoder::BlockBytes);
    EXPECT_NEAR(decoder.GetElapsed(), 20480.0 / 4 / 44100, 1e-4);
    const Decoded rest = ReadAll(decoder);
    EXPECT_FALSE(rest.pcm.empty());
    EXPECT_GT(decoder.GetDuration(), 0.9f);
    EXPECT_FLOAT_EQ(decoder.GetElapsed(), decoder.GetDuration());
    EXPECT_TRUE(decoder.Read().empty()) << "the end stays the end";

    decoder.Rewind();
    EXPECT_EQ(decoder.GetElapsed(), 0.0f);
    EXPECT_TRUE(decoder.Read() == first);
    const Decoded again = ReadAll(decoder);
    EXPECT_TRUE(again.pcm == rest.pcm);
}

TEST(OggDecoder, ShortStreamComesInOneBlock) {
    OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    TempDir dir;
    const std::string ogg = dir.File("blip.ogg");
    EncodeOgg(dir, ogg, test::Sine(1000.0, 0.05, 44100, 1, 0.5), 1, 44100);
    OggDecoder decoder;
    ASSERT_TRUE(decoder.Open(ogg.c_str()));
    const PcmBlock block = decoder.Read();
    EXPECT_EQ(block.size(), 2u * 2205u);
    EXPECT_TRUE(decoder.Read().empty());
}

TEST(OggDecoder, RefusesWhatIsNotVorbisAndClosesIt) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"text", std::vector<std::uint8_t>(4000, 'x')});
    cases.push_back({"wave", test::EncodeWav(test::Sine(440.0, 0.2, 44100, 1), 1, 44100, 16)});
    std::vector<std::uint8_t> oggPrefix = {'O', 'g', 'g', 'S', 0, 2};
    oggPrefix.resize(300, 0x5a);
    cases.push_back({"broken Ogg page", oggPrefix});
    if (!FindProgram("oggenc").empty()) {
        // The identification header alone: cut inside the setup header.
        const std::string ogg = dir.File("whole.ogg");
        EncodeOgg(dir, ogg, test::Sine(440.0, 0.5, 44100, 1), 1, 44100);
        std::vector<std::uint8_t> bytes = test::ReadFile(ogg);
        bytes.resize(100);
        cases.push_back({"cut in the headers", bytes});
    }
    if (!FindProgram("flac").empty()) {
        // An Ogg stream that is not Vorbis.
        const std::string wav = dir.File("flac-source.wav");
        const std::string oggFlac = dir.File("flac.oga");
        test::WriteWav(wav, test::Sine(440.0, 0.3, 44100, 1), 1, 44100);
        ASSERT_EQ(RunProgram({"flac", "-s", "--ogg", "-o", oggFlac, wav}), 0);
        cases.push_back({"Ogg FLAC", test::ReadFile(oggFlac)});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("not-vorbis.ogg");
        test::WriteFile(path, c.bytes);
        const int before = test::OpenDescriptors();
        OggDecoder decoder;
        EXPECT_FALSE(decoder.Open(path.c_str()));
        EXPECT_EQ(test::OpenDescriptors(), before) << "the refused file is still open";
    }
    OggDecoder missing;
    EXPECT_FALSE(missing.Open(dir.File("no-such-file.ogg").c_str()));
}

TEST(OggDecoder, SecondOpenIsRefusedAndTheFirstFileStays) {
    OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    TempDir dir;
    const std::string a = dir.File("a.ogg");
    const std::string b = dir.File("b.ogg");
    EncodeOgg(dir, a, test::Sine(440.0, 0.5, 22050, 1), 1, 22050);
    EncodeOgg(dir, b, test::Sine(440.0, 0.5, 44100, 2), 2, 44100);
    OggDecoder decoder;
    ASSERT_TRUE(decoder.Open(a.c_str()));
    EXPECT_FALSE(decoder.Open(b.c_str()));
    EXPECT_FALSE(decoder.Read().empty());
    EXPECT_EQ(decoder.GetFrequency(), 22050);
    EXPECT_EQ(decoder.GetFormat(), AL_FORMAT_MONO16);
}

// A lost page in the middle of the stream is a hole that vorbisfile reports
// once; the decoding goes on after it, as oggdec's does.
TEST(OggDecoder, DecodesOnAfterALostPage) {
    OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    OSTREL_REQUIRE_PROGRAM("oggdec", "vorbis-tools");
    TempDir dir;
    const std::string whole = dir.File("whole.ogg");
    EncodeOgg(dir, whole, test::Sine(440.0, 6.0, 44100, 2, 0.5), 2, 44100);
    std::vector<std::uint8_t> bytes = test::ReadFile(whole);
    std::vector<std::size_t> pages;
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (std::memcmp(bytes.data() + at, "OggS", 4) == 0) pages.push_back(at);
    }
    ASSERT_GE(pages.size(), 6u);
    bytes.erase(bytes.begin() + static_cast<long>(pages[3]),
                bytes.begin() + static_cast<long>(pages[4]));
    const std::string holed = dir.File("holed.ogg");
    test::WriteFile(holed, bytes);

    OggDecoder decoder;
    ASSERT_TRUE(decoder.Open(holed.c_str()));
    const Decoded decoded = ReadAll(decoder);
    const std::vector<std::uint8_t> reference = ReferenceDecode(dir, holed);
    EXPECT_TRUE(decoded.pcm == reference)
        << "ours " << decoded.pcm.size() << " bytes, oggdec " << reference.size();
    EXPECT_LT(decoded.pcm.size(), 6u * 44100 * 4) << "the fixture has no hole";
}

// Six channels come out in OpenAL's 5.1 order (front left, front right,
// centre, LFE, surrounds), not Vorbis's, under the driver's 5.1 format.
TEST(OggDecoder, SurroundStreamUsesOpenAlOrder) {
    OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    TempDir dir;
    const int rate = 44100;
    const double frequencies[6] = {400, 600, 800, 100, 1000, 1200};  // WAVE/OpenAL order
    std::vector<float> samples;
    const int frames = rate;
    for (int i = 0; i < frames; ++i) {
        for (double f : frequencies) {
            samples.push_back(static_cast<float>(0.3 * std::sin(2.0 * M_PI * f * i / rate)));
        }
    }
    const std::string ogg = dir.File("surround.ogg");
    EncodeOgg(dir, ogg, samples, 6, rate);

    ASSERT_TRUE(test::RunScenario(test::WithOutput(test::Output::NullDevice), [&] {
        test::AlContext al;
        ASSERT_TRUE(al.Ready());

        OggDecoder decoder;
        ASSERT_TRUE(decoder.Open(ogg.c_str()));
        const Decoded decoded = ReadAll(decoder);
        if (alIsExtensionPresent("AL_EXT_MCFORMATS")) {
            EXPECT_EQ(decoder.GetFormat(), AL_FORMAT_51CHN16);
        }
        ExpectFullBlocks(decoded, 12);
        ASSERT_EQ(decoded.blockSizes.front(), 20472u);

        test::Pcm pcm;
        pcm.channels = 6;
        pcm.rate = rate;
        for (const std::int16_t s : test::Samples16(decoded.pcm)) {
            pcm.samples.push_back(static_cast<float>(s) / 32768.0f);
        }
        const test::Window middle{0.2, 0.8};
        for (int c = 0; c < 6; ++c) {
            SCOPED_TRACE(testing::Message() << "channel " << c);
            EXPECT_GT(test::ToneLevel(pcm, c, frequencies[c], middle), 0.2);
            for (int other = 0; other < 6; ++other) {
                if (other == c) continue;
                EXPECT_LT(test::ToneLevel(pcm, c, frequencies[other], middle), 0.03)
                    << frequencies[other] << " Hz leaks in";
            }
        }
    }));
}

// A stream vorbisfile plays to the end but cannot seek back in (see
// UnseekableOgg). A rewind opens the stream afresh instead of seeking, so it
// plays again from its start, as the first time.
TEST(OggDecoder, RewindOpensTheStreamAfreshWhereASeekWouldFail) {
    OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    TempDir dir;
    const std::string whole = dir.File("whole.ogg");
    EncodeOgg(dir, whole, test::Sine(440.0, 4.0, 22050, 1, 0.5), 1, 22050);
    const Bytes encoded = test::ReadFile(whole);
    ASSERT_FALSE(test::UnseekableOgg(encoded).empty()) << "too little audio for the fixture";
    const std::string damaged = dir.File("damaged.ogg");
    test::WriteFile(damaged, test::UnseekableOgg(encoded));
    OggDecoder decoder;
    ASSERT_TRUE(decoder.Open(damaged.c_str()));
    EXPECT_NEAR(decoder.GetDuration(), 4.0f, 0.01f);
    const Decoded once = ReadAll(decoder);
    EXPECT_NEAR(static_cast<double>(once.pcm.size()), 4.0 * 22050 * 2, 2 * 2048.0);
    EXPECT_NEAR(decoder.GetElapsed(), 4.0f, 0.01f);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        decoder.Rewind();
        EXPECT_EQ(decoder.GetElapsed(), 0.0f);
        EXPECT_TRUE(ReadAll(decoder).pcm == once.pcm) << "the second pass differs";
    }
}

// The fuzzer's: a six-channel file whose pages repeat, one hidden inside
// another's body. In the fuzzer's process a seek back to the start (as
// rewinds once were) made libogg copy a negative length; whether it does
// depends on what the heap held, so here it only shows that each rewind
// plays the same again, which no seek is asked for any more.
TEST(OggDecoder, RewindOfAFileWithAPageInsideAPageDoesNotSeek) {
    const std::string path = std::string(OSTREL_TEST_SOURCE_DIR) +
                             "/tests/decoders/data/ogg/seek_finds_a_page_inside_a_page.ogg";
    ASSERT_TRUE(test::RunScenario(test::WithOutput(test::Output::NullDevice), [&] {
        test::AlContext al;  // six channels need the driver's multi-channel format
        ASSERT_TRUE(al.Ready());
        OggDecoder decoder;
        ASSERT_TRUE(decoder.Open(path.c_str()));
        // Back to the start from a few blocks in, then from the end.
        for (int block = 0; block < 3; ++block) decoder.Read();
        decoder.Rewind();
        const Decoded once = ReadAll(decoder);
        for (int pass = 0; pass < 2; ++pass) {
            decoder.Rewind();
            EXPECT_TRUE(ReadAll(decoder).pcm == once.pcm);
        }
    }));
}

// A rewind that cannot open the stream again (the file was written over)
// ends the data, and the position stays where it was: vorbisfile, holding
// no stream, is not asked.
TEST(OggDecoder, RewindOfAFileWrittenOverEndsTheData) {
    OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    TempDir dir;
    const std::string path = dir.File("tone.ogg");
    EncodeOgg(dir, path, test::Sine(440.0, 1.0, 22050, 1, 0.5), 1, 22050);
    OggDecoder decoder;
    ASSERT_TRUE(decoder.Open(path.c_str()));
    ReadAll(decoder);
    const float end = decoder.GetElapsed();
    EXPECT_NEAR(end, 1.0f, 0.01f);
    {
        // In place, as cp does: the decoder's open file is the one written.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << std::string(4096, 'x');
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        decoder.Rewind();
        EXPECT_TRUE(decoder.Read().empty());
        EXPECT_EQ(decoder.GetElapsed(), end);
        EXPECT_NEAR(decoder.GetDuration(), 1.0f, 0.01f);
    }
    EXPECT_FALSE(decoder.Open(path.c_str())) << "a decoder that was opened stays refused";

    // Written over with a sound of another layout: the blocks could not
    // carry it, so the data ends too, and the open's answers stay.
    const std::string stereo = dir.File("stereo.ogg");
    EncodeOgg(dir, stereo, test::Sine(440.0, 2.0, 44100, 2, 0.5), 2, 44100);
    const std::string mono = dir.File("mono.ogg");
    EncodeOgg(dir, mono, test::Sine(440.0, 1.0, 22050, 1, 0.5), 1, 22050);
    OggDecoder relaid;
    ASSERT_TRUE(relaid.Open(mono.c_str()));
    ReadAll(relaid);
    const Bytes replacement = test::ReadFile(stereo);
    {
        std::ofstream out(mono, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(replacement.data()),
                  static_cast<std::streamsize>(replacement.size()));
    }
    relaid.Rewind();
    EXPECT_TRUE(relaid.Read().empty());
    EXPECT_NEAR(relaid.GetDuration(), 1.0f, 0.01f);
}

// A chained file plays on through links of its first link's layout and ends
// where a link of another one starts: its samples would be played in the
// first link's format, at the first link's rate.
TEST(OggDecoder, ChainEndsWhereTheLayoutChanges) {
    OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    OSTREL_REQUIRE_PROGRAM("oggdec", "vorbis-tools");
    TempDir dir;
    const std::string mono = dir.File("mono.ogg");
    const std::string monoAgain = dir.File("mono-again.ogg");
    const std::string stereo = dir.File("stereo.ogg");
    EncodeOgg(dir, mono, test::Sine(440.0, 1.0, 22050, 1, 0.5), 1, 22050);
    EncodeOgg(dir, monoAgain, test::Sine(660.0, 0.5, 22050, 1, 0.5), 1, 22050);
    EncodeOgg(dir, stereo, test::Sine(880.0, 1.0, 44100, 2, 0.5), 2, 44100);
    const Bytes monoPcm = ReferenceDecode(dir, mono);
    const Bytes monoAgainPcm = ReferenceDecode(dir, monoAgain);
    const Bytes stereoPcm = ReferenceDecode(dir, stereo);

    const auto chain = [&](const std::vector<std::string>& parts) {
        Bytes out;
        for (const std::string& part : parts) {
            const Bytes bytes = test::ReadFile(part);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        const std::string path = dir.File("chain.ogg");
        test::WriteFile(path, out);
        return path;
    };

    {
        SCOPED_TRACE("mono, then mono at the same rate");
        OggDecoder decoder;
        ASSERT_TRUE(decoder.Open(chain({mono, monoAgain}).c_str()));
        Bytes expected = monoPcm;
        expected.insert(expected.end(), monoAgainPcm.begin(), monoAgainPcm.end());
        EXPECT_TRUE(ReadAll(decoder).pcm == expected);
        EXPECT_NEAR(decoder.GetDuration(), 1.5f, 0.01f);
    }
    for (const bool stereoFirst : {false, true}) {
        SCOPED_TRACE(stereoFirst ? "stereo at 44100 Hz, then mono at 22050 Hz"
                                 : "mono at 22050 Hz, then stereo at 44100 Hz, then mono again");
        OggDecoder decoder;
        ASSERT_TRUE(decoder.Open(
            (stereoFirst ? chain({stereo, mono}) : chain({mono, stereo, monoAgain})).c_str()));
        const Decoded decoded = ReadAll(decoder);
        EXPECT_EQ(decoder.GetFormat(), stereoFirst ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
        EXPECT_EQ(decoder.GetFrequency(), stereoFirst ? 44100 : 22050);
        EXPECT_TRUE(decoded.pcm == (stereoFirst ? stereoPcm : monoPcm))
            << "ours " << decoded.pcm.size() << " bytes";
        EXPECT_NEAR(decoder.GetDuration(), 1.0f, 0.01f) << "the length counts the links that play";
        EXPECT_NEAR(decoder.GetElapsed(), 1.0f, 0.01f);
        decoder.Rewind();
        EXPECT_EQ(decoder.GetElapsed(), 0.0f);
        EXPECT_EQ(ReadAll(decoder).pcm.size(), decoded.pcm.size())
            << "a rewind plays the first link again";
    }
}

TEST(OggDecoder, UnopenedDecoderAnswersEmpty) {
    OggDecoder decoder;
    EXPECT_TRUE(decoder.Read().empty());
    decoder.Rewind();
    EXPECT_EQ(decoder.GetDuration(), 0.0f);
    EXPECT_EQ(decoder.GetElapsed(), 0.0f);
    EXPECT_EQ(decoder.GetFrequency(), 0);
}

}  // namespace
}  // namespace ostrel
