#pragma once

#include <string>
#include <vector>

#include "stream_run.h"

// Every measurement of the run, gathered per way of streaming and per
// stream count, and the table printed from them.

namespace ostrel::bench::yardstick {

constexpr int StreamCounts[] = {1, 8, 32, 128};
constexpr int CountSlots = 4;

// Where stream count `n` is kept in StreamCounts and in a Contender's cells;
// -1 when it is none of them.
int Slot(int n);

// One way of streaming at one stream count, over the rounds.
struct Cell {
    int runs = 0;
    int failures = 0;
    std::vector<double> cpuPercent;   // per stream, % of one core above the idle device
    std::vector<double> wakeups;      // per stream per second, above the idle device
    std::vector<double> residentKiB;  // per stream, above the open device
    std::vector<double> openPlayMs;   // every stream of every round
    std::vector<double> firstAudioMs;
    std::vector<double> stopMs;
    int fewestPlaying = MostStreams;
    bool watched = true;
    int underruns = 0;
    int unrecovered = 0;
    double lostSeconds = 0.0;
    double longestGap = 0.0;
    double streamSeconds = 0.0;  // stream-seconds watched for underruns

    void Add(const StreamRun& run, double window);
};

struct Contender {
    std::string name;
    std::string missing;  // why it was not measured; empty when it was
    bool isFloor = false;
    bool isPeer = false;
    Cell cells[CountSlots];
};

// Prints the yardstick table: every figure of each way of streaming, and
// ours against the best peer and against the floor. `contenders` has ours
// first and the floor last.
void PrintYardstick(const std::vector<Contender>& contenders, const std::vector<int>& counts);

// Writes the data and draws CPU and memory per stream against N into a PNG
// at `path` with gnuplot; false, with the reason, when it cannot.
bool DrawPlot(const std::vector<Contender>& contenders, const std::vector<int>& counts,
              const std::string& path, std::string& why);

}  // namespace ostrel::bench::yardstick
