#pragma once

#include <cstdint>
#include <string>

#include "pass.h"
#include "support/statistics.h"

// Timing our loop against the reference on the same file, in the same run.

namespace ostrel::bench::decoders {

// One decoder against its reference: a row of the table.
struct Row {
    std::string name;
    std::string reference;  // what the reference loop calls
    std::string file;
    Loop ours;
    Loop theirs;
    std::string skipped;  // why the row could not run, empty when it ran
    // What one second of the file is in the blocks our loop hands out
    // (16-bit stereo 44.1 kHz; twice that where they are 32-bit float).
    double bytesPerAudioSecond = BytesPerAudioSecond;
};

struct Result {
    Spread ours;    // CPU seconds of one pass
    Spread theirs;  // CPU seconds of one reference pass
    Spread ratio;   // ours / reference, taken per repetition
    double audioSeconds = 0.0;
    int passes = 1;  // passes in one timed sample
    std::uint64_t oursBytes = 0;
    std::uint64_t theirBytes = 0;
    unsigned sink = 0;  // the passes' checks, for the caller to keep
};

// `repeat` samples of each loop, each at least `minTime` CPU seconds long.
// False, with the reason in row.skipped, when the file cannot be read or a
// loop reads nothing of it.
bool Measure(Row& row, int repeat, double minTime, Result& result);

}  // namespace ostrel::bench::decoders
