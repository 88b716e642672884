// Gapless MP3: with lame's tag, the decoder hands out exactly the source it
// was encoded from, sample-aligned, and a loop joins with neither a gap nor a
// click. Every fixture is encoded by lame at test time from a signal of a
// known length.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "decoders/mpeg/mp3_decoder.h"
#include "decoders/mpeg/mpeg_fixtures.h"
#include "decoders/mpeg/mpeg_info_tag.h"
#include "decoders/mpeg/mpeg_stream.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::Decoded;
using test::TempDir;

struct Encoding {
    const char* name;
    int rate;
    int channels;
    std::vector<std::string> options;
};

void PrintTo(const Encoding& e, std::ostream* out) { *out << e.name; }

std::string EncodingName(const testing::TestParamInfo<Encoding>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

std::size_t SamplesPerFrame(int rate) { return rate >= 32000 ? 1152 : 576; }

// No multiple of a frame, and long enough for lame's VBR to settle.
std::size_t SourceLength(int rate) { return 2 * static_cast<std::size_t>(rate) + 123; }

// A sweep from rate/200 to rate/8: no two stretches alike, so the
// correlation with the decoding has one clear peak. The second channel
// sweeps a quarter cycle ahead, so that swapped channels show.
std::vector<float> Sweep(std::size_t frames, int rate, int channels) {
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    const double f0 = rate / 200.0;
    const double f1 = rate / 8.0;
    const double length = static_cast<double>(frames) / rate;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double phase = 2.0 * M_PI * (f0 * t + (f1 - f0) * t * t / (2.0 * length));
        for (int c = 0; c < channels; ++c) {
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(0.5 * std::sin(phase + c * M_PI / 2.0));
        }
    }
    return out;
}

