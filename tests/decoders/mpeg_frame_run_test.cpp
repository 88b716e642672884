// Finding the first run of MPEG frames, on hand-built Layer II frames (417
// bytes each), so that each case shows which link of a run holds or breaks.

#include <gtest/gtest.h>

#include <mad.h>

#include <optional>
#include <string>

#include "decoders/mpeg_fixtures.h"
#include "decoders/mpeg_frame_run.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::Concat;
// Builds streams of MPEG frames in memory, damages some of them at a chosen byte and compares the
// offset FindFrameRun returns with the expected one. Frames and FreeFormatFrames supply the
// streams, and Find hands them over with the guard bytes libmad needs behind them. Expected
// offsets are counted in whole frames, so they depend on each frame having the same length.
constexpr std::size_t FrameBytes = test::LayerTwoFrameBytes;

Bytes Frames(std::size_t count) { return test::LayerTwoStream(count, 441.0); }

// The same frames in free format: a bit-rate index of 0, so that libmad
// measures the frame length by the distance to the next header.
Bytes FreeFormatFrames(std::size_t count) {
    Bytes frames = Frames(count);
    // The mask clears the bit-rate index in the upper four bits of the third header byte and keeps
    // the sample rate and padding bits below it.
    for (std::size_t at = 0; at < frames.size(); at += FrameBytes) frames[at + 2] &= 0x0f;
    return frames;
}

std::optional<std::size_t> Find(const Bytes& bytes, bool endsAudio) {
    Bytes guarded = bytes;
    // The guard lets libmad look past the last frame without leaving the allocation. The length
    // passed on is still that of the input, so the zeros do not count as audio.
    guarded.resize(bytes.size() + MAD_BUFFER_GUARD, 0);
    return FindFrameRun(guarded.data(), bytes.size(), endsAudio);
}

struct Case {
    const char* name;
    Bytes bytes;
    // True when nothing follows these bytes, so that a last frame may end the run without a header
    // after it.
    bool endsAudio;
    std::optional<std::size_t> expected;
};

TEST(FindFrameRun, NeedsThreeLinkedFramesOrTwoThatEndTheAudio) {
    const Bytes four = Frames(4);
    const Bytes text(300, 'x');
    const Bytes junk = test::RandomBytes(700, 3);
    Bytes rateChange = Frames(6);
    // Frames 0 and 1 now disagree with their neighbours, so the first run starts at frame 2, byte
    // 834, with four frames left.
    rateChange[FrameBytes + 2] |= 0x04;  // the second frame says 48 kHz
    Bytes layerChange = Frames(6);
    layerChange[FrameBytes + 1] = 0xfb;  // the second frame says Layer III
    Bytes brokenChain = Frames(6);
    // The byte removed is at 427, behind the second header. That header still promises 417 bytes,
    // but the third one now sits at 833 instead of 834.
    brokenChain.erase(brokenChain.begin() + FrameBytes + 10);  // the second frame loses a byte
    Bytes headersOnly;
    // Each header announces 417 bytes, which is no multiple of 4, so a step of one frame from any
    // header lands on a 0xfd and finds no sync.
    for (int i = 0; i < 2000; ++i) headersOnly.insert(headersOnly.end(), {0xff, 0xfd, 0x80, 0xc0});
    Bytes cutThird = Frames(3);
    cutThird.resize(cutThird.size() - 100);
    Bytes cutSecond = Frames(2);
    cutSecond.resize(cutSecond.size() - 100);

    // A free-format frame gets its length from the header after it, so the last one cannot be
    // measured: five frames give four usable ones, and two at the end of the audio give one, too
    // few for a run.
    const Case cases[] = {
        {"four frames", Frames(4), false, 0},
        {"three frames and what follows unseen", Frames(3), false, std::nullopt},
        {"two frames that end the audio", Frames(2), true, 0},
        {"two frames, more audio unseen", Frames(2), false, std::nullopt},
        {"one frame that is the whole audio", Frames(1), true, std::nullopt},
        {"two frames and a third cut by the end", cutThird, true, 0},
        {"one frame and a second cut by the end", cutSecond, true, std::nullopt},
        {"text before the frames", Concat({&text, &four}), false, 300},
        {"junk before the frames", Concat({&junk, &four}), false, 700},
        {"the sample rate changes after the first", rateChange, false, 2 * FrameBytes},
        {"the layer changes after the first", layerChange, false, 2 * FrameBytes},
        {"the chain breaks after two", brokenChain, false, 2 * FrameBytes - 1},
        {"headers without frames", headersOnly, true, std::nullopt},
        {"free format, four frames", FreeFormatFrames(5), false, 0},
        {"free format, three frames that end the audio", FreeFormatFrames(3), true, 0},
        {"free format, two frames that end the audio", FreeFormatFrames(2), true, std::nullopt},
        {"nothing", Bytes{}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Find(c.bytes, c.endsAudio), c.expected);
    }
    EXPECT_EQ(FindFrameRun(nullptr, 100, false), std::nullopt);
}

TEST(FindFrameRun, StartsOnlyWithinTheSearchWindow) {
    for (std::size_t lead : {FrameSearchBytes - 1, FrameSearchBytes}) {
        SCOPED_TRACE(lead);
        const Bytes zeros(lead, 0);
        const Bytes four = Frames(4);
        const Bytes bytes = Concat({&zeros, &four});
        // Without this, a missing result for the larger lead could come from too much input rather
        // than from the limit on where a run may start.
        ASSERT_LE(bytes.size(), FrameRunBytes) << "the window and a run fit in what is read";
        const std::optional<std::size_t> found = Find(bytes, true);
        if (lead < FrameSearchBytes) {
            EXPECT_EQ(found, lead);
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
    }
}

}  // namespace
}  // namespace ostrel
