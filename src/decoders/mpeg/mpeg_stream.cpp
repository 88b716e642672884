#include "decoders/mpeg/mpeg_stream.h"

#include <cstring>
#include <optional>
#include <vector>

#include "decoders/mpeg/mpeg_frame_run.h"
#include "decoders/mpeg/mpeg_info_tag.h"
#include "formats/sound_content.h"
#include "openal/sample_format.h"
#include "platform/file_length.h"
#include "platform/positioned_read.h"
#include "platform/regular_file.h"

namespace ostrel {

namespace {

constexpr std::size_t Id3v1TagBytes = 128;
// ID3v2 tags skipped one after another at most: each read is one seek, and a
// file of nothing but tag headers must not take long to refuse.
constexpr int MaxLeadingTags = 4;

}  // namespace

std::int16_t ScaleMadSample(mad_fixed_t sample) {
    if (sample >= MAD_F_ONE) return 32767;
    if (sample <= -MAD_F_ONE) return -32767;
    return static_cast<std::int16_t>(sample >> (MAD_F_FRACBITS + 1 - 16));
}

MpegStream::MpegStream() noexcept {
    mad_stream_init(&madStream_);
    mad_frame_init(&madFrame_);
    mad_synth_init(&madSynth_);
    elapsed_ = mad_timer_zero;
}

MpegStream::~MpegStream() {
    mad_synth_finish(&madSynth_);
    mad_frame_finish(&madFrame_);
    mad_stream_finish(&madStream_);
}

bool MpegStream::Open(const char* path) noexcept {
    if (file_) return false;
    refusal_ = nullptr;
    if (path == nullptr) return Refuse("no path");
    file_ = platform::OpenRegularFile(path);
    if (!file_) return Refuse("not a regular file that can be read");
    MeasureAudio();
    if (audioBytes_ == 0) return Refuse("no audio in it, only tags or nothing at all");
    if (!FindAudio()) return Refuse("no run of MPEG audio frames that libmad can decode");
    if (!StartReader()) return Refuse("out of memory");
    return true;
}

bool MpegStream::Refuse(const char* why) noexcept {
    reader_.reset();
    file_.Reset();
    refusal_ = why;
    return false;
}

void MpegStream::MeasureAudio() noexcept {
    std::FILE* const file = file_.Get();
    fileSize_ = platform::FileLength(file).value_or(0);
    // The tags are measured for the length estimate and so that the search
    // for the first frame starts at the audio: a tag's picture can hold bytes
    // that look like frame headers, which libmad would decode as a burst of
    // noise. Some taggers leave an old ID3v2 tag behind the one they wrote.
    audioStart_ = 0;
    unsigned char head[formats::Id3v2HeaderBytes];
    for (int tag = 0; tag < MaxLeadingTags; ++tag) {
        if (fileSize_ - audioStart_ < formats::Id3v2HeaderBytes ||
            platform::ReadAt(file, audioStart_, head, sizeof head) != sizeof head) {
            break;
        }
        const std::uint64_t tagBytes = formats::Id3v2TagBytes(head);
        if (tagBytes == 0 || tagBytes > fileSize_ - audioStart_) break;
        audioStart_ += tagBytes;
    }
    std::uint64_t trailing = 0;
    unsigned char tail[3];
    if (fileSize_ - audioStart_ >= Id3v1TagBytes &&
        platform::ReadAt(file, fileSize_ - Id3v1TagBytes, tail, sizeof tail) == sizeof tail &&
        std::memcmp(tail, "TAG", 3) == 0) {
        trailing = Id3v1TagBytes;
    }
    audioBytes_ = fileSize_ - audioStart_ - trailing;
}

bool MpegStream::FindAudio() noexcept {
    // Open has refused a file with no audio bytes (a file whose length
    // cannot be told measures as none), so there is something to read.
    const std::uint64_t wanted = audioBytes_ < FrameRunBytes ? audioBytes_ : FrameRunBytes;
    const bool endsAudio = wanted == audioBytes_;
    const auto size = static_cast<std::size_t>(wanted);
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(size + MAD_BUFFER_GUARD);  // the guard bytes are zero
    } catch (...) {
        return false;
    }
    if (platform::ReadAt(file_.Get(), audioStart_, bytes.data(), size) != size) return false;
    const std::optional<std::size_t> run = FindFrameRun(bytes.data(), size, endsAudio);
    if (!run) return false;
    // Junk before the first frame is left out, as the tags are: libmad would
    // decode a header-like pattern in it as a frame of noise.
    audioStart_ += *run;
    audioBytes_ -= *run;
    FindAudioEnd();
    return true;
}

