// Reading the Xing/"Info"/VBRI header frame and its LAME extension: real
// lame output for every layout of the side information, and hand-made frames
// for the fields lame always writes the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "decoders/mpeg/mpeg_fixtures.h"
#include "decoders/mpeg/mpeg_info_tag.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::TempDir;

// A CBR frame too small for the tag (at 16 kHz, 32 kbit/s a frame is 144
// bytes) gets none from lame, so the low rates here run at 32 kbit/s or more.
struct LameCase {
    const char* name;
    int rate;
    int channels;
    std::vector<std::string> options;
    std::uint32_t samplesPerFrame;
};

std::string CaseName(const testing::TestParamInfo<LameCase>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// Failure messages name the case rather than dump its bytes.
void PrintTo(const LameCase& c, std::ostream* out) { *out << c.name; }

class LameTag : public testing::TestWithParam<LameCase> {};

// The tag accounts for every decoded sample: the frames after it hold the
// encoder's delay, the source and the padding, nothing else.
TEST_P(LameTag, AccountsForTheSourceLength) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    const LameCase& c = GetParam();
    TempDir dir;
    const std::size_t sourceFrames = 30011;  // no multiple of any frame length
    const double seconds = static_cast<double>(sourceFrames) / c.rate;
    const Bytes file =
        test::ReadFile(test::EncodeMp3(dir, "tone", 441.0, seconds, c.rate, c.channels, c.options));
    ASSERT_GT(file.size(), 4u);
    const std::optional<MpegInfoTag> tag = ReadMpegInfoTag(file.data(), file.size());
    ASSERT_TRUE(tag.has_value());
    EXPECT_TRUE(tag->hasEncoderGap);
    EXPECT_EQ(tag->encoderDelay, 576u) << "lame's delay at every rate";
    EXPECT_LT(tag->encoderPadding, 2 * c.samplesPerFrame);
    EXPECT_EQ(static_cast<std::uint64_t>(tag->frames) * c.samplesPerFrame,
              tag->encoderDelay + sourceFrames + tag->encoderPadding);
}

INSTANTIATE_TEST_SUITE_P(
    Mp3, LameTag,
    testing::Values(LameCase{"MPEG-1 stereo CBR", 44100, 2, {"-b", "128"}, 1152},
                    LameCase{"MPEG-1 mono VBR", 48000, 1, {"-V", "2", "-m", "m"}, 1152},
                    LameCase{"MPEG-1 stereo with CRC", 44100, 2, {"-p", "-b", "192"}, 1152},
                    LameCase{"MPEG-1 free format", 44100, 2, {"--freeformat", "-b", "320"}, 1152},
                    LameCase{"MPEG-2 stereo VBR", 22050, 2, {"-V", "4"}, 576},
                    LameCase{"MPEG-2 mono CBR", 16000, 1, {"-m", "m", "-b", "64"}, 576},
                    LameCase{"MPEG-2.5 mono CBR", 8000, 1, {"-m", "m", "-b", "32"}, 576},
                    LameCase{"MPEG-2.5 mono VBR", 8000, 1, {"-m", "m", "-V", "5"}, 576}),
    CaseName);

// A Layer III frame at 128 kbit/s, 44.1 kHz, stereo: 32 bytes of side
// information, so a Xing header at 36.
Bytes HeaderFrame(const char* id, std::uint32_t flags) {
    Bytes frame(417, 0);
    const std::uint8_t header[] = {0xff, 0xfb, 0x90, 0x00};
    std::memcpy(frame.data(), header, 4);
    std::memcpy(frame.data() + 36, id, 4);
    for (int i = 0; i < 4; ++i)
        frame[40 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(flags >> (24 - 8 * i));
    // Fields in order: frames (here 1234), bytes, table of contents, quality.
    if ((flags & 1u) != 0) {
        frame[44 + 2] = 0x04;
        frame[44 + 3] = 0xd2;
    }
    return frame;
}

void PutLame(Bytes& frame, std::size_t at, const char* encoder, std::uint8_t revisionAndMethod,
             std::uint32_t delay, std::uint32_t padding) {
    std::memcpy(frame.data() + at, encoder, std::min<std::size_t>(9, std::strlen(encoder)));
    frame[at + 9] = revisionAndMethod;
    frame[at + 21] = static_cast<std::uint8_t>(delay >> 4);
    frame[at + 22] = static_cast<std::uint8_t>((delay & 0xf) << 4 | padding >> 8);
    frame[at + 23] = static_cast<std::uint8_t>(padding & 0xff);
}

TEST(MpegInfoTag, FindsTheLameExtensionBehindWhicheverFieldsThereAre) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::size_t lameAt;
    };
    const Case cases[] = {
        {"all four fields", 0xf, 44 + 4 + 4 + 100 + 4},
        {"frames only", 0x1, 44 + 4},
        {"no fields", 0x0, 44},
        {"frames and quality, no table", 0x9, 44 + 4 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes frame = HeaderFrame("Xing", c.flags);
        PutLame(frame, c.lameAt, "LAME3.100", 0x01, 0xabc, 0x123);
        const std::optional<MpegInfoTag> tag = ReadMpegInfoTag(frame.data(), frame.size());
        ASSERT_TRUE(tag.has_value());
        EXPECT_EQ(tag->frames, (c.flags & 1u) != 0 ? 1234u : 0u);
        EXPECT_TRUE(tag->hasEncoderGap);
        EXPECT_EQ(tag->encoderDelay, 0xabcu);
        EXPECT_EQ(tag->encoderPadding, 0x123u);
    }
}

