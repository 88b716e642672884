/*
 * Forwards playback calls to one MpegStream, which the first Open builds and later ones reuse;
 * until then the getters give fixed fallbacks.
 */
#include "decoders/mpeg/mp3_decoder.h"

#include "decoders/mpeg/mpeg_stream.h"
#include "runtime/make_unique_or_null.h"

namespace ostrel {

// Defined here, where MpegStream is a complete type, because unique_ptr needs that to delete it.
Mp3Decoder::Mp3Decoder() = default;
Mp3Decoder::~Mp3Decoder() = default;

bool Mp3Decoder::Open(const char* path) noexcept {
    if (!stream_) {
        stream_ = MakeUniqueOrNull<MpegStream>();
        if (!stream_) return false;
    }
    // A failed open keeps the stream object, so GetRefusal can still pass on its reason.
    return stream_->Open(path);
}

const char* Mp3Decoder::GetRefusal() const noexcept {
    return stream_ ? stream_->Refusal() : "out of memory";
}

int Mp3Decoder::GetFormat() noexcept { return stream_ ? stream_->Format() : 0; }

int Mp3Decoder::GetFrequency() noexcept { return stream_ ? stream_->SampleRate() : 44100; }

PcmBlock Mp3Decoder::Read() noexcept { return stream_ ? stream_->DecodeFrame() : PcmBlock(); }

void Mp3Decoder::Rewind() noexcept {
    if (stream_) stream_->Rewind();
}

int Mp3Decoder::GetKind() noexcept { return SoundKindMpeg; }

float Mp3Decoder::GetDuration() noexcept { return stream_ ? stream_->Duration() : 0.0f; }

float Mp3Decoder::GetElapsed() noexcept { return stream_ ? stream_->Elapsed() : 0.0f; }

}  // namespace ostrel
