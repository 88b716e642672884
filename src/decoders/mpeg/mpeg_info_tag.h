#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ostrel {

/// What an encoder wrote into the first frame of a Layer III stream when
/// that frame is a Xing, "Info" or VBRI header rather than sound.
struct MpegInfoTag {
    /// Audio frames after the header frame; 0 when the tag does not say.
    std::uint32_t frames = 0;
    /// A LAME extension gave the two counts below (LAME itself, and libavcodec
    /// through its LAME-compatible writer, put one after the Xing fields).
    bool hasEncoderGap = false;
    /// Samples of silence the encoder put before the first sample of the
    /// source, and after the last one to fill the final frame.
    std::uint32_t encoderDelay = 0;
    std::uint32_t encoderPadding = 0;
};

/// Reads the header of one whole Layer III frame, `frame` pointing at its
/// 4-byte frame header and `length` bytes long. Empty when the frame is
/// ordinary sound (or not Layer III, or too short to hold a header).
std::optional<MpegInfoTag> ReadMpegInfoTag(const unsigned char* frame, std::size_t length) noexcept;

}  // namespace ostrel
