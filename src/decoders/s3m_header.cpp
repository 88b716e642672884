/*
 * Tests a file's first 52 bytes for an S3M header and takes its stereo flag; the path variant only
 * fetches them for the buffer variant.
 */
#include "decoders/s3m_header.h"

#include <cstdio>
#include <cstring>

#include "platform/file_handle.h"

namespace ostrel {

namespace {

constexpr std::size_t TypeOffset = 0x1D;
constexpr unsigned char TypeModule = 16;
constexpr std::size_t SignatureOffset = 0x2C;
constexpr std::size_t MasterVolumeOffset = 0x33;
constexpr unsigned char StereoBit = 0x80;

}  // namespace

bool ParseS3mHeader(const unsigned char* bytes, std::size_t size, S3mHeader& header) noexcept {
    if (bytes == nullptr || size < S3mHeaderBytes) return false;
    if (bytes[TypeOffset] != TypeModule) return false;
    if (std::memcmp(bytes + SignatureOffset, "SCRM", 4) != 0) return false;
    // Written only once every test has passed, so a refusal changes nothing; 0xB0 gives stereo,
    // 0x30 mono.
    header.stereo = (bytes[MasterVolumeOffset] & StereoBit) != 0;
    return true;
}

bool ReadS3mHeader(const char* path, S3mHeader& header) noexcept {
    if (path == nullptr) return false;
    const platform::FileHandle file = platform::FileHandle::Open(path, "rb");
    if (!file) return false;
    unsigned char bytes[S3mHeaderBytes];
    // A short read needs no test here: a count below 52 is refused before the unfilled bytes are
    // looked at.
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, file.Get());
    return ParseS3mHeader(bytes, got, header);
}

}  // namespace ostrel
