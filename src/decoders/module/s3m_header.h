#pragma once

#include <cstddef>

namespace ostrel {

/// What the module decoder needs from a Scream Tracker 3 file's header that
/// libopenmpt does not tell.
struct S3mHeader {
    /// Bit 7 of the master volume byte: Scream Tracker plays the module in
    /// stereo when it is set and in mono when it is clear, whatever the
    /// channels' pan settings say.
    bool stereo = true;
};

/// The header bytes ParseS3mHeader reads: up to the master volume at 0x33.
constexpr std::size_t S3mHeaderBytes = 0x34;

/// Reads the header from the first `size` bytes of a file. False, leaving
/// `header` as it was, when they hold no S3M header: fewer than
/// S3mHeaderBytes, no "SCRM" at 0x2C, or a file type other than 16 at 0x1D.
bool ParseS3mHeader(const unsigned char* bytes, std::size_t size, S3mHeader& header) noexcept;

}  // namespace ostrel
