/*
 * Checks for an S3M signature and takes the stereo bit, by which ModuleDecoder::Open picks a mono
 * or stereo render.
 */
#include "decoders/module/s3m_header.h"

#include "formats/sound_content.h"

namespace ostrel {

namespace {

constexpr std::size_t MasterVolumeOffset = 0x33;
constexpr unsigned char StereoBit = 0x80;

}  // namespace

bool ParseS3mHeader(const unsigned char* bytes, std::size_t size, S3mHeader& header) noexcept {
    // The size test keeps the read at 0x33 inside the buffer.
    if (bytes == nullptr || size < S3mHeaderBytes || !formats::IsS3mSignature(bytes, size))
        return false;
    // 0xB0 gives stereo, 0x30 mono.
    header.stereo = (bytes[MasterVolumeOffset] & StereoBit) != 0;
    return true;
}

}  // namespace ostrel
