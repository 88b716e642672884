#pragma once

// Wall-clock time for the benchmarks, from the monotonic clock so that a
// clock adjustment never lands inside a measurement.

namespace ostrel::bench {

// Seconds from an arbitrary origin: only differences mean anything.
double WallSeconds();

// Sleeps at least `seconds` of wall time.
void Sleep(double seconds);

}  // namespace ostrel::bench
