#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/wav_file.h"

namespace ostrel::test {

/// What the recorder writes: 16-bit mono PCM at 22050 Hz, moved in blocks of
/// 4410 bytes (0.1 s), behind a 46-byte header.
inline constexpr int CaptureRate = 22050;
inline constexpr std::uint32_t CaptureBlockBytes = 4410;
inline constexpr double CaptureBlockSeconds = 0.1;

std::uint32_t ReadLe32(const std::vector<std::uint8_t>& bytes, std::size_t at);
/// The size of a file; 0 when it is missing.
std::uint64_t FileSize(const std::string& path);

/// Everything the bytes of a finished recording must say: the fixed 46-byte
/// header, and two size fields that match the data really in the file.
/// Stores the data size in `dataBytes` when given.
::testing::AssertionResult IsCompleteRecording(const std::string& path,
                                               std::uint32_t* dataBytes = nullptr);

/// How long the tone at `frequency` lasts in channel 0, from the first to
/// the last 10 ms window in which it is clearly there; 0 when it never is.
double ToneSeconds(const Pcm& pcm, double frequency);

/// Waits until the file has grown by `bytes` more: whatever was played
/// before has then made it through the server's latency into the file.
bool WaitForMoreData(const std::string& path, std::uint64_t bytes,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

}  // namespace ostrel::test
