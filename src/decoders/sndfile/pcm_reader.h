#pragma once

#include <cstdint>

namespace ostrel {

/// A source of interleaved 16-bit PCM read in whole frames.
class PcmReader {
public:
    virtual ~PcmReader();

    /// A file is open and can be read.
    virtual bool IsOpen() noexcept = 0;
    /// The OpenAL buffer format (0 when none fits), frames per second and
    /// bytes per frame of what Read delivers.
    virtual bool GetFormat(int& format, int& frequency, int& bytesPerFrame) noexcept = 0;
    /// Fills `buffer` with as many whole frames as fit in `bytes`; the
    /// number of bytes delivered, 0 at the end of the data or on an error.
    virtual int Read(void* buffer, std::uint32_t bytes) noexcept = 0;
    /// Back to the first frame; false when the seek failed.
    virtual bool Rewind() noexcept = 0;
};

}  // namespace ostrel
