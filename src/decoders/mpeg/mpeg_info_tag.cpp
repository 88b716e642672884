#include "decoders/mpeg/mpeg_info_tag.h"

#include <cstring>

namespace ostrel {

namespace {

constexpr std::uint32_t XingHasFrames = 0x1;
constexpr std::uint32_t XingHasBytes = 0x2;
constexpr std::uint32_t XingHasToc = 0x4;
constexpr std::uint32_t XingHasQuality = 0x8;
constexpr std::size_t XingTocBytes = 100;

// A VBRI header (Fraunhofer's encoder) always sits 32 bytes after the frame
// header; its frame count is 14 bytes in.
constexpr std::size_t VbriAt = 4 + 32;
constexpr std::size_t VbriFramesAt = 14;

// The LAME extension: a 9-byte encoder string, then revision and VBR method
// (four bits each), lowpass, replay gain, flags and bit rate, and at byte 21
// the delay and padding as two 12-bit numbers.
constexpr std::size_t LameGapAt = 21;
constexpr std::size_t LameBytes = 24;

std::uint32_t BigEndian32(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// Only encoders known to write the delay and padding, and only a revision
// of the extension that has them: LAME before 3.90 put a longer version
// string in the same place ("LAME3.88 (beta)"), whose tenth byte reads as
// revision 2, and other encoders leave the bytes after the Xing fields zero
// or fill them with anything.
bool IsLameExtension(const unsigned char* p) {
    const bool knownEncoder = std::memcmp(p, "LAME", 4) == 0 || std::memcmp(p, "L3.99", 5) == 0 ||
                              std::memcmp(p, "Lavc", 4) == 0 || std::memcmp(p, "Lavf", 4) == 0;
    const unsigned revision = p[9] >> 4;
    return knownEncoder && revision <= 1;
}

}  // namespace

std::optional<MpegInfoTag> ReadMpegInfoTag(const unsigned char* frame,
                                           std::size_t length) noexcept {
    if (frame == nullptr || length < 4 || frame[0] != 0xff || (frame[1] & 0xe0) != 0xe0) return {};
    const unsigned version = (frame[1] >> 3) & 0x3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const unsigned layer = (frame[1] >> 1) & 0x3;    // 1 is Layer III
    if (layer != 1 || version == 1) return {};
    const bool hasCrc = (frame[1] & 0x1) == 0;
    const bool mono = (frame[3] >> 6) == 0x3;

    MpegInfoTag tag;
    // A Xing or "Info" header sits after the side information, whose size
    // depends on the MPEG version and the channel count. With a CRC, LAME
    // still writes it where it would be without one (as decoders look for
    // it), others after the CRC.
    const std::size_t sideInfo = version != 3 ? (mono ? 9 : 17) : (mono ? 17 : 32);
    std::size_t xingAt = 4 + sideInfo;
    const auto isXing = [&](std::size_t at) {
        return length >= at + 8 &&
               (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0);
    };
    if (!isXing(xingAt) && hasCrc) xingAt += 2;
    if (isXing(xingAt)) {
        const std::uint32_t flags = BigEndian32(frame + xingAt + 4);
        std::size_t at = xingAt + 8;
        if ((flags & XingHasFrames) != 0) {
            if (length >= at + 4) tag.frames = BigEndian32(frame + at);
            at += 4;
        }
        if ((flags & XingHasBytes) != 0) at += 4;
        if ((flags & XingHasToc) != 0) at += XingTocBytes;
        if ((flags & XingHasQuality) != 0) at += 4;
        if (length >= at + LameBytes && IsLameExtension(frame + at)) {
            const unsigned char* gap = frame + at + LameGapAt;
            tag.hasEncoderGap = true;
            tag.encoderDelay = (static_cast<std::uint32_t>(gap[0]) << 4) | (gap[1] >> 4);
            tag.encoderPadding = (static_cast<std::uint32_t>(gap[1] & 0x0f) << 8) | gap[2];
        }
        return tag;
    }
    if (length >= VbriAt + VbriFramesAt + 4 && std::memcmp(frame + VbriAt, "VBRI", 4) == 0) {
        tag.frames = BigEndian32(frame + VbriAt + VbriFramesAt);
        return tag;
    }
    return {};
}

}  // namespace ostrel