TEST(MpegInfoTag, TakesTheGapOnlyFromEncodersThatWriteIt) {
    struct Case {
        const char* name;
        const char* encoder;
        std::uint8_t revisionAndMethod;
        bool hasGap;
    };
    const Case cases[] = {
        {"LAME", "LAME3.99r", 0x04, true},
        {"LAME 3.99 alpha", "L3.99r", 0x00, true},
        {"libavcodec", "Lavc58.91", 0x00, true},
        {"libavformat", "Lavf60.16", 0x00, true},
        {"tag revision 1", "LAME3.100", 0x13, true},
        {"LAME before 3.90: a version string", "LAME3.88 (beta)", '(', false},
        {"another encoder", "GOGO3.13", 0x00, false},
        {"zeros", "", 0x00, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes frame = HeaderFrame("Info", 0xf);
        PutLame(frame, 156, c.encoder, c.revisionAndMethod, 576, 1000);
        if (std::strlen(c.encoder) > 9)
            std::memcpy(frame.data() + 156, c.encoder, std::strlen(c.encoder));
        const std::optional<MpegInfoTag> tag = ReadMpegInfoTag(frame.data(), frame.size());
        ASSERT_TRUE(tag.has_value()) << "the Info header is there either way";
        EXPECT_EQ(tag->hasEncoderGap, c.hasGap);
        EXPECT_EQ(tag->frames, 1234u);
    }
}

TEST(MpegInfoTag, ReadsNoFurtherThanTheFrame) {
    Bytes frame = HeaderFrame("Xing", 0xf);
    PutLame(frame, 156, "LAME3.100", 0x01, 576, 1000);
    EXPECT_TRUE(ReadMpegInfoTag(frame.data(), 156 + 24)->hasEncoderGap);
    EXPECT_FALSE(ReadMpegInfoTag(frame.data(), 156 + 23)->hasEncoderGap) << "the extension is cut";
    EXPECT_EQ(ReadMpegInfoTag(frame.data(), 48)->frames, 1234u);
    EXPECT_EQ(ReadMpegInfoTag(frame.data(), 47)->frames, 0u) << "the frame count is cut";
    EXPECT_TRUE(ReadMpegInfoTag(frame.data(), 44).has_value());
    EXPECT_FALSE(ReadMpegInfoTag(frame.data(), 43).has_value()) << "the flags are cut";
    EXPECT_FALSE(ReadMpegInfoTag(frame.data(), 3).has_value());
    EXPECT_FALSE(ReadMpegInfoTag(nullptr, 417).has_value());
}

TEST(MpegInfoTag, ReadsAVbriFrameCount) {
    Bytes frame(417, 0);
    const std::uint8_t header[] = {0xff, 0xfb, 0x90, 0x00};
    std::memcpy(frame.data(), header, 4);
    std::memcpy(frame.data() + 36, "VBRI", 4);
    frame[36 + 14 + 2] = 0x01;
    frame[36 + 14 + 3] = 0x02;
    const std::optional<MpegInfoTag> tag = ReadMpegInfoTag(frame.data(), frame.size());
    ASSERT_TRUE(tag.has_value());
    EXPECT_EQ(tag->frames, 0x102u);
    EXPECT_FALSE(tag->hasEncoderGap);
}

TEST(MpegInfoTag, OrdinaryFramesAreSound) {
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    TempDir dir;
    const Bytes plain =
        test::ReadFile(test::EncodeMp3(dir, "plain", 441.0, 0.5, 44100, 2, {"-t", "-b", "128"}));
    EXPECT_FALSE(ReadMpegInfoTag(plain.data(), plain.size()).has_value())
        << "lame -t writes no tag";

    // "Xing" where a Layer III frame would hold it, but in a Layer II frame,
    // and in frames whose version or layer bits are reserved.
    for (std::uint8_t second : {std::uint8_t{0xfd}, std::uint8_t{0xeb}, std::uint8_t{0xf9}}) {
        SCOPED_TRACE(static_cast<int>(second));
        Bytes frame = HeaderFrame("Xing", 0xf);
        frame[1] = second;
        EXPECT_FALSE(ReadMpegInfoTag(frame.data(), frame.size()).has_value());
    }
    Bytes noSync = HeaderFrame("Xing", 0xf);
    noSync[0] = 0xfe;
    EXPECT_FALSE(ReadMpegInfoTag(noSync.data(), noSync.size()).has_value());
}

}  // namespace
}  // namespace ostrel