bool MpegStream::ReadWindow(std::uint64_t offset, std::size_t size,
                            std::vector<unsigned char>& bytes) noexcept {
    // The guard bytes after the window are the file's own where it has them.
    const std::uint64_t end = audioStart_ + audioBytes_;
    const std::uint64_t available = end - offset;
    const std::size_t wanted = available < size + MAD_BUFFER_GUARD
                                   ? static_cast<std::size_t>(available)
                                   : size + MAD_BUFFER_GUARD;
    try {
        bytes.assign(size + MAD_BUFFER_GUARD, 0);
    } catch (...) {
        return false;
    }
    // The reads leave the stream where it stands: the reader seeks to the
    // audio itself when it starts.
    return platform::ReadAt(file_.Get(), offset, bytes.data(), wanted) == wanted;
}

void MpegStream::FindAudioEnd() noexcept {
    // Without a Xing or Info frame the length is estimated from the bytes of
    // audio, so bytes after the last frame (a download finished with junk, a
    // file padded or glued to something else) must not count. A run of
    // frames in the last window means the frames go on to the end, as they
    // nearly always do: one read. Otherwise the end lies between the first
    // frames and that window, and halving the span finds the last window
    // with a run in it in a few dozen reads, whatever follows.
    constexpr std::size_t Window = 16 * 1024;
    if (audioBytes_ < 2 * Window) return;
    std::vector<unsigned char> bytes;
    const std::uint64_t end = audioStart_ + audioBytes_;
    if (!ReadWindow(end - Window, Window, bytes)) return;
    if (FindFrameRun(bytes.data(), Window, true)) return;
    std::uint64_t low = audioStart_;    // its window starts with a run
    std::uint64_t high = end - Window;  // no run starts in its window
    while (high - low > Window / 2) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (!ReadWindow(middle, Window, bytes)) return;
        if (FindFrameRun(bytes.data(), Window, false)) {
            low = middle;
        } else {
            high = middle;
        }
    }
    // The last frames lie from `low` to within a window past `high`.
    const auto span = static_cast<std::size_t>(high + Window - low);
    if (!ReadWindow(low, span, bytes)) return;
    const std::optional<std::size_t> run = FindFrameRun(bytes.data(), span, false);
    if (!run) return;
    const std::size_t runEnd = FrameRunEnd(bytes.data(), span, *run);
    if (runEnd > *run) audioBytes_ = low + runEnd - audioStart_;
}

bool MpegStream::InAudio(const unsigned char* frame) const noexcept {
    if (frame == nullptr || madStream_.bufend == nullptr) return false;
    // The buffer ends with the last byte read, or with the guard after it.
    const auto after = static_cast<std::uint64_t>(madStream_.bufend - frame) -
                       (guardAppended_ ? MAD_BUFFER_GUARD : 0);
    return after <= readBytes_ && readBytes_ - after < audioBytes_;
}

bool MpegStream::StartReader() noexcept {
    reader_.reset();
    readBytes_ = 0;
    if (std::fseek(file_.Get(), static_cast<long>(audioStart_), SEEK_SET) != 0) return false;
    reader_ = BufferedFile::Create(file_.Get());
    return reader_ != nullptr;
}

