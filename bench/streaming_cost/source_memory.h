#pragma once

#include <string>
#include <vector>

// What a playing source costs in memory: resident set growth per source at
// MemorySources playing sources, beside the growth per bare sleeping thread
// and the PCM a source keeps queued in OpenAL.

namespace ostrel::bench::streaming {

constexpr int MemorySources = 32;

// One value per repetition, each from a fresh process.
struct MemoryCost {
    std::vector<double> createdKiB;      // per source created, not playing
    std::vector<double> playingKiB;      // per source playing (created too)
    std::vector<double> threadKiB;       // per bare sleeping thread
    std::vector<double> perThreadRatio;  // playing source / bare thread
    std::vector<double> perQueueRatio;   // playing source / its queued PCM
    double playing = MemorySources;      // the fewest sources playing in a repetition
};

// Forks a child per measurement: call it while this process has no threads
// of its own. False when a child could not measure.
bool MeasureSourceMemory(const std::string& reference, double settle, int repeat, MemoryCost& cost);

// Prints the memory section; false when not every source played.
bool PrintSourceMemory(const MemoryCost& cost);

}  // namespace ostrel::bench::streaming
