#include "decoders/ogg/ogg_decoder.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "decoders/refused_files.h"
#include "decoders/stream_decoder.h"
#include "openal/sample_format.h"
#include "platform/regular_file.h"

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
                        frame + static_cast<std::size_t>(order[c]) * BytesPerSample,
                        BytesPerSample);
        }
    }
}

}  // namespace

OggDecoder::OggDecoder() : stagingBuffer_(BlockBytes) {}

OggDecoder::~OggDecoder() {
    // ov_clear also closes the file vorbisfile took over at the open.
    if (isOpen_) ov_clear(&vorbisFile_);
}

void OggDecoder::Close() noexcept {
    ov_clear(&vorbisFile_);
    isOpen_ = false;
}

bool OggDecoder::Open(const char* path) noexcept {
    if (opened_) return false;
    refusal_ = nullptr;
    if (path == nullptr) return Refuse("no path");
    if (!stagingBuffer_) return Refuse("out of memory");
    platform::FileHandle file = platform::OpenRegularFile(path);
    if (!file) return Refuse("not a regular file that can be read");
    if (!OpenStream(std::move(file), false)) return false;
    // ov_read hands out whole frames only; asking for less than a frame's
    // room would be refused as an error.
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(channels_) * BytesPerSample;
    blockBytes_ = BlockBytes - BlockBytes % frameBytes;
    // The channel count is that of the first logical stream and the driver's
    // extensions stay as they are, so the format is settled here.
    format_ = LookupSampleFormat(channels_, 16, 0);
    if (format_ == 0) {
        // A layout OpenAL has no format for could only be played as silence.
        Close();
        return Refuse("a channel layout OpenAL has no format for");
    }
    opened_ = true;
    return true;
}

bool OggDecoder::OpenStream(platform::FileHandle file, bool sameLayout) noexcept {
    // On failure vorbisfile has already released what it took (it clears
    // the structure itself) and leaves the stream to us: FileHandle closes
    // it. Not all of it: a chained file whose later link is damaged loses a
    // few bytes inside vorbisfile, so its refusal is remembered and the same
    // file is not handed to vorbisfile twice. On success vorbisfile owns the
    // stream and ov_clear closes it.
    if (WasRefused(RefusingLibrary::Vorbisfile, file.Get()))
        return Refuse("vorbisfile refused this file before, and it has not changed");
    const int opened = ov_open(file.Get(), &vorbisFile_, nullptr, 0);
    if (opened != 0) {
        RememberRefusal(RefusingLibrary::Vorbisfile, file.Get());
        switch (opened) {
        case OV_ENOTVORBIS: return Refuse("no Vorbis stream in it");
        case OV_EBADHEADER: return Refuse("its Vorbis headers are damaged");
        case OV_EVERSION: return Refuse("a Vorbis version vorbisfile does not read");
        case OV_EREAD: return Refuse("it cannot be read");
        default: return Refuse("no Vorbis headers that vorbisfile can read");
        }
    }
    file.Release();
    isOpen_ = true;
    // A regular file always seeks; without it neither the rewind nor the
    // length could be had.
    const vorbis_info* first = ov_info(&vorbisFile_, 0);
    if (ov_seekable(&vorbisFile_) == 0 || first == nullptr || first->channels <= 0 ||
        first->channels > 255 || first->rate <= 0 ||
        static_cast<unsigned long>(first->rate) > MaxSampleRate ||
        (sameLayout && (first->channels != channels_ || first->rate != rate_))) {
        Close();
        return Refuse(
            "a Vorbis stream of no channels, of more than 255, of a rate above 768 "
            "kHz, or that cannot seek");
    }
    const long links = ov_streams(&vorbisFile_);
    int playable = 0;
    double duration = 0.0;
    while (playable < links) {
        const vorbis_info* link = ov_info(&vorbisFile_, playable);
        if (link == nullptr || link->channels != first->channels || link->rate != first->rate)
            break;
        const double seconds = ov_time_total(&vorbisFile_, playable);
        if (seconds > 0.0) duration += seconds;
        ++playable;
    }
    // vorbisfile leaves a chained file, once opened, where its walk through
    // the links stopped: the first read would start at the second link.
    if (links > 1 && ov_raw_seek(&vorbisFile_, 0) != 0) {
        Close();
        return Refuse("a chained stream whose start cannot be found again");
    }
    // Only a stream that opened replaces what the last one answered.
    channels_ = first->channels;
    rate_ = static_cast<int>(first->rate);
    playableLinks_ = playable;
    duration_ = static_cast<float>(duration);
    ended_ = false;
    elapsed_ = 0.0f;
    return true;
}

bool OggDecoder::Refuse(const char* why) noexcept {
    refusal_ = why;
    return false;
}

int OggDecoder::GetFormat() noexcept { return format_; }

int OggDecoder::GetFrequency() noexcept { return frequency_; }

PcmBlock OggDecoder::Read() noexcept {
    if (!isOpen_ || ended_) return {};
    const float elapsedBefore = elapsed_;
    filledBytes_ = 0;
    unsigned char* const staging = stagingBuffer_.Data();
    while (filledBytes_ < blockBytes_) {
        int section = 0;
        const long got = ov_read(&vorbisFile_, reinterpret_cast<char*>(staging + filledBytes_),
                                 static_cast<int>(blockBytes_ - filledBytes_), 0, BytesPerSample, 1,
                                 &section);
        if (got > 0 && section >= playableLinks_) {
            // The first samples of a link in another layout: left out, and
            // the data ends before them.
            ended_ = true;
            break;
        }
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
    frequency_ = rate_;
    if (const int* order = OpenAlOrder(channels_)) {
        ReorderFrames(staging, filledBytes_, channels_, order);
    }
    // vorbisfile's position has moved past the samples left out at a link
    // of another layout; what was handed out is counted instead.
    const std::uint32_t frames = filledBytes_ /
                                 (static_cast<std::uint32_t>(channels_) * BytesPerSample);
    elapsed_ = ended_ ? elapsedBefore + static_cast<float>(frames) / static_cast<float>(rate_)
                      : GetElapsed();
    return CopyBlock(staging, filledBytes_);
}

void OggDecoder::Rewind() noexcept {
    if (!isOpen_) return;
    // Not ov_pcm_seek: its search for the first page bisects the file, and
    // in a damaged one it can land on a page inside another page's body,
    // after which libogg copies a negative length (a crash, found by the
    // fuzzer). The stream is opened afresh on the same file instead, which
    // reads it as the first open and play did. It is the same file even if
    // its name is gone; should it no longer open, or now hold another
    // layout, the data ends where it did.
    platform::FileHandle again =
        platform::ReopenAtStart(static_cast<std::FILE*>(vorbisFile_.datasource));
    Close();
    if (!again || !OpenStream(std::move(again), true)) ended_ = true;
    // What a rewind meets ends the data; it does not make the open a refusal.
    refusal_ = nullptr;
}

int OggDecoder::GetKind() noexcept { return SoundKindOggVorbis; }

float OggDecoder::GetDuration() noexcept { return opened_ ? duration_ : 0.0f; }

float OggDecoder::GetElapsed() noexcept {
    if (!opened_) return 0.0f;
    // ov_time_tell looks the position up among the links and, with no
    // position (-1 after a failed seek), reads before the first of them.
    if (!isOpen_ || ended_ || ov_pcm_tell(&vorbisFile_) < 0) return elapsed_;
    const double position = ov_time_tell(&vorbisFile_);
    return position > 0.0 ? static_cast<float>(position) : 0.0f;
}

}  // namespace ostrel