MpegStream::Refill MpegStream::RefillInput() noexcept {
    std::size_t carried = 0;
    if (madStream_.buffer != nullptr && !dropCarried_ && madStream_.next_frame != nullptr) {
        carried = static_cast<std::size_t>(madStream_.bufend - madStream_.next_frame);
        // No frame is this long; keeping a full buffer that holds none would
        // have libmad ask for more room forever.
        if (carried >= InputBytes) carried = 0;
        std::memmove(inputBuffer_, madStream_.next_frame, carried);
    }
    dropCarried_ = false;
    guardAppended_ = false;
    const std::size_t got = reader_->Read(inputBuffer_ + carried, 1, InputBytes - carried);
    readBytes_ += got;
    if (got == 0 && (reader_->AtEnd() || reader_->Error() != 0)) {
        // libmad must not point into bytes that were just moved.
        mad_stream_buffer(&madStream_, inputBuffer_, carried);
        return Refill::EndOfData;
    }
    std::size_t length = carried + got;
    if (reader_->AtEnd()) {
        // libmad decodes a frame only when MAD_BUFFER_GUARD bytes follow it;
        // zeros after the file's last frame let that frame out.
        std::memset(inputBuffer_ + length, 0, MAD_BUFFER_GUARD);
        length += MAD_BUFFER_GUARD;
        guardAppended_ = true;
    }
    mad_stream_buffer(&madStream_, inputBuffer_, length);
    madStream_.error = MAD_ERROR_NONE;
    return Refill::Data;
}

bool MpegStream::IsHeaderFrame() noexcept {
    const mad_header& header = madFrame_.header;
    if (header.layer != MAD_LAYER_III || madStream_.this_frame == nullptr ||
        madStream_.next_frame == nullptr) {
        return false;
    }
    const auto length = static_cast<std::size_t>(madStream_.next_frame - madStream_.this_frame);
    const std::optional<MpegInfoTag> tag = ReadMpegInfoTag(madStream_.this_frame, length);
    if (!tag) return false;
    // The tag is read once, at the open: the length it gives stays put.
    if (headerChecked_ || tag->frames == 0 || header.samplerate == 0) return true;
    headerFrames_ = tag->frames;
    headerSamplesPerFrame_ = 32u * MAD_NSBSAMPLES(&header);
    headerRate_ = header.samplerate;
    const std::uint64_t total = static_cast<std::uint64_t>(headerFrames_) * headerSamplesPerFrame_;
    const std::uint64_t gap = static_cast<std::uint64_t>(tag->encoderDelay) + tag->encoderPadding;
    if (tag->hasEncoderGap && gap < total) {
        trimmed_ = true;
        leadSamples_ = tag->encoderDelay + DecoderDelay;
        // LAME pads by more than the decoder's delay, so the source ends
        // inside the decoded frames; a padding that says otherwise gets no
        // more than what is there.
        sourceSamples_ = total - gap;
        if (leadSamples_ + sourceSamples_ > total) {
            sourceSamples_ = total > leadSamples_ ? total - leadSamples_ : 0;
        }
        StartTrimming();
    }
    return true;
}

void MpegStream::StartTrimming() noexcept {
    leadLeft_ = leadSamples_;
    handedOut_ = 0;
}

bool MpegStream::NextSoundFrame() noexcept {
    if ((madStream_.buffer == nullptr || dropCarried_) && RefillInput() == Refill::EndOfData) {
        return false;
    }
    for (;;) {
        if (mad_frame_decode(&madFrame_, &madStream_) != 0) {
            if (MAD_RECOVERABLE(madStream_.error)) continue;
            if (madStream_.error == MAD_ERROR_BUFLEN) {
                if (RefillInput() == Refill::EndOfData) return false;
                continue;
            }
            return false;
        }
        if (expectFirstFrame_) {
            expectFirstFrame_ = false;
            const bool isHeader = IsHeaderFrame();
            headerChecked_ = true;
            // The header frame carries no sound (libmad decodes it as silence)
            // and the frame count it gives leaves it out.
            if (isHeader) continue;
        }
        return true;
    }
}

