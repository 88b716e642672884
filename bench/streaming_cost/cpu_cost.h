#pragma once

#include <string>
#include <vector>

// What streaming costs in CPU: process CPU seconds per source-second while
// N sources loop the reference WAVE, above the same device with nothing
// playing, beside the engine's floor (N bare threads sleeping 1 ms in a
// loop, CPU seconds per thread-second). The part spent on the sources' own
// worker threads is kept apart from the rest (OpenAL Soft's mixing, mostly).

namespace ostrel::bench::streaming {

// OpenAL Soft gives a context 256 sources unless configured otherwise, so
// 128 fit; the "playing" column shows that OpenAL really plays each.
constexpr int SourceCounts[] = {1, 8, 32, 128};
// How many sources play each file given on the command line.
constexpr int FileSources = 8;

struct CpuSettings {
    double window = 3.0;  // seconds measured per figure
    double settle = 0.3;  // seconds left to pass after starting, unmeasured
    int repeat = 5;
};

// One source count's figures, one value per repetition, in the units shown.
struct CpuRow {
    int sources = 0;
    int playing = 0;                      // the fewest OpenAL reported playing
    std::vector<double> process;          // % of one core
    std::vector<double> perSource;        // ms per source-second, above the idle device
    std::vector<double> workerPerSource;  // of which the source's worker thread
    std::vector<double> floorPerThread;   // ms per bare thread-second
    std::vector<double> ratio;            // per source / floor
    std::vector<double> workerRatio;      // worker alone / floor
};

// A file given on the command line, per source against the reference at
// FileSources sources.
struct FileCost {
    std::string path;
    std::vector<double> ratios;
    bool failed = false;
};

struct CpuCost {
    std::vector<double> idleShares;  // % of one core for the device playing nothing
    std::vector<CpuRow> rows;        // one per SourceCounts
    std::vector<FileCost> files;
};

// Every repetition measures the idle device, each source count, each floor
// and each file afresh, so that drift in the machine's load meets all
// alike. False, with `failure` saying why, when the device cannot be opened
// or a count of sources cannot play the reference.
bool MeasureCpuCost(const std::string& reference, const std::vector<std::string>& files,
                    const CpuSettings& settings, CpuCost& cost, std::string& failure);

// Prints the CPU section; false when a source or a file did not play.
bool PrintCpuCost(const CpuCost& cost);

}  // namespace ostrel::bench::streaming
