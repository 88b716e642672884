#pragma once

#include <cstdint>
#include <memory>

#include "decoders/sndfile/sndfile_reader.h"
#include "decoders/stream_decoder.h"
#include "runtime/staging_buffer.h"

namespace ostrel {

/// Streams any file libsndfile opens, as 16-bit PCM with the file's channel
/// count and rate. Built only while libsndfile is loaded, and destroyed
/// before it is unloaded.
class SndFileDecoder final : public StreamDecoder {
public:
    /// The largest block Read hands out; blocks hold whole frames.
    static constexpr std::uint32_t BlockBytes = 20480;

    SndFileDecoder();

    bool Open(const char* path) noexcept override;
    int GetFormat() noexcept override;
    int GetFrequency() noexcept override;
    PcmBlock Read() noexcept override;
    void Rewind() noexcept override;
    /// Always SoundKindSndFile.
    int GetKind() noexcept override;
    float GetDuration() noexcept override;
    /// Counts the frames asked for, so at the end it can run ahead of
    /// GetDuration by less than one block.
    float GetElapsed() noexcept override;
    const char* GetRefusal() const noexcept override { return refusal_; }

private:
    /// Why the last Open failed; null after one that succeeded.
    const char* refusal_ = nullptr;
    std::unique_ptr<SndFileReader> reader_;
    int format_ = 0;
    int frequency_ = 0;
    StagingBuffer stagingBuffer_;
};

}  // namespace ostrel
