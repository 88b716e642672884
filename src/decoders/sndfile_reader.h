#pragma once

#include <cstdint>

#include "decoders/pcm_reader.h"
#include "decoders/sndfile_library.h"

namespace ostrel {

/// Reads any file libsndfile can open as signed 16-bit PCM in the machine's
/// byte order, converted by libsndfile from whatever the file holds.
/// Only built while libsndfile is loaded.
class SndFileReader final : public PcmReader {
public:
    SndFileReader() = default;
    ~SndFileReader() override;
    SndFileReader(const SndFileReader&) = delete;
    SndFileReader& operator=(const SndFileReader&) = delete;

    /// Opens `path` for reading, closing any file held before.
    bool Open(const char* path) noexcept;

    bool IsOpen() noexcept override;
    bool GetFormat(int& format, int& frequency, int& bytesPerFrame) noexcept override;
    int Read(void* buffer, std::uint32_t bytes) noexcept override;
    bool Rewind() noexcept override;

    /// What libsndfile reported about the open file (all zero when none).
    const SF_INFO& Info() const { return info_; }
    /// Frames asked for since the open or the last rewind: it runs ahead of
    /// the data by what the last block could not fill.
    std::int64_t FramesRequested() const { return framesRequested_; }

private:
    void Close() noexcept;

    SNDFILE* handle_ = nullptr;
    SF_INFO info_{};
    // 64 bits: a long file read in one go would overflow 32.
    std::int64_t framesRequested_ = 0;
};

}  // namespace ostrel