PcmBlock MpegStream::DecodeFrame() noexcept {
    if (!reader_) return {};
    // The frames that hold only padding are not even decoded.
    if (trimmed_ && handedOut_ >= sourceSamples_) return {};
    std::size_t first = 0;
    std::size_t count = 0;
    for (;;) {
        if (!NextSoundFrame()) return {};
        // Every frame goes through the filter, also one that is dropped
        // whole: the next frame's sound depends on it.
        mad_synth_frame(&madSynth_, &madFrame_);
        count = madSynth_.pcm.length;
        if (!trimmed_) break;
        first = leadLeft_ < count ? static_cast<std::size_t>(leadLeft_) : count;
        leadLeft_ -= first;
        count -= first;
        const std::uint64_t left = sourceSamples_ - handedOut_;
        if (left < count) count = static_cast<std::size_t>(left);
        handedOut_ += count;
        if (count > 0) break;
        if (handedOut_ >= sourceSamples_) return {};
    }

    const mad_pcm& pcm = madSynth_.pcm;
    sampleRate_ = static_cast<int>(pcm.samplerate);
    // Frames libmad finds in bytes after the audio (junk it takes for
    // frames) do not set the rate the length is estimated from.
    if (InAudio(madStream_.this_frame)) {
        bitRate_ = static_cast<std::uint32_t>(madFrame_.header.bitrate);
    }
    mad_timer_add(&elapsed_, madFrame_.header.duration);
    format_ = LookupSampleFormat(2, 16, 0);

    const bool stereo = pcm.channels >= 2 && madFrame_.header.mode != MAD_MODE_SINGLE_CHANNEL;
    PcmBlock block;
    try {
        block.resize(count * 4);
    } catch (...) {
        return {};
    }
    unsigned char* out = block.data();
    const mad_fixed_t* const leftIn = pcm.samples[0] + first;
    const mad_fixed_t* const rightIn = pcm.samples[1] + first;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int16_t left = ScaleMadSample(leftIn[i]);
        const std::int16_t right = stereo ? ScaleMadSample(rightIn[i]) : left;
        const auto l = static_cast<std::uint16_t>(left);
        const auto r = static_cast<std::uint16_t>(right);
        out[0] = static_cast<unsigned char>(l & 0xff);
        out[1] = static_cast<unsigned char>(l >> 8);
        out[2] = static_cast<unsigned char>(r & 0xff);
        out[3] = static_cast<unsigned char>(r >> 8);
        out += 4;
    }
    return block;
}

void MpegStream::Rewind() noexcept {
    if (!file_) return;
    // Without a reader the next decode ends the data, as a failed seek should.
    if (!StartReader()) reader_.reset();
    elapsed_ = mad_timer_zero;
    // What is left in the buffer belongs to where the stream stood; the next
    // refill starts afresh at the first frame.
    dropCarried_ = true;
    expectFirstFrame_ = true;
    StartTrimming();
}

float MpegStream::Duration() const {
    if (trimmed_) return static_cast<float>(static_cast<double>(sourceSamples_) / headerRate_);
    if (headerFrames_ > 0 && headerRate_ > 0) {
        return static_cast<float>(static_cast<double>(headerFrames_) * headerSamplesPerFrame_ /
                                  headerRate_);
    }
    if (bitRate_ == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(audioBytes_) * 8.0 / bitRate_);
}

float MpegStream::Elapsed() const {
    // Counted in samples, so that the end of a pass lands on the duration.
    if (trimmed_) return static_cast<float>(static_cast<double>(handedOut_) / headerRate_);
    return static_cast<float>(mad_timer_count(elapsed_, MAD_UNITS_MILLISECONDS)) * 0.001f;
}

}  // namespace ostrel
