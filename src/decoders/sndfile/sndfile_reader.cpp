#include "decoders/sndfile/sndfile_reader.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "decoders/refused_files.h"
#include "decoders/sndfile/container_check.h"
#include "decoders/sndfile/flac_metadata_check.h"
#include "decoders/stream_decoder.h"
#include "openal/sample_format.h"
#include "platform/regular_file.h"

namespace ostrel {

SndFileReader::~SndFileReader() { Close(); }

void SndFileReader::Close() noexcept {
    if (handle_ != nullptr) {
        SndFile().close(handle_);
        handle_ = nullptr;
    }
    watch_.Stop();
    writtenOver_ = false;
    file_.Reset();
    info_ = SF_INFO{};
}

bool SndFileReader::Open(const char* path) noexcept {
    Close();
    framesRequested_ = 0;
    samples_ = Samples::Int16;
    refusal_ = nullptr;
    if (path == nullptr) return Refuse("no path");
    if (!IsSndFileLoaded()) return Refuse("libsndfile is not installed");
    // libsndfile opens by name, and would wait for a writer on a FIFO;
    // what libFLAC trusts of a FLAC stream's metadata, and libsndfile of a
    // container's chunk sizes, is checked on the same file first.
    file_ = platform::OpenRegularFile(path);
    watch_.Start(file_.Get());
    if (!file_) return Refuse("not a regular file that can be read");
    if (!FlacMetadataIsSafe(file_.Get()))
        return Refuse("FLAC metadata whose lengths do not fit its blocks or the file");
    if (!ContainerChunksFit(file_.Get()))
        return Refuse("a chunk whose size runs past its container or the end of the file");
    // Close left the record zeroed, as sf_open wants it for reading (it
    // reads the format field only for raw files in write mode).
    // libsndfile keeps some of what it took for a file it refuses (an Ogg
    // Vorbis stream it finds malformed), so the same file is not given it
    // twice.
    if (WasRefused(RefusingLibrary::SndFile, file_.Get()))
        return Refuse("libsndfile refused this file before, and it has not changed");
    handle_ = SndFile().open(path, SFM_READ, &info_);
    if (handle_ == nullptr) {
        RememberRefusal(RefusingLibrary::SndFile, file_.Get());
        return Refuse("no sound file libsndfile reads");
    }
    // libsndfile hands on the header's rate as it stands; one OpenAL cannot
    // take, or no channels, would be a playback of silence.
    if (info_.channels <= 0 || info_.samplerate <= 0 ||
        static_cast<unsigned>(info_.samplerate) > MaxSampleRate) {
        return Refuse("no channels, or a rate of 0 or above 768 kHz");
    }
    const int subformat = info_.format & SF_FORMAT_SUBMASK;
    if (subformat == SF_FORMAT_FLOAT || subformat == SF_FORMAT_DOUBLE) {
        if (SndFile().readfFloat == nullptr) {
            // The last resort of an old libsndfile: its scaled 16-bit read,
            // which brings the file's peak to full scale.
            SndFile().command(handle_, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
        } else {
            samples_ = LookupSampleFormat(info_.channels, 0, 32) != 0 ? Samples::Float32
                                                                      : Samples::FloatAsInt16;
        }
    }
    return true;
}

bool SndFileReader::Refuse(const char* why) noexcept {
    Close();
    refusal_ = why;
    return false;
}

bool SndFileReader::IsOpen() noexcept { return handle_ != nullptr; }

std::uint32_t SndFileReader::BytesPerFrame() const {
    const std::uint32_t sampleBytes = samples_ == Samples::Float32 ? 4u : 2u;
    return info_.channels > 0 ? static_cast<std::uint32_t>(info_.channels) * sampleBytes : 0u;
}

bool SndFileReader::GetFormat(int& format, int& frequency, int& bytesPerFrame) noexcept {
    format = samples_ == Samples::Float32 ? LookupSampleFormat(info_.channels, 0, 32)
                                          : LookupSampleFormat(info_.channels, 16, 0);
    frequency = info_.samplerate;
    bytesPerFrame = static_cast<int>(BytesPerFrame());
    return true;
}

int SndFileReader::Read(void* buffer, std::uint32_t bytes) noexcept {
    if (handle_ == nullptr || buffer == nullptr || info_.channels <= 0) return 0;
    if (samples_ == Samples::FloatAsInt16) return ReadFloatsAsInt16(buffer, bytes);
    const std::uint32_t bytesPerFrame = BytesPerFrame();
    // The byte count comes back as an int, so never ask for more than fits.
    const std::uint32_t limit = bytes > static_cast<std::uint32_t>(INT_MAX)
                                    ? static_cast<std::uint32_t>(INT_MAX)
                                    : bytes;
    const std::uint32_t frames = limit / bytesPerFrame;
    if (frames == 0) return 0;
    framesRequested_ += frames;
    const sf_count_t got = samples_ == Samples::Float32
                               ? SndFile().readfFloat(handle_, static_cast<float*>(buffer), frames)
                               : SndFile().readfShort(handle_, static_cast<short*>(buffer), frames);
    // Looked at after the read: a write that landed while libsndfile read
    // had its time set before its bytes went in.
    if (got <= 0 || got > static_cast<sf_count_t>(frames) || !StillTheSameFile()) return 0;
    return static_cast<int>(static_cast<std::uint32_t>(got) * bytesPerFrame);
}

int SndFileReader::ReadFloatsAsInt16(void* buffer, std::uint32_t bytes) noexcept {
    const auto channels = static_cast<std::uint32_t>(info_.channels);
    const std::uint32_t limit = bytes > static_cast<std::uint32_t>(INT_MAX)
                                    ? static_cast<std::uint32_t>(INT_MAX)
                                    : bytes;
    // The floats take twice the room of what they become.
    const std::uint32_t frames = limit / (channels * 4u);
    if (frames == 0) return 0;
    framesRequested_ += frames;
    auto* floats = static_cast<float*>(buffer);
    const sf_count_t got = SndFile().readfFloat(handle_, floats, frames);
    if (got <= 0 || got > static_cast<sf_count_t>(frames) || !StillTheSameFile()) return 0;
    const std::size_t samples = static_cast<std::size_t>(got) * channels;
    // Each short lands at or before the float it comes from, so in place works.
    auto* shorts = static_cast<std::int16_t*>(buffer);
    for (std::size_t i = 0; i < samples; ++i) {
        float value = floats[i];
        if (!(value >= -1.0f)) value = value < -1.0f ? -1.0f : 0.0f;
        if (value > 1.0f) value = 1.0f;
        shorts[i] = static_cast<std::int16_t>(std::lrint(value * 32767.0f));
    }
    return static_cast<int>(samples * 2);
}

bool SndFileReader::Rewind() noexcept {
    framesRequested_ = 0;
    if (handle_ == nullptr || !StillTheSameFile()) return false;
    return SndFile().seek(handle_, 0, SEEK_SET) != -1;
}

bool SndFileReader::StillTheSameFile() noexcept {
    if (writtenOver_) return false;
    if (!watch_.Written()) return true;
    if (watch_.OnlyGrew()) {
        watch_.Accept();
        return true;
    }
    writtenOver_ = true;
    return false;
}

}  // namespace ostrel
