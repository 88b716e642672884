#pragma once

#include <cstdint>

// vorbisfile.h otherwise defines a set of static callback tables in every
// file that includes it; we open through ov_open and use none of them.
#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

#include "decoders/stream_decoder.h"
#include "runtime/staging_buffer.h"

namespace ostrel {

/// Decodes an Ogg Vorbis file through vorbisfile into signed 16-bit
/// little-endian PCM blocks.
class OggDecoder final : public StreamDecoder {
public:
    /// The largest block Read hands out; blocks hold whole frames.
    static constexpr std::uint32_t BlockBytes = 20480;

    OggDecoder();
    ~OggDecoder() override;
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    /// Refused (false, nothing changes) while a file is already open.
    bool Open(const char* path) noexcept override;
    /// Mono and stereo give the 16-bit formats; four to eight channels the
    /// driver's multi-channel format when it has one, 0 otherwise.
    int GetFormat() noexcept override;
    /// 0 until the first Read, then the stream's rate.
    int GetFrequency() noexcept override;
    PcmBlock Read() noexcept override;
    void Rewind() noexcept override;
    int GetKind() noexcept override;
    float GetDuration() noexcept override;
    float GetElapsed() noexcept override;

private:
    OggVorbis_File vorbisFile_{};
    vorbis_info* streamInfo_ = nullptr;
    int channels_ = 0;
    int format_ = 0;
    std::uint32_t blockBytes_ = BlockBytes;
    std::uint32_t filledBytes_ = 0;
    int frequency_ = 0;
    StagingBuffer stagingBuffer_;
    bool isOpen_ = false;
};

}  // namespace ostrel
