#pragma once

#include <string>

namespace ostrel::bench {

// The processor's model name from /proc/cpuinfo, for the heading of a
// table of timings; "unknown CPU" when it cannot be read.
std::string CpuModel();

// "<CpuModel()>, <n> cores online": the machine in the first line of a
// benchmark's output.
std::string Machine();

}  // namespace ostrel::bench
