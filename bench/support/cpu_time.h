#pragma once

#include <vector>

// CPU time: of the whole process, of the calling thread, and of chosen
// threads of the process (to tell a playback's workers from OpenAL Soft's
// mixer). All in seconds from an arbitrary origin.

namespace ostrel::bench {

double ProcessCpuSeconds();
double ThreadCpuSeconds();

// The ids of this process's threads, sorted.
std::vector<long> ThreadIds();

// CPU seconds the given threads of this process have run; a thread that
// has gone counts nothing.
double ThreadsCpuSeconds(const std::vector<long>& ids);

}  // namespace ostrel::bench
