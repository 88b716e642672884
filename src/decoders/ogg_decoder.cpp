#include "decoders/ogg_decoder.h"

#include <cstring>

#include "openal/sample_format.h"
#include "platform/file_handle.h"

namespace ostrel {

namespace {

constexpr int BytesPerSample = 2;

// Vorbis orders the channels of a surround stream front left, centre, front
// right, surrounds, LFE last; OpenAL's multi-channel formats want front
// left, front right, centre, LFE, then the surrounds. Row n - 1 gives, for
// each OpenAL position, the Vorbis channel that goes there; null rows need
// no change (or OpenAL has no format for that count anyway).
constexpr int Surround6[] = {0, 2, 1, 5, 3, 4};
constexpr int Surround7[] = {0, 2, 1, 6, 5, 3, 4};
constexpr int Surround8[] = {0, 2, 1, 7, 5, 6, 3, 4};

const int* OpenAlOrder(int channels) {
    switch (channels) {
        case 6: return Surround6;
        case 7: return Surround7;
        case 8: return Surround8;
        default: return nullptr;
    }
}

void ReorderFrames(unsigned char* data, std::uint32_t bytes, int channels, const int* order) {
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * BytesPerSample;
    unsigned char frame[8 * BytesPerSample];
    for (std::size_t offset = 0; offset + frameBytes <= bytes; offset += frameBytes) {
        std::memcpy(frame, data + offset, frameBytes);
        for (int c = 0; c < channels; ++c) {
            std::memcpy(data + offset + static_cast<std::size_t>(c) * BytesPerSample,
                        frame + static_cast<std::size_t>(order[c]) * BytesPerSample, BytesPerSample);
        }
    }
}

}  // namespace

OggDecoder::OggDecoder() : stagingBuffer_(BlockBytes) {}

OggDecoder::~OggDecoder() {
    // ov_clear also closes the file vorbisfile took over at the open.
    if (isOpen_) ov_clear(&vorbisFile_);
}

bool OggDecoder::Open(const char* path) noexcept {
    if (isOpen_ || path == nullptr || !stagingBuffer_) return false;
    platform::FileHandle file = platform::FileHandle::Open(path, "rb");
    if (!file) return false;
    // On failure vorbisfile leaves the stream to us (FileHandle closes it);
    // on success it owns it and ov_clear closes it.
    if (ov_open(file.Get(), &vorbisFile_, nullptr, 0) != 0) return false;
    file.Release();
    isOpen_ = true;
    streamInfo_ = ov_info(&vorbisFile_, -1);
    channels_ = streamInfo_ != nullptr ? streamInfo_->channels : 0;
    if (channels_ <= 0 || channels_ > 255) {
        ov_clear(&vorbisFile_);
        isOpen_ = false;
        return false;
    }
    // ov_read hands out whole frames only; asking for less than a frame's
    // room would be refused as an error.
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(channels_) * BytesPerSample;
    blockBytes_ = BlockBytes - BlockBytes % frameBytes;
    // The channel count is that of the first logical stream and the driver's
    // extensions stay as they are, so the format is settled here.
    format_ = LookupSampleFormat(channels_, 16, 0);
    if (format_ == 0) {
        // A layout OpenAL has no format for could only be played as silence.
        ov_clear(&vorbisFile_);
        isOpen_ = false;
        return false;
    }
    return true;
}

int OggDecoder::GetFormat() noexcept { return format_; }

int OggDecoder::GetFrequency() noexcept { return frequency_; }

PcmBlock OggDecoder::Read() noexcept {
    if (!isOpen_) return {};
    filledBytes_ = 0;
    unsigned char* const staging = stagingBuffer_.Data();
    while (filledBytes_ < blockBytes_) {
        int section = 0;
        const long got = ov_read(&vorbisFile_, reinterpret_cast<char*>(staging + filledBytes_),
                                 static_cast<int>(blockBytes_ - filledBytes_), 0, BytesPerSample, 1,
                                 &section);
        if (got > 0) {
            filledBytes_ += static_cast<std::uint32_t>(got);
            continue;
        }
        // A hole (a lost or damaged page) is reported once and vorbisfile
        // carries on after it; ending the block there would end the whole
        // playback whenever the hole fell at the start of a block.
        if (got == OV_HOLE) continue;
        break;
    }
    // Open refuses a stream without its information, so it is there.
    frequency_ = static_cast<int>(streamInfo_->rate);
    if (const int* order = OpenAlOrder(channels_)) {
        ReorderFrames(staging, filledBytes_, channels_, order);
    }
    return CopyBlock(staging, filledBytes_);
}

void OggDecoder::Rewind() noexcept {
    if (isOpen_) (void)ov_pcm_seek(&vorbisFile_, 0);
}

int OggDecoder::GetKind() noexcept { return SoundKindOggVorbis; }

float OggDecoder::GetDuration() noexcept {
    if (!isOpen_) return 0.0f;
    const double total = ov_time_total(&vorbisFile_, -1);
    return total > 0.0 ? static_cast<float>(total) : 0.0f;
}

float OggDecoder::GetElapsed() noexcept {
    if (!isOpen_) return 0.0f;
    const double position = ov_time_tell(&vorbisFile_);
    return position > 0.0 ? static_cast<float>(position) : 0.0f;
}

}  // namespace ostrel
