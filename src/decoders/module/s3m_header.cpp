#include "decoders/module/s3m_header.h"

#include <cstring>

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
    header.stereo = (bytes[MasterVolumeOffset] & StereoBit) != 0;
    return true;
}

}  // namespace ostrel
