#include "decoders/wave/wav_decoder.h"

#include <cstdio>

#include "decoders/decoder_choice.h"
#include "openal/sample_format.h"
#include "platform/file_change_watch.h"
#include "platform/positioned_read.h"
#include "platform/regular_file.h"

namespace ostrel {

WavDecoder::WavDecoder() : stagingBuffer_(BlockBytes) {}

WavDecoder::~WavDecoder() = default;

bool WavDecoder::Open(const char* path) noexcept {
    Fail();  // nothing of an earlier file stays
    refusal_ = nullptr;
    if (path == nullptr) return Refuse("no path");
    if (!stagingBuffer_) return Refuse("out of memory");
    file_ = platform::OpenRegularFile(path);
    if (!file_) return Refuse("not a regular file that can be read");
    watch_.Start(file_.Get());
    switch (ParseWaveHeader(file_.Get(), layout_)) {
    case WaveParse::Ok: break;
    case WaveParse::NotWave: return Refuse("no RIFF/WAVE header with a format and a data chunk");
    case WaveParse::Unsupported:
        return Refuse(
            "a WAVE format whose fields describe no playable samples (no channels, a "
            "rate of 0 or above 768 kHz, or a block size unlike the sample width)");
    }
    if (layout_.encoding == WaveEncoding::Compressed) {
        file_.Reset();
        if (OpenThroughSndFile(path)) return true;
        if (!compressed_)
            return Refuse("a WAVE encoding read only through libsndfile, which is not installed");
        // Refusals are literals: the reason outlives the decoder that gave it.
        const char* why = compressed_->GetRefusal();
        return Refuse(why != nullptr ? why : "a WAVE encoding libsndfile does not read");
    }
    // The format's answer cannot change while the file is open: the
    // extensions it asks for belong to the device's one context.
    if (!ChooseOutput()) return Refuse("a channel layout or sample width OpenAL has no format for");
    // A recorder rewrites the header as the data grows: only the samples
    // tell a file that grew from one written over.
    watch_.Keep(static_cast<std::uint64_t>(layout_.dataOffset));
    // A trailing partial frame is never handed out: OpenAL refuses buffers
    // that are not whole frames.
    layout_.dataSize -= layout_.dataSize % layout_.blockAlign;
    Rewind();
    return true;
}

bool WavDecoder::Fail() noexcept {
    file_.Reset();
    compressed_.reset();
    layout_ = WaveLayout{};
    format_ = 0;
    remainingBytes_ = 0;
    watch_.Stop();
    changed_ = false;
    return false;
}

bool WavDecoder::Refuse(const char* why) noexcept {
    Fail();
    refusal_ = why;
    return false;
}

bool WavDecoder::OpenThroughSndFile(const char* path) noexcept {
    try {
        path_ = path;
    } catch (...) {
        return false;
    }
    compressed_ = MakeCompressedWaveDecoder();
    deliveredFrames_ = 0;
    return compressed_ && compressed_->Open(path);
}

bool WavDecoder::ChooseOutput() noexcept {
    const int channels = static_cast<int>(layout_.channels);
    const unsigned width = layout_.blockAlign / layout_.channels;
    switch (layout_.encoding) {
    case WaveEncoding::Pcm:
        sampleLayout_ = {width == 1 ? SampleEncoding::UnsignedInt : SampleEncoding::SignedInt,
                         width};
        break;
    case WaveEncoding::Float: sampleLayout_ = {SampleEncoding::Float, width}; break;
    case WaveEncoding::MuLaw: sampleLayout_ = {SampleEncoding::MuLaw, 1}; break;
    case WaveEncoding::ALaw: sampleLayout_ = {SampleEncoding::ALaw, 1}; break;
    case WaveEncoding::Compressed: return false;
    }
    const bool storedInteger = layout_.encoding == WaveEncoding::Pcm && width <= 2;
    const bool storedFloat = layout_.encoding == WaveEncoding::Float && width == 4;
    if (storedInteger || storedFloat) {
        format_ = storedFloat ? LookupSampleFormat(channels, 0, 32)
                              : LookupSampleFormat(channels, static_cast<int>(width * 8), 0);
        if (format_ != 0 && layout_.blockAlign <= BlockBytes) {
            output_ = Output::Stored;
            blockBytes_ = BlockBytes - BlockBytes % layout_.blockAlign;
            return true;
        }
    }
    // G.711 expands to 16 bits exactly; the rest keeps what it can in float.
    const bool law = layout_.encoding == WaveEncoding::MuLaw ||
                     layout_.encoding == WaveEncoding::ALaw;
    format_ = law ? 0 : LookupSampleFormat(channels, 0, 32);
    output_ = Output::Float32;
    if (format_ == 0) {
        format_ = LookupSampleFormat(channels, 16, 0);
        output_ = Output::Int16;
    }
    if (format_ == 0) return false;
    const std::uint32_t outputFrameBytes = layout_.channels *
                                           (output_ == Output::Float32 ? 4u : 2u);
    blockFrames_ = BlockBytes / outputFrameBytes;
    return blockFrames_ > 0 && layout_.blockAlign <= BlockBytes;
}

int WavDecoder::GetFormat() noexcept { return compressed_ ? compressed_->GetFormat() : format_; }

int WavDecoder::GetFrequency() noexcept {
    return compressed_ ? compressed_->GetFrequency() : static_cast<int>(layout_.sampleRate);
}

PcmBlock WavDecoder::Read() noexcept {
    if (compressed_) {
        PcmBlock block = compressed_->Read();
        deliveredFrames_ += block.size() / (std::size_t{layout_.channels} * 2);
        return block;
    }
    if (remainingBytes_ == 0 || !file_) return {};
    return output_ == Output::Stored ? ReadStored() : ReadConverted();
}

PcmBlock WavDecoder::ReadStored() noexcept {
    const std::uint32_t wanted = remainingBytes_ < blockBytes_ ? remainingBytes_ : blockBytes_;
    const std::uint64_t offset = DataPosition();
    PcmBlock block;
    try {
        block.resize(wanted);
    } catch (...) {
        return {};
    }
    // Straight from the file into the block, at the block's own offset: the
    // stdio buffer, which the header parse left a few bytes into a page,
    // would split every block into two reads and a copy, and a copy through
    // the staging buffer would add one more.
    std::size_t got = platform::ReadAt(file_.Get(), offset, block.data(), wanted);
    remainingBytes_ -= wanted;
    if (!StillTheSameSound()) return {};
    if (got < wanted) {
        // The file shrank under us: what is left is gone, and a partial frame
        // must not reach OpenAL.
        remainingBytes_ = 0;
        got -= got % layout_.blockAlign;
        block.resize(got);
    }
    return block;
}

std::uint64_t WavDecoder::DataPosition() const noexcept {
    return static_cast<std::uint64_t>(layout_.dataOffset) + (layout_.dataSize - remainingBytes_);
}

std::uint32_t WavDecoder::ReadStoredFrames(std::uint32_t frames) noexcept {
    const std::uint32_t left = remainingBytes_ / layout_.blockAlign;
    if (frames > left) frames = left;
    const std::size_t wanted = std::size_t{frames} * layout_.blockAlign;
    const std::size_t got = platform::ReadAt(file_.Get(), DataPosition(), stagingBuffer_.Data(),
                                             wanted);
    remainingBytes_ -= frames * layout_.blockAlign;
    if (!StillTheSameSound()) return 0;
    if (got < wanted) remainingBytes_ = 0;
    return static_cast<std::uint32_t>(got / layout_.blockAlign);
}

bool WavDecoder::StillTheSameSound() noexcept {
    // Looked at after the read, so that a write which lands while the block
    // is being read is seen too: its time is set before its bytes go in.
    if (!watch_.Written()) return true;
    // Written to since it was last looked at. A file that another program
    // is still recording grows, keeps the samples it had and has its header
    // rewritten with the same layout: the data it holds is still this sound.
    // Anything else (cp or cat onto it, a program saving in place, random
    // bytes over the samples, the file cut short) leaves bytes in it that
    // would be played as noise or as another sound, header kept or not.
    WaveLayout layout;
    const bool same =
        watch_.OnlyGrew() && ParseWaveHeader(file_.Get(), layout) == WaveParse::Ok &&
        layout.encoding == layout_.encoding && layout.formatTag == layout_.formatTag &&
        layout.channels == layout_.channels && layout.sampleRate == layout_.sampleRate &&
        layout.bitsPerSample == layout_.bitsPerSample && layout.blockAlign == layout_.blockAlign &&
        layout.dataOffset == layout_.dataOffset;
    if (same) {
        watch_.Accept();
        return true;
    }
    changed_ = true;
    remainingBytes_ = 0;
    return false;
}

PcmBlock WavDecoder::ReadConverted() noexcept {
    const std::uint32_t stagedFrames = BlockBytes / layout_.blockAlign;
    const std::size_t outputSampleBytes = output_ == Output::Float32 ? 4 : 2;
    PcmBlock block;
    try {
        block.resize(std::size_t{blockFrames_} * layout_.channels * outputSampleBytes);
    } catch (...) {
        return {};
    }
    // A block of output can need more stored bytes than the staging buffer
    // holds (64-bit float), so it is filled in as many reads as it takes.
    std::size_t frames = 0;
    while (frames < blockFrames_ && remainingBytes_ > 0) {
        const std::uint32_t wanted = blockFrames_ - frames < stagedFrames
                                         ? static_cast<std::uint32_t>(blockFrames_ - frames)
                                         : stagedFrames;
        const std::uint32_t got = ReadStoredFrames(wanted);
        const std::size_t samples = std::size_t{got} * layout_.channels;
        unsigned char* out = block.data() + frames * layout_.channels * outputSampleBytes;
        if (output_ == Output::Float32) {
            ConvertToFloat(sampleLayout_, stagingBuffer_.Data(), samples,
                           reinterpret_cast<float*>(out));
        } else {
            ConvertToInt16(sampleLayout_, stagingBuffer_.Data(), samples,
                           reinterpret_cast<std::int16_t*>(out));
        }
        frames += got;
        if (got < wanted) break;
    }
    block.resize(frames * layout_.channels * outputSampleBytes);
    return block;
}

void WavDecoder::Rewind() noexcept {
    if (compressed_) {
        // libsndfile cannot seek back in every compressed encoding (after a
        // seek to the start a GSM 6.10 file reads nothing), so the file is
        // opened afresh; should that fail, the data simply ends.
        deliveredFrames_ = 0;
        if (!compressed_->Open(path_.c_str())) compressed_->Rewind();
        return;
    }
    if (!file_ || changed_) return;
    if (std::fseek(file_.Get(), layout_.dataOffset, SEEK_SET) == 0) {
        remainingBytes_ = layout_.dataSize;
    } else {
        remainingBytes_ = 0;
    }
}

int WavDecoder::GetKind() noexcept { return SoundKindWave; }

float WavDecoder::GetDuration() noexcept {
    if (compressed_) return compressed_->GetDuration();
    if (layout_.dataSize == 0 || layout_.sampleRate == 0 || layout_.blockAlign == 0) return 0.0f;
    return static_cast<float>(layout_.dataSize) /
           (static_cast<float>(layout_.sampleRate) * static_cast<float>(layout_.blockAlign));
}

float WavDecoder::GetElapsed() noexcept {
    // libsndfile's reader counts the frames asked for, which runs ahead at
    // the end; the frames handed out keep the position exact.
    if (compressed_) {
        const int rate = compressed_->GetFrequency();
        return rate > 0 ? static_cast<float>(static_cast<double>(deliveredFrames_) / rate) : 0.0f;
    }
    if (layout_.dataSize == 0) return 0.0f;
    return GetDuration() * static_cast<float>(layout_.dataSize - remainingBytes_) /
           static_cast<float>(layout_.dataSize);
}

}  // namespace ostrel
