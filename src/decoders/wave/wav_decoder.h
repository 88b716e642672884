#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "decoders/stream_decoder.h"
#include "decoders/wave/pcm_conversion.h"
#include "decoders/wave/wave_header.h"
#include "platform/file_change_watch.h"
#include "platform/file_handle.h"
#include "runtime/staging_buffer.h"

namespace ostrel {

/// Streams the "data" chunk of a RIFF/WAVE file.
///
/// 8- and 16-bit PCM, and 32-bit float where the driver has float buffers,
/// go to OpenAL as stored. Wider integers and 64-bit float are converted to
/// 32-bit float where the driver has it, else to 16 bits; mu-law and A-law
/// are expanded to their exact 16-bit values. Compressed encodings (ADPCM,
/// GSM 6.10, ...) are read through libsndfile when it is loaded and refused
/// when it is not. Open fails when the file's channel layout has no OpenAL
/// format on this device.
///
/// The samples are read from the file as it plays. Should the file be
/// written to meanwhile, the data ends at the next look, for good: its new
/// bytes are not this sound. Only a file that grows under the same layout,
/// keeping the samples it had (a recording in progress), plays on what it
/// held at the open.
class WavDecoder final : public StreamDecoder {
public:
    /// The largest block Read hands out; blocks hold whole frames.
    static constexpr std::uint32_t BlockBytes = 20480;

    WavDecoder();
    ~WavDecoder() override;

    bool Open(const char* path) noexcept override;
    int GetFormat() noexcept override;
    int GetFrequency() noexcept override;
    PcmBlock Read() noexcept override;
    void Rewind() noexcept override;
    int GetKind() noexcept override;
    float GetDuration() noexcept override;
    float GetElapsed() noexcept override;
    const char* GetRefusal() const noexcept override { return refusal_; }

private:
    /// What Read hands OpenAL for the samples the file stores.
    enum class Output { Stored, Float32, Int16 };

    /// Leaves nothing open or known; always false, for Open to return.
    bool Fail() noexcept;
    /// Fail, noting why the open failed.
    bool Refuse(const char* why) noexcept;
    bool OpenThroughSndFile(const char* path) noexcept;
    /// Settles `output_`, `format_` and the block size for the parsed layout;
    /// false when OpenAL has no format for it.
    bool ChooseOutput() noexcept;
    PcmBlock ReadStored() noexcept;
    PcmBlock ReadConverted() noexcept;
    /// Reads up to `frames` stored frames into the staging buffer; the
    /// frames read. A short read means the file shrank: the rest is gone.
    std::uint32_t ReadStoredFrames(std::uint32_t frames) noexcept;
    /// Whether the file still holds the sound Open found, asked after each
    /// read (the watch looks at most once a millisecond); when it does not,
    /// the data ends and stays ended.
    bool StillTheSameSound() noexcept;
    /// Where in the file the next stored byte is.
    std::uint64_t DataPosition() const noexcept;

    platform::FileHandle file_;
    /// Whether the file was written to since its header was last found unchanged.
    platform::FileChangeWatch watch_;
    /// Set once the file was found written over; no rewind undoes it.
    bool changed_ = false;
    /// Why the last Open failed; null after one that succeeded.
    const char* refusal_ = nullptr;
    WaveLayout layout_;
    SampleLayout sampleLayout_{SampleEncoding::SignedInt, 2};
    Output output_ = Output::Stored;
    std::uint32_t remainingBytes_ = 0;
    /// Stored bytes a stored block takes, or output frames a converted one holds.
    std::uint32_t blockBytes_ = BlockBytes;
    std::uint32_t blockFrames_ = 0;
    int format_ = 0;
    StagingBuffer stagingBuffer_;
    /// Compressed WAVE files are read through libsndfile.
    std::unique_ptr<StreamDecoder> compressed_;
    std::string path_;
    /// Frames handed out from `compressed_` since the open or the last rewind.
    std::uint64_t deliveredFrames_ = 0;
};

}  // namespace ostrel
