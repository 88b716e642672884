#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::tools {

/// Makes the WAVE file at `path`, whose "data" chunk runs to the end of the
/// file (as the tools' renders and recordings do), say what it holds: the
/// RIFF and data sizes set from the file's length, a trailing partial frame
/// cut off. A writer stopped half-way leaves sizes that are zero or short;
/// after this any program reads what reached the disk.
///
/// Makes only system calls that are safe in a signal handler and allocates
/// nothing. Returns the bytes of sound data, or -1 when the file is no WAVE
/// file, or cannot be read or written.
long long FinishWaveFile(const char* path) noexcept;

/// The shape of a PCM WAVE file and whether any sample is not zero.
struct WaveSummary {
    bool valid = false;  ///< a WAVE file with a "fmt " and a "data" chunk
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::uint64_t frames = 0;
    bool holdsSound = false;      ///< a sample other than zero (integer PCM only)
    std::uint64_t samples = 0;    ///< samples in all channels (16-bit PCM only)
    std::uint64_t fullScale = 0;  ///< of those, samples at full scale: clipped, likely
};

/// Reads the whole file. A file that is no WAVE file gives `valid` false.
WaveSummary SummariseWave(const std::string& path);

/// The 44-byte header of a 16-bit PCM WAVE file with its two sizes left 0:
/// WaveWriter::Close, or FinishWaveFile, sets them from what was written.
constexpr std::size_t PcmWaveHeaderBytes = 44;
void FillPcmWaveHeader(unsigned char (&header)[PcmWaveHeaderBytes], int channels, int rate);

/// Writes a 16-bit PCM WAVE file, samples interleaved as given. Used for the
/// tool's own mono downmix.
class WaveWriter {
public:
    WaveWriter() = default;
    ~WaveWriter();
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    /// Creates the file (failing when it exists); false with errno set.
    bool Open(const std::string& path, int channels, int rate);
    /// Appends samples in [-1, 1] (clipped), interleaved; false on a write error.
    bool Write(const float* samples, std::size_t count);
    /// Completes the header and closes; false on a write error.
    bool Close();

private:
    int fd_ = -1;
    std::string path_;
    std::vector<unsigned char> block_;
};

}  // namespace ostrel::tools
