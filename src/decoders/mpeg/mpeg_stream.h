#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <mad.h>

#include "decoders/mpeg/buffered_file.h"
#include "decoders/stream_decoder.h"
#include "platform/file_handle.h"

namespace ostrel {

/// libmad's fixed-point sample (28 fraction bits) as a signed 16-bit value:
/// truncated, not rounded, and kept within -32767..32767 at full scale.
std::int16_t ScaleMadSample(mad_fixed_t sample);

/// The decoding state of one MPEG audio file over libmad: the file, the
/// bytes handed to libmad, libmad's records and the decode position.
class MpegStream {
public:
    /// Bytes the input buffer is topped up to from the file; libmad's guard
    /// bytes go after them at the end of the file.
    static constexpr std::size_t InputBytes = 20480;

    /// libmad's own delay in samples, on top of the encoder's: decoding a
    /// LAME stream from its first audio frame, the source's first sample
    /// comes out at the encoder's delay plus this (found by correlating the
    /// decoding of lame-encoded sweeps with their sources, at every rate).
    static constexpr std::uint32_t DecoderDelay = 529;

    MpegStream() noexcept;
    ~MpegStream();
    MpegStream(const MpegStream&) = delete;
    MpegStream& operator=(const MpegStream&) = delete;

    /// Opens the file and finds where its audio lies; false when it cannot
    /// be opened, holds no run of MPEG frames near its start (see
    /// FindFrameRun), or this stream already holds a file.
    bool Open(const char* path) noexcept;
    /// Why the last Open failed; null after one that succeeded.
    const char* Refusal() const noexcept { return refusal_; }
    /// The next decoded frame as 16-bit stereo PCM; empty at the end of the
    /// data or after an error that libmad cannot get past. With a LAME
    /// extension in the header frame, the encoder's delay (and libmad's) is
    /// cut from the start and the padding from the end, so the first and
    /// last blocks are shorter than a frame.
    PcmBlock DecodeFrame() noexcept;
    /// Back to the first frame; the synthesis filter keeps its state, so a
    /// loop joins as the stream would run on. The trimming starts over.
    void Rewind() noexcept;

    int Format() const { return format_; }
    int SampleRate() const { return sampleRate_; }
    /// Total length in seconds; 0 until a frame has been decoded. With a
    /// LAME extension, exactly the length of the encoder's source.
    float Duration() const;
    /// Length of the sound handed out since the open or rewind.
    float Elapsed() const;

private:
    /// Lets the file go, noting why the open failed; false.
    bool Refuse(const char* why) noexcept;
    enum class Refill { Data, EndOfData };

    Refill RefillInput() noexcept;
    bool NextSoundFrame() noexcept;
    bool IsHeaderFrame() noexcept;
    void MeasureAudio() noexcept;
    bool FindAudio() noexcept;
    void FindAudioEnd() noexcept;
    bool ReadWindow(std::uint64_t offset, std::size_t size,
                    std::vector<unsigned char>& bytes) noexcept;
    bool StartReader() noexcept;
    /// Whether a frame in the input buffer starts inside the audio.
    bool InAudio(const unsigned char* frame) const noexcept;
    void StartTrimming() noexcept;

    mad_stream madStream_;
    mad_frame madFrame_;
    mad_synth madSynth_;
    mad_timer_t elapsed_;
    platform::FileHandle file_;
    std::unique_ptr<BufferedFile> reader_;
    std::uint64_t fileSize_ = 0;
    std::uint64_t audioStart_ = 0;  // the first frame, past leading tags and junk
    std::uint64_t audioBytes_ = 0;  // less the tags at both ends and what follows the frames
    std::uint32_t bitRate_ = 0;
    // From a Xing, "Info" or VBRI header frame: the audio frames that follow
    // it, and their length. 0 frames when the stream has no such header.
    std::uint32_t headerFrames_ = 0;
    std::uint32_t headerSamplesPerFrame_ = 0;
    std::uint32_t headerRate_ = 0;
    // From a LAME extension of that header, when it gives a consistent
    // account: samples to drop at the start of every pass (the encoder's
    // delay and libmad's), and the length of the source, past which the
    // padding is dropped.
    bool trimmed_ = false;
    std::uint64_t leadSamples_ = 0;
    std::uint64_t sourceSamples_ = 0;
    std::uint64_t leadLeft_ = 0;    // of the lead, still to drop in this pass
    std::uint64_t handedOut_ = 0;   // samples handed out in this pass
    bool headerChecked_ = false;    // the file's first frame has been looked at
    bool expectFirstFrame_ = true;  // the next decoded frame is the file's first
    bool dropCarried_ = false;      // the bytes left in the buffer predate a rewind
    std::uint64_t readBytes_ = 0;   // from the audio's start into the input buffer
    bool guardAppended_ = false;    // the input buffer ends with libmad's guard
    unsigned char inputBuffer_[InputBytes + MAD_BUFFER_GUARD];
    int format_ = 0;
    int sampleRate_ = 44100;
    const char* refusal_ = nullptr;
};

}  // namespace ostrel
