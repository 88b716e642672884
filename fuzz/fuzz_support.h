#pragma once

// What every fuzz target shares: the process set up as a host's would be
// (OpenAL Soft on its null backend with a current context, the allocator,
// libopenmpt, libsndfile), the input written to a file in memory (the decoders
// take paths), and one drive of a decoder through Open, Read and Rewind as
// the streaming engine makes it, with every block handed to an OpenAL
// buffer and the decoder's promises checked on the way.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "decoders/stream_decoder.h"

namespace ostrel::fuzz {

/// The largest heap growth one input may cause, whatever the decoder: a
/// file of a few kilobytes has no business holding more.
constexpr std::size_t HeapGrowthLimit = std::size_t{64} << 20;

/// Follows the peak of what the process holds on the heap from its
/// construction on.
class HeapWatch {
public:
    HeapWatch();
    /// Aborts when the peak has grown past HeapGrowthLimit; `during` names
    /// the step in the message.
    void Check(const char* during) const;

private:
    long long start_;
};

/// Aborts when OSTREL_FUZZ_OPEN_LIMIT_MS is set and more milliseconds than it
/// says have passed since `start` (a measuring run sets it; fuzzing under
/// load would report the machine's slowness, so it is off by default). With
/// OSTREL_FUZZ_REPORT_OPEN set, the slowest open is printed at exit.
void CheckOpenTime(std::chrono::steady_clock::time_point start);

/// Sets the process up, once; later calls do nothing.
void PrepareProcess();

/// Writes the input to a file named `input.<extension>` (no dot when the
/// extension is empty) in a private folder on a memory file system, and
/// returns its path. Every call rewrites the same file.
const std::string& WriteInput(const std::uint8_t* data, std::size_t size,
                              const std::string& extension);

/// How far DriveDecoder goes with one input.
struct DriveLimits {
    int blocks = 64;      ///< Reads in all
    int endRewinds = 2;   ///< rewinds at the end of the data, as a looping source makes
    int midRewindAt = 3;  ///< a rewind after this many blocks; negative: none
    bool queue = false;   ///< also queue the buffers on a source, as the engine does
};

/// Opens `path` with `decoder` and, when that succeeds, reads, rewinds and
/// asks for the times as the engine would, handing every block to
/// alBufferData. A broken promise (a block of no OpenAL format, a partial
/// frame, a rate out of range, a time that is not a number, a block OpenAL
/// refuses, more heap than HeapGrowthLimit) aborts with a line saying which.
void DriveDecoder(StreamDecoder& decoder, const std::string& path, const DriveLimits& limits = {});

/// Prints `what` and aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] void Broken(const std::string& what);

}  // namespace ostrel::fuzz
