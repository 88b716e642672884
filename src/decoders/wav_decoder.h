#pragma once

#include <cstdint>

#include "decoders/stream_decoder.h"
#include "decoders/wave_header.h"
#include "platform/file_handle.h"
#include "runtime/staging_buffer.h"

namespace ostrel {

/// Streams the "data" chunk of a RIFF/WAVE file as it is stored.
class WavDecoder final : public StreamDecoder {
public:
    /// The largest block Read hands out; blocks hold whole frames.
    static constexpr std::uint32_t BlockBytes = 20480;

    WavDecoder();

    bool Open(const char* path) noexcept override;
    int GetFormat() noexcept override;
    int GetFrequency() noexcept override;
    PcmBlock Read() noexcept override;
    void Rewind() noexcept override;
    int GetKind() noexcept override;
    float GetDuration() noexcept override;
    float GetElapsed() noexcept override;

private:
    platform::FileHandle file_;
    WaveLayout layout_;
    std::uint32_t remainingBytes_ = 0;
    std::uint32_t blockBytes_ = BlockBytes;
    int format_ = 0;
    StagingBuffer stagingBuffer_;
};

}  // namespace ostrel
