#pragma once

#include <cstdint>

// vorbisfile.h otherwise defines a set of static callback tables in every
// file that includes it; we open through ov_open and use none of them.
#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

#include "decoders/stream_decoder.h"
#include "platform/file_handle.h"
#include "runtime/staging_buffer.h"

namespace ostrel {

/// Decodes an Ogg Vorbis file through vorbisfile into signed 16-bit
/// little-endian PCM blocks.
///
/// A chained file plays its links one after the other while they share the
/// first link's channel count and rate; the data ends where a link of
/// another layout starts, since the blocks carry one format. A rewind opens
/// the stream afresh on the same open file; when that fails (the file was
/// written over) the data ends.
class OggDecoder final : public StreamDecoder {
public:
    /// The largest block Read hands out; blocks hold whole frames.
    static constexpr std::uint32_t BlockBytes = 20480;

    OggDecoder();
    ~OggDecoder() override;
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    /// Refused (false, nothing changes) while a file is already open. Also
    /// refuses what is not a regular file, without opening it, and a stream
    /// of no channels or of a rate above MaxSampleRate.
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
    const char* GetRefusal() const noexcept override { return refusal_; }

private:
    /// Notes why the open failed; false.
    bool Refuse(const char* why) noexcept;
    /// ov_clear: vorbisfile holds no stream any more.
    void Close() noexcept;
    /// Hands `file` to vorbisfile and reads the layout, the playable links
    /// and their length; false, with nothing held and the answers of the
    /// last stream kept, when it is no stream this decoder plays (or, with
    /// `sameLayout`, not one of the channels and rate it had).
    bool OpenStream(platform::FileHandle file, bool sameLayout) noexcept;

    OggVorbis_File vorbisFile_{};
    int channels_ = 0;
    int rate_ = 0;
    /// The leading links in the first link's layout: the ones that play.
    int playableLinks_ = 0;
    /// Their length, read once at the open while the stream can answer.
    float duration_ = 0.0f;
    /// The position after the last block, for when vorbisfile has none.
    float elapsed_ = 0.0f;
    /// No more data until a rewind succeeds.
    bool ended_ = false;
    int format_ = 0;
    std::uint32_t blockBytes_ = BlockBytes;
    std::uint32_t filledBytes_ = 0;
    int frequency_ = 0;
    StagingBuffer stagingBuffer_;
    /// vorbisfile holds a stream.
    bool isOpen_ = false;
    /// Why the last Open failed; null after one that succeeded.
    const char* refusal_ = nullptr;
    /// Open succeeded: the duration, format and position stay answered after
    /// a rewind that could not open the stream again.
    bool opened_ = false;
};

}  // namespace ostrel
