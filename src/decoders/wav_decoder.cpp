#include "decoders/wav_decoder.h"

#include "openal/sample_format.h"

namespace ostrel {

WavDecoder::WavDecoder() : stagingBuffer_(BlockBytes) {}

bool WavDecoder::Open(const char* path) noexcept {
    file_.Reset();
    remainingBytes_ = 0;
    format_ = 0;
    if (!stagingBuffer_ || path == nullptr) return false;
    file_ = platform::FileHandle::Open(path, "rb");
    if (!file_) return false;
    // The lookup gives 0 for every width OpenAL has no format for (24-bit
    // PCM, 64-bit float), so it also refuses what cannot be played. Its
    // answer cannot change while the file is open: the extensions it asks
    // for belong to the device's one context.
    if (ParseWaveHeader(file_.Get(), layout_) == WaveParse::Ok) {
        const int channels = static_cast<int>(layout_.channels);
        const int bits = static_cast<int>(layout_.bitsPerSample);
        format_ = layout_.isFloat ? LookupSampleFormat(channels, 0, bits)
                                  : LookupSampleFormat(channels, bits, 0);
    }
    if (format_ == 0 || layout_.blockAlign > BlockBytes) {
        format_ = 0;
        file_.Reset();
        return false;
    }
    // A trailing partial frame is never handed out: OpenAL refuses buffers
    // that are not whole frames.
    layout_.dataSize -= layout_.dataSize % layout_.blockAlign;
    blockBytes_ = BlockBytes - BlockBytes % layout_.blockAlign;
    Rewind();
    return true;
}

int WavDecoder::GetFormat() noexcept { return format_; }

int WavDecoder::GetFrequency() noexcept { return static_cast<int>(layout_.sampleRate); }

PcmBlock WavDecoder::Read() noexcept {
    if (remainingBytes_ == 0 || !file_) return {};
    const std::uint32_t wanted = remainingBytes_ < blockBytes_ ? remainingBytes_ : blockBytes_;
    std::size_t got = std::fread(stagingBuffer_.Data(), 1, wanted, file_.Get());
    remainingBytes_ -= wanted;
    if (got < wanted) {
        // The file shrank under us: what is left is gone, and a partial frame
        // must not reach OpenAL.
        remainingBytes_ = 0;
        got -= got % layout_.blockAlign;
    }
    return CopyBlock(stagingBuffer_.Data(), got);
}

void WavDecoder::Rewind() noexcept {
    if (!file_) return;
    if (std::fseek(file_.Get(), layout_.dataOffset, SEEK_SET) == 0) {
        remainingBytes_ = layout_.dataSize;
    } else {
        remainingBytes_ = 0;
    }
}

int WavDecoder::GetKind() noexcept { return SoundKindWave; }

float WavDecoder::GetDuration() noexcept {
    if (layout_.dataSize == 0 || layout_.sampleRate == 0 || layout_.blockAlign == 0) return 0.0f;
    return static_cast<float>(layout_.dataSize) /
           (static_cast<float>(layout_.sampleRate) * static_cast<float>(layout_.blockAlign));
}

float WavDecoder::GetElapsed() noexcept {
    if (layout_.dataSize == 0) return 0.0f;
    return GetDuration() * static_cast<float>(layout_.dataSize - remainingBytes_) /
           static_cast<float>(layout_.dataSize);
}

}  // namespace ostrel
