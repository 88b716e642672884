/*
 * Checks the mapping between sample layouts and OpenAL format values in both directions.
 * LookupSampleFormat turns a channel count and sample width into a format, or 0 if there is none,
 * and its answer depends on the extensions of the current context. LayoutOfSampleFormat goes the
 * other way without a context. One table drives the first two tests: one compares the lookup with
 * it, the other loads each format found into a buffer.
 */
#include "openal/sample_format.h"

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <vector>

#include "support/scenario.h"

namespace ostrel {
namespace {

// One query and its two expected answers, where 0 means no format. A valid query sets exactly one
// of bits (integer samples) and floatBits (float samples) and leaves the other 0.
struct Row {
    int channels, bits, floatBits;
    int withoutExtensions;  // no multi-channel or float formats offered
    int withExtensions;     // AL_EXT_MCFORMATS and AL_EXT_FLOAT32 offered
};

// For example, 4 channels of 16 bits give 0 without extensions and AL_FORMAT_QUAD16 with them.
// Only the four integer mono and stereo rows have a format in both states. Setting both widths, as
// in {2, 16, 32}, or neither, as in {1, 0, 0}, gives 0 either way.
const Row Table[] = {
    {1, 8, 0, AL_FORMAT_MONO8, AL_FORMAT_MONO8},
    {1, 16, 0, AL_FORMAT_MONO16, AL_FORMAT_MONO16},
    {2, 8, 0, AL_FORMAT_STEREO8, AL_FORMAT_STEREO8},
    {2, 16, 0, AL_FORMAT_STEREO16, AL_FORMAT_STEREO16},
    {1, 0, 32, 0, AL_FORMAT_MONO_FLOAT32},
    {2, 0, 32, 0, AL_FORMAT_STEREO_FLOAT32},
    {4, 8, 0, 0, AL_FORMAT_QUAD8},
    {4, 16, 0, 0, AL_FORMAT_QUAD16},
    {4, 0, 32, 0, AL_FORMAT_QUAD32},
    {6, 8, 0, 0, AL_FORMAT_51CHN8},
    {6, 16, 0, 0, AL_FORMAT_51CHN16},
    {6, 0, 32, 0, AL_FORMAT_51CHN32},
    {7, 8, 0, 0, AL_FORMAT_61CHN8},
    {7, 16, 0, 0, AL_FORMAT_61CHN16},
    {7, 0, 32, 0, AL_FORMAT_61CHN32},
    {8, 8, 0, 0, AL_FORMAT_71CHN8},
    {8, 16, 0, 0, AL_FORMAT_71CHN16},
    {8, 0, 32, 0, AL_FORMAT_71CHN32},
    // Combinations without a format.
    {3, 16, 0, 0, 0},
    {5, 8, 0, 0, 0},
    {2, 24, 0, 0, 0},
    {2, 32, 0, 0, 0},
    {2, 16, 32, 0, 0},
    {1, 8, 32, 0, 0},
    {1, 0, 16, 0, 0},
    {1, 0, 64, 0, 0},
    {1, 0, 0, 0, 0},
    {0, 16, 0, 0, 0},
    {-2, 16, 0, 0, 0},
    {9, 16, 0, 0, 0},
    {3, 0, 32, 0, 0},
};

// The flag only picks the expected column; the caller must already have brought the context into
// the matching state.
void ExpectTable(bool extensions) {
    for (const Row& row : Table) {
        EXPECT_EQ(LookupSampleFormat(row.channels, row.bits, row.floatBits),
                  extensions ? row.withExtensions : row.withoutExtensions)
            << row.channels << " channels, bits " << row.bits << ", float bits " << row.floatBits;
    }
}

// The extensions are asked of the current context on every call. Without a
// context OpenAL Soft reports none; with one it reports both.
TEST(SampleFormat, FollowsTheExtensionsTheDriverReports) {
    ASSERT_TRUE(test::RunScenario(test::WithOutput(test::Output::NullDevice), [] {
        ASSERT_EQ(alIsExtensionPresent("AL_EXT_MCFORMATS"), AL_FALSE);
        ASSERT_EQ(alIsExtensionPresent("AL_EXT_FLOAT32"), AL_FALSE);
        ExpectTable(false);

        ALCdevice* device = alcOpenDevice(nullptr);
        ASSERT_NE(device, nullptr);
        ALCcontext* context = alcCreateContext(device, nullptr);
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(alcMakeContextCurrent(context), ALC_TRUE);
        ASSERT_EQ(alIsExtensionPresent("AL_EXT_MCFORMATS"), AL_TRUE);
        ASSERT_EQ(alIsExtensionPresent("AL_EXT_FLOAT32"), AL_TRUE);
        ExpectTable(true);

        // The context is released before it is destroyed, and the device is closed last because it
        // cannot be closed while a context remains on it.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
        // Nothing was cached while the context was current.
        ExpectTable(false);
    }));
}

// What the lookup answers is what the driver takes: every format it names
// loads into a buffer.
TEST(SampleFormat, EveryFormatItNamesLoadsIntoABuffer) {
    ASSERT_TRUE(test::RunScenario(test::WithOutput(test::Output::NullDevice), [] {
        ALCdevice* device = alcOpenDevice(nullptr);
        ASSERT_NE(device, nullptr);
        ALCcontext* context = alcCreateContext(device, nullptr);
        ASSERT_NE(context, nullptr);
        // The context stays current for the whole loop, since without it the lookup would name
        // only the four basic formats and the other rows would be skipped.
        ASSERT_EQ(alcMakeContextCurrent(context), ALC_TRUE);
        for (const Row& row : Table) {
            const int format = LookupSampleFormat(row.channels, row.bits, row.floatBits);
            // Rows without a format have nothing to load; whether 0 is the right answer for a row
            // is checked by the table test above.
            if (format == 0) continue;
            // Whichever width is set counts: 6 channels of 16 bits make 96 bits, or 12 bytes a
            // frame, and 64 frames take 768 bytes. The size must be a whole number of frames or
            // alBufferData refuses it.
            const int bytesPerFrame = row.channels * (row.bits != 0 ? row.bits : row.floatBits) / 8;
            std::vector<unsigned char> frames(static_cast<std::size_t>(bytesPerFrame) * 64, 0);
            // 8-bit samples are unsigned, so silence is the midpoint 0x80 and not 0.
            if (row.bits == 8) std::fill(frames.begin(), frames.end(), 0x80);
            ALuint buffer = 0;
            alGenBuffers(1, &buffer);
            // Discards an earlier error, so that the check after alBufferData speaks for that call
            // alone.
            alGetError();
            alBufferData(buffer, format, frames.data(), static_cast<ALsizei>(frames.size()), 44100);
            EXPECT_EQ(alGetError(), AL_NO_ERROR) << "format 0x" << std::hex << format;
            ALint channels = 0;
            alGetBufferi(buffer, AL_CHANNELS, &channels);
            EXPECT_EQ(channels, row.channels) << "format 0x" << std::hex << format;
            alDeleteBuffers(1, &buffer);
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
    }));
}

// The way back from a format to what it holds, which readers of decoded
// blocks need; no driver is asked.
TEST(FormatLayout, NamesTheChannelsAndWidthOfEveryFormatInTheTable) {
    struct Case {
        int format;
        FormatLayout layout;
    };
    // The last two cases, 0 and a mu-law format, have no layout to report and must compare equal
    // to a default FormatLayout.
    const Case cases[] = {
        {AL_FORMAT_MONO8, {1, 8, 0}},         {AL_FORMAT_STEREO16, {2, 16, 0}},
        {AL_FORMAT_MONO_FLOAT32, {1, 0, 32}}, {AL_FORMAT_QUAD8, {4, 8, 0}},
        {AL_FORMAT_51CHN16, {6, 16, 0}},      {AL_FORMAT_61CHN32, {7, 0, 32}},
        {AL_FORMAT_71CHN16, {8, 16, 0}},      {0, {}},
        {AL_FORMAT_MONO_MULAW_EXT, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const FormatLayout layout = LayoutOfSampleFormat(c.format);
        EXPECT_EQ(layout.channels, c.layout.channels);
        EXPECT_EQ(layout.bits, c.layout.bits);
        EXPECT_EQ(layout.floatBits, c.layout.floatBits);
    }
}

}  // namespace
}  // namespace ostrel
