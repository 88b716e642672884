#pragma once

namespace ostrel::bench {

// Bytes of this process resident in memory, from /proc/self/statm;
// negative when it cannot be read.
double ResidentBytes();

}  // namespace ostrel::bench
