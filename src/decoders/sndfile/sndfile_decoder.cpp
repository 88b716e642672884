#include "decoders/sndfile/sndfile_decoder.h"

#include "runtime/make_unique_or_null.h"

namespace ostrel {

SndFileDecoder::SndFileDecoder()
    : reader_(MakeUniqueOrNull<SndFileReader>()), stagingBuffer_(BlockBytes) {}

bool SndFileDecoder::Open(const char* path) noexcept {
    refusal_ = nullptr;
    if (!reader_ || !stagingBuffer_) {
        refusal_ = "out of memory";
        return false;
    }
    const bool opened = reader_->Open(path);
    // Even a failed open sets the format: 0 channels give format 0, rate 0.
    int bytesPerFrame = 0;
    reader_->GetFormat(format_, frequency_, bytesPerFrame);
    if (!opened) {
        refusal_ = reader_->Refusal();
        return false;
    }
    // A layout OpenAL has no format for (3 channels, or 5.1 without the
    // multi-channel extension) could only be played as silence.
    if (format_ == 0) {
        refusal_ = "a channel layout OpenAL has no format for";
        return false;
    }
    return true;
}

int SndFileDecoder::GetFormat() noexcept { return format_; }

int SndFileDecoder::GetFrequency() noexcept { return frequency_; }

PcmBlock SndFileDecoder::Read() noexcept {
    if (!reader_ || !stagingBuffer_) return {};
    const int got = reader_->Read(stagingBuffer_.Data(), BlockBytes);
    if (got <= 0) return {};
    return CopyBlock(stagingBuffer_.Data(), static_cast<std::size_t>(got));
}

void SndFileDecoder::Rewind() noexcept {
    if (reader_) (void)reader_->Rewind();
}

int SndFileDecoder::GetKind() noexcept { return SoundKindSndFile; }

float SndFileDecoder::GetDuration() noexcept {
    if (!reader_ || frequency_ <= 0) return 0.0f;
    // The whole 64-bit count: its low 32 bits alone would wrap for files
    // past 2^32 frames.
    const sf_count_t frames = reader_->Info().frames;
    if (frames <= 0 || frames == SF_COUNT_MAX) return 0.0f;
    return static_cast<float>(static_cast<double>(frames) / frequency_);
}

float SndFileDecoder::GetElapsed() noexcept {
    if (!reader_ || frequency_ <= 0) return 0.0f;
    return static_cast<float>(static_cast<double>(reader_->FramesRequested()) / frequency_);
}

}  // namespace ostrel