std::vector<double> SourceChannel(const std::vector<float>& source, int channels, int channel) {
    std::vector<double> out(source.size() / static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = source[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
    }
    return out;
}

// The lag, within +-`span`, at which `decoded` matches `source` best over a
// window in the middle: 0 when the decoding lines up with the source.
long BestLag(const std::vector<double>& source, const std::vector<double>& decoded, long span) {
    const long window = 4096;
    const long start = static_cast<long>(source.size()) / 2 - window / 2;
    long best = 0;
    double bestScore = -1e300;
    for (long lag = -span; lag <= span; ++lag) {
        double score = 0.0;
        for (long i = start; i < start + window; ++i) {
            const long j = i + lag;
            if (j >= 0 && j < static_cast<long>(decoded.size())) {
                score += source[static_cast<std::size_t>(i)] * decoded[static_cast<std::size_t>(j)];
            }
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

// Signal to error, in dB, of the decoding against the source, sample for sample.
double SignalToError(const std::vector<double>& source, const std::vector<double>& decoded) {
    double signal = 0.0;
    double error = 0.0;
    for (std::size_t i = 0; i < std::min(source.size(), decoded.size()); ++i) {
        signal += source[i] * source[i];
        error += (source[i] - decoded[i]) * (source[i] - decoded[i]);
    }
    return 10.0 * std::log10(signal / std::max(error, 1e-12));
}

class Gapless : public testing::TestWithParam<Encoding> {};

TEST_P(Gapless, HandsOutExactlyTheSourceInLine) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    const Encoding& e = GetParam();
    TempDir dir;
    const std::size_t length = SourceLength(e.rate);
    const std::vector<float> source = Sweep(length, e.rate, e.channels);
    const std::string mp3 = test::EncodeMp3(dir, "sweep", source, e.rate, e.channels, e.options);

    Mp3Decoder decoder;
    ASSERT_TRUE(decoder.Open(mp3.c_str()));
    std::size_t handedOut = 0;
    std::vector<PcmBlock> blocks;
    for (PcmBlock block = decoder.Read(); !block.empty(); block = decoder.Read()) {
        ASSERT_EQ(block.size() % 4, 0u) << "whole stereo frames";
        handedOut += block.size() / 4;
        // The elapsed time follows what was handed out, not the frames read.
        EXPECT_FLOAT_EQ(decoder.GetElapsed(),
                        static_cast<float>(static_cast<double>(handedOut) / e.rate));
        blocks.push_back(std::move(block));
        ASSERT_LT(blocks.size(), 10000u);
    }
    EXPECT_EQ(decoder.GetFrequency(), e.rate);
    ASSERT_EQ(handedOut, length) << "the decoding is as long as the source";
    const float duration = static_cast<float>(static_cast<double>(length) / e.rate);
    EXPECT_EQ(decoder.GetDuration(), duration);
    EXPECT_EQ(decoder.GetElapsed(), duration) << "the end of a pass is the end of the duration";

    // One frame a block; only the first and the last are cut short.
    const std::size_t frameBytes = 4 * SamplesPerFrame(e.rate);
    ASSERT_GE(blocks.size(), 3u);
    EXPECT_LT(blocks.front().size(), frameBytes);
    for (std::size_t i = 1; i + 1 < blocks.size(); ++i)
        ASSERT_EQ(blocks[i].size(), frameBytes) << "block " << i;
    EXPECT_LE(blocks.back().size(), frameBytes);

    const std::vector<std::int16_t> samples = test::Samples16(blocks);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(testing::Message() << "channel " << c);
        const std::vector<double> reference = SourceChannel(source, e.channels,
                                                            e.channels == 1 ? 0 : c);
        const std::vector<double> decoded = test::Channel(samples, c);
        // Wide enough to catch a missed encoder delay (576), decoder delay
        // (529), both, or a frame.
        EXPECT_EQ(BestLag(reference, decoded, 1300), 0);
        EXPECT_GT(SignalToError(reference, decoded), 18.0) << "the decoding is not the source";
    }
}

// Two passes back to back, as a looping source plays them: the second is the
// first again, and across the join the wave runs on.
TEST_P(Gapless, LoopsWithoutGapOrClick) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    const Encoding& e = GetParam();
    TempDir dir;
    // A period of exactly 100 samples, and whole periods: the ideal loop is
    // the sine itself.
    const double frequency = e.rate / 100.0;
    const std::size_t length = 2 * static_cast<std::size_t>(e.rate) + 300;
    const std::string mp3 = test::EncodeMp3(dir, "tone",
                                            test::Sine(frequency,
                                                       static_cast<double>(length) / e.rate, e.rate,
                                                       e.channels, 0.5),
                                            e.rate, e.channels, e.options);

    Mp3Decoder decoder;
    ASSERT_TRUE(decoder.Open(mp3.c_str()));
    const Decoded first = test::ReadDecoded(decoder);
    ASSERT_EQ(first.samples.size() / 2, length);
    EXPECT_FLOAT_EQ(decoder.GetElapsed(), decoder.GetDuration());
    decoder.Rewind();
    EXPECT_EQ(decoder.GetElapsed(), 0.0f);
    const Decoded second = test::ReadDecoded(decoder);
    ASSERT_EQ(second.samples.size() / 2, length);
    EXPECT_FLOAT_EQ(decoder.GetElapsed(), decoder.GetDuration());
    // The filter state carried over the rewind lands in the dropped delay.
    EXPECT_TRUE(second.samples == first.samples) << "the second pass differs";

    std::vector<std::int16_t> both = first.samples;
    both.insert(both.end(), second.samples.begin(), second.samples.end());
    const std::vector<double> wave = test::Channel(both, 0);
    auto largestStep = [&](std::size_t from, std::size_t to) {
        double largest = 0.0;
        for (std::size_t i = from + 1; i < to; ++i)
            largest = std::max(largest, std::fabs(wave[i] - wave[i - 1]));
        return largest;
    };
    auto longestQuiet = [&](std::size_t from, std::size_t to) {
        std::size_t longest = 0;
        std::size_t run = 0;
        for (std::size_t i = from; i < to; ++i) {
            run = std::fabs(wave[i]) < 0.02 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    };
    const std::size_t join = length;
    // The sine steps at most 2 pi * 0.5 / 100 = 0.031 a sample; the coding
    // adds a little, a little more where the source starts and ends (the
    // encoder saw silence beyond them). A click is a step of a good part of
    // the amplitude.
    const double sineStep = 2.0 * M_PI * 0.5 / 100.0;
    EXPECT_LT(largestStep(length / 4, length / 2), sineStep * 1.15);
    EXPECT_LT(largestStep(join - 300, join + 300), sineStep * 1.3) << "a click at the join";
    // A sine of amplitude 0.5 stays below 0.02 for two samples at most at
    // each zero crossing; the encoder's delay alone would be 576 of them.
    EXPECT_LE(longestQuiet(join - 2000, join + 2000), 2u) << "a gap at the join";
    EXPECT_LE(longestQuiet(length / 4, length / 2), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Lame, Gapless,
    testing::Values(Encoding{"MPEG-1 stereo CBR", 44100, 2, {"-b", "128"}},
                    Encoding{"MPEG-1 stereo VBR", 44100, 2, {"-V", "2"}},
                    Encoding{"MPEG-1 mono CBR", 44100, 1, {"-m", "m", "-b", "96"}},
                    Encoding{"MPEG-1 mono VBR", 48000, 1, {"-m", "m", "-V", "4"}},
                    Encoding{"MPEG-1 free format", 44100, 2, {"--freeformat", "-b", "320"}},
                    Encoding{"MPEG-1 with CRC", 32000, 2, {"-p", "-b", "192"}},
                    Encoding{"MPEG-2 stereo VBR", 22050, 2, {"-V", "4"}},
                    Encoding{"MPEG-2 mono CBR", 16000, 1, {"-m", "m", "-b", "64"}},
                    Encoding{"MPEG-2.5 mono VBR", 8000, 1, {"-m", "m", "-V", "5"}}),
    EncodingName);

// The trimming cuts the untrimmed decoding and changes nothing else: the
// same audio frames without lame's header frame (-t) decode to the stream
// with the lead still in front and the padding behind.
TEST(Mp3Gapless, TrimsTheUntrimmedDecodingAndNothingElse) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    TempDir dir;
    const int rate = 44100;
    const std::size_t length = SourceLength(rate);
    const std::vector<float> source = Sweep(length, rate, 2);
    const std::string tagged = test::EncodeMp3(dir, "tagged", source, rate, 2, {"-b", "160"});
    const std::string bare = test::EncodeMp3(dir, "bare", source, rate, 2, {"-t", "-b", "160"});
    const Bytes taggedBytes = test::ReadFile(tagged);
    const std::optional<MpegInfoTag> tag = ReadMpegInfoTag(taggedBytes.data(), taggedBytes.size());
    ASSERT_TRUE(tag && tag->hasEncoderGap);

    Mp3Decoder untrimmed;
    ASSERT_TRUE(untrimmed.Open(bare.c_str()));
    const Decoded all = test::ReadDecoded(untrimmed);
    // No tag: every frame whole, the length estimated from the bit rate.
    for (const PcmBlock& block : all.blocks) ASSERT_EQ(block.size(), 4608u);
    EXPECT_EQ(all.samples.size() / 2, static_cast<std::size_t>(tag->frames) * 1152);

    Mp3Decoder trimmed;
    ASSERT_TRUE(trimmed.Open(tagged.c_str()));
    const Decoded cut = test::ReadDecoded(trimmed);
    ASSERT_EQ(cut.samples.size() / 2, length);
    const std::size_t lead = tag->encoderDelay + MpegStream::DecoderDelay;
    const std::vector<std::int16_t> expected(all.samples.begin() + static_cast<long>(2 * lead),
                                             all.samples.begin() +
                                                 static_cast<long>(2 * (lead + length)));
    EXPECT_TRUE(cut.samples == expected);
}

// A rewind in the middle of a pass starts the trimming over.
TEST(Mp3Gapless, RewindMidwayTrimsAgain) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    TempDir dir;
    const int rate = 22050;
    const std::size_t length = SourceLength(rate);
    const std::string mp3 = test::EncodeMp3(dir, "sweep", Sweep(length, rate, 2), rate, 2,
                                            {"-V", "3"});
    Mp3Decoder decoder;
    ASSERT_TRUE(decoder.Open(mp3.c_str()));
    const Decoded whole = test::ReadDecoded(decoder);
    ASSERT_EQ(whole.samples.size() / 2, length);
    for (int reads : {1, 2, 40}) {
        SCOPED_TRACE(testing::Message() << reads << " reads before the rewind");
        decoder.Rewind();
        for (int i = 0; i < reads; ++i) ASSERT_FALSE(decoder.Read().empty());
        decoder.Rewind();
        const Decoded again = test::ReadDecoded(decoder);
        EXPECT_TRUE(again.samples == whole.samples);
        EXPECT_FLOAT_EQ(decoder.GetElapsed(), decoder.GetDuration());
    }
}

}  // namespace
}  // namespace ostrel
