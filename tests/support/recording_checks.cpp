/*
 * Checks finished recordings byte by byte, measures how long a tone sounds in them, and waits for
 * a growing file to gain data. IsCompleteRecording works on the raw file bytes, while ToneSeconds
 * takes decoded samples and judges them window by window through ToneLevel. WaitForMoreData polls
 * the size that FileSize reports.
 */
#include "support/recording_checks.h"

#include <filesystem>

#include "support/scenario.h"
#include "support/signal_analysis.h"

namespace ostrel::test {

// The caller must make sure that at + 3 is inside the vector. The casts come before the shifts
// because a byte of 0x80 or more shifted by 24 would overflow int.
std::uint32_t ReadLe32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint64_t FileSize(const std::string& path) {
    std::error_code error;
    // The error_code overload reports a missing file without throwing, so WaitForMoreData can
    // start before the file exists.
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

::testing::AssertionResult IsCompleteRecording(const std::string& path, std::uint32_t* dataBytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return ::testing::AssertionFailure() << path << " is missing";
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    if (bytes.size() < 46) {
        return ::testing::AssertionFailure() << path << " has only " << bytes.size() << " bytes";
    }
    // Offsets 4 and 42 (the sizes) are checked below.
    const std::uint8_t expected[46] = {
        'R',  'I',  'F', 'F', 0,   0,   0,  0, 'W', 'A',
        'V',  'E',  'f', 'm', 't', ' ', 18, 0, 0,   0,  // format chunk of 18 bytes
        1,    0,    1,   0,                             // PCM, one channel
        0x22, 0x56, 0,   0,                             // 22050 Hz
        0x44, 0xAC, 0,   0,                             // 44100 bytes per second
        2,    0,    16,  0,   0,   0,  // block align 2, 16 bits, no extra format bytes
        'd',  'a',  't', 'a', 0,   0,   0,  0};
    for (std::size_t i = 0; i < 46; ++i) {
        if ((i >= 4 && i < 8) || i >= 42) continue;
        if (bytes[i] != expected[i]) {
            return ::testing::AssertionFailure() << path << ": header byte " << i << " is "
                                                 << int(bytes[i]) << ", not " << int(expected[i]);
        }
    }
    const std::uint32_t data = ReadLe32(bytes, 42);
    // 38 is the 46-byte header less the 8 bytes of RIFF tag and size. One 4410-byte block gives a
    // RIFF size of 4448 and a length of 4456. The length is summed in 64 bits so that a large data
    // size cannot wrap.
    if (ReadLe32(bytes, 4) != data + 38 || bytes.size() != 46 + std::uint64_t{data} ||
        data % 2 != 0) {
        return ::testing::AssertionFailure()
               << path << ": RIFF size " << ReadLe32(bytes, 4) << ", data size " << data
               << ", length " << bytes.size()
               << " (want data + 38, an even data size, and 46 + data)";
    }
    if (dataBytes != nullptr) *dataBytes = data;
    return ::testing::AssertionSuccess();
}

double ToneSeconds(const Pcm& pcm, double frequency) {
    const double step = 0.01;
    double first = -1.0;
    double last = -1.0;
    for (double at = 0.0; at + step <= pcm.Seconds(); at += step) {
        // Quiet windows between two hits still count: hits starting at 0.05 s and 0.20 s give 0.21
        // - 0.05 = 0.16 s.
        if (ToneLevel(pcm, 0, frequency, Window{at, at + step}) > 0.1) {
            if (first < 0) first = at;
            last = at + step;
        }
    }
    return first < 0 ? 0.0 : last - first;
}

bool WaitForMoreData(const std::string& path, std::uint64_t bytes,
                     std::chrono::milliseconds timeout) {
    const std::uint64_t target = FileSize(path) + bytes;
    return WaitFor([&] { return FileSize(path) >= target; }, timeout);
}

}  // namespace ostrel::test
