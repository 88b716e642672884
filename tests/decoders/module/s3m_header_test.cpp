// The one thing read from an S3M header that libopenmpt does not tell: whether Scream
// Tracker would play the module in stereo or in mono.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoders/module/s3m_header.h"
#include "support/s3m_fixture.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Fixture(bool stereo) {
    test::S3mFixture fixture;
    fixture.stereo = stereo;
    return fixture.Bytes();
}

Bytes With(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

struct HeaderCase {
    const char* name;
    Bytes bytes;
    bool parses;
    bool stereo;
};

std::vector<HeaderCase> Cases() {
    constexpr std::size_t MasterVolume = test::S3mFixture::MasterVolumeOffset;
    return {
        {"StereoBitSet", Fixture(true), true, true},
        {"StereoBitClear", Fixture(false), true, false},
        // Only bit 7 counts; the rest is the master volume itself.
        {"MonoAtFullMasterVolume", With(Fixture(true), MasterVolume, 0x7F), true, false},
        {"StereoAtZeroMasterVolume", With(Fixture(true), MasterVolume, 0x80), true, true},
        {"HeaderEndsAtTheMasterVolume", Cut(Fixture(false), S3mHeaderBytes), true, false},
        {"HeaderEndsBeforeTheMasterVolume", Cut(Fixture(false), S3mHeaderBytes - 1), false, true},
        {"NoSignature", With(Fixture(false), 0x2C, 'X'), false, true},
        {"NotAModuleFile", With(Fixture(false), 0x1D, 17), false, true},
        {"Empty", {}, false, true},
    };
}

class S3mHeaderParse : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(S3mHeaderParse, FromBytes) {
    const HeaderCase& c = GetParam();
    S3mHeader header;
    EXPECT_EQ(ParseS3mHeader(c.bytes.data(), c.bytes.size(), header), c.parses);
    // A refused header leaves the answer as it was: stereo.
    EXPECT_EQ(header.stereo, c.stereo);
}

INSTANTIATE_TEST_SUITE_P(Cases, S3mHeaderParse, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HeaderCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST(S3mHeaderRead, NoBytesAreRefused) {
    S3mHeader header;
    header.stereo = false;
    EXPECT_FALSE(ParseS3mHeader(nullptr, 64, header));
    EXPECT_FALSE(header.stereo);
}

}  // namespace
}  // namespace ostrel
