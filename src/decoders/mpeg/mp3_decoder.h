#pragma once

#include <memory>

#include "decoders/stream_decoder.h"

namespace ostrel {

class MpegStream;

/// Decodes MPEG audio (Layers I to III) through libmad, one frame per Read,
/// always as 16-bit stereo. A stream with LAME's tag plays gaplessly: the
/// encoder's delay and padding are cut, so a loop joins as its source would.
class Mp3Decoder final : public StreamDecoder {
public:
    Mp3Decoder();
    ~Mp3Decoder() override;
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    /// Builds the decoding state on first use; refused while a file is open.
    /// False when the file holds no run of MPEG frames within 64 KB of its
    /// start (past ID3v2 tags): text, images and other formats are refused
    /// here rather than played as silence.
    bool Open(const char* path) noexcept override;
    /// AL_FORMAT_STEREO16 once a frame has been decoded, whatever the
    /// stream's channel mode.
    int GetFormat() noexcept override;
    /// 44100 until a frame has been decoded, then that frame's rate.
    int GetFrequency() noexcept override;
    /// One decoded frame: 1536, 4608 or 2304 bytes by layer and version;
    /// with LAME's tag the first and last blocks are shorter, cut to the
    /// source.
    PcmBlock Read() noexcept override;
    void Rewind() noexcept override;
    int GetKind() noexcept override;
    /// Exact for a stream that starts with a Xing, "Info" or VBRI frame
    /// count (with LAME's tag, the source's length: the delay and padding
    /// left out); otherwise the audio bytes over the last frame's bit rate.
    /// 0 before the first frame.
    float GetDuration() noexcept override;
    float GetElapsed() noexcept override;
    const char* GetRefusal() const noexcept override;

private:
    std::unique_ptr<MpegStream> stream_;
};

}  // namespace ostrel
