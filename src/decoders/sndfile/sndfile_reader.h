#pragma once

#include <cstdint>

#include "decoders/sndfile/pcm_reader.h"
#include "decoders/sndfile/sndfile_library.h"
#include "platform/file_change_watch.h"
#include "platform/file_handle.h"

namespace ostrel {

/// Reads any file libsndfile can open as signed 16-bit PCM in the machine's
/// byte order, converted by libsndfile from whatever the file holds; files
/// of float or double samples as 32-bit float where OpenAL has float
/// buffers (16 bits scaled from the floats otherwise), since libsndfile's
/// 16-bit reader would round them all to silence. Only built while
/// libsndfile is loaded.
///
/// A file written to while it is read reads nothing more, rewound or not:
/// libsndfile would decode whatever bytes came in, and those of a file
/// written over are noise or another sound. Only a file that grows keeping
/// the bytes it had (a recording in progress) reads on, as far as libsndfile
/// found it at the open.
class SndFileReader final : public PcmReader {
public:
    SndFileReader() = default;
    ~SndFileReader() override;
    SndFileReader(const SndFileReader&) = delete;
    SndFileReader& operator=(const SndFileReader&) = delete;

    /// Opens `path` for reading, closing any file held before. Refuses what
    /// is not a regular file (without opening it), and a file of no channels
    /// or of a rate of 0 or above MaxSampleRate.
    bool Open(const char* path) noexcept;
    /// Why the last Open failed; null after one that succeeded.
    const char* Refusal() const noexcept { return refusal_; }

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
    /// Close, noting why the open failed; false.
    bool Refuse(const char* why) noexcept;
    void Close() noexcept;
    /// Reads floats into `buffer` and narrows them to 16 bits in place.
    int ReadFloatsAsInt16(void* buffer, std::uint32_t bytes) noexcept;
    std::uint32_t BytesPerFrame() const;
    /// Whether the file still holds what libsndfile opened (it may have
    /// grown); once not, never again.
    bool StillTheSameFile() noexcept;

    SNDFILE* handle_ = nullptr;
    /// The file as this reader opened it, before libsndfile opened it by name,
    /// kept open to see whether it is written to.
    platform::FileHandle file_;
    platform::FileChangeWatch watch_;
    bool writtenOver_ = false;
    const char* refusal_ = nullptr;
    SF_INFO info_{};
    /// What the file's samples are read as.
    enum class Samples { Int16, Float32, FloatAsInt16 } samples_ = Samples::Int16;
    // 64 bits: a long file read in one go would overflow 32.
    std::int64_t framesRequested_ = 0;
};

}  // namespace ostrel
