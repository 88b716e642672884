#include "decoders/sndfile_reader.h"

#include <climits>
#include <cstdio>

#include "openal/sample_format.h"

namespace ostrel {

SndFileReader::~SndFileReader() { Close(); }

void SndFileReader::Close() noexcept {
    if (handle_ != nullptr) {
        SndFile().close(handle_);
        handle_ = nullptr;
    }
    info_ = SF_INFO{};
}

bool SndFileReader::Open(const char* path) noexcept {
    Close();
    framesRequested_ = 0;
    if (path == nullptr || !IsSndFileLoaded()) return false;
    // Close left the record zeroed, as sf_open wants it for reading (it
    // reads the format field only for raw files in write mode).
    handle_ = SndFile().open(path, SFM_READ, &info_);
    if (handle_ == nullptr) info_ = SF_INFO{};
    return handle_ != nullptr;
}

bool SndFileReader::IsOpen() noexcept { return handle_ != nullptr; }

bool SndFileReader::GetFormat(int& format, int& frequency, int& bytesPerFrame) noexcept {
    format = LookupSampleFormat(info_.channels, 16, 0);
    frequency = info_.samplerate;
    bytesPerFrame = info_.channels * 2;
    return true;
}

int SndFileReader::Read(void* buffer, std::uint32_t bytes) noexcept {
    if (handle_ == nullptr || buffer == nullptr || info_.channels <= 0) return 0;
    const std::uint32_t bytesPerFrame = static_cast<std::uint32_t>(info_.channels) * 2u;
    // The byte count comes back as an int, so never ask for more than fits.
    const std::uint32_t limit = bytes > static_cast<std::uint32_t>(INT_MAX)
        ? static_cast<std::uint32_t>(INT_MAX) : bytes;
    const std::uint32_t frames = limit / bytesPerFrame;
    if (frames == 0) return 0;
    framesRequested_ += frames;
    const sf_count_t got = SndFile().readfShort(handle_, static_cast<short*>(buffer), frames);
    if (got <= 0 || got > static_cast<sf_count_t>(frames)) return 0;
    return static_cast<int>(static_cast<std::uint32_t>(got) * bytesPerFrame);
}

bool SndFileReader::Rewind() noexcept {
    framesRequested_ = 0;
    if (handle_ == nullptr) return false;
    return SndFile().seek(handle_, 0, SEEK_SET) != -1;
}

}  // namespace ostrel
