#pragma once

#include <string>

// Underruns under load: this library's streams on a few cores, each beside a
// process that spins on it, for a while; every source OpenAL stopped because
// its queue ran dry is counted, with the audio lost until the worker played
// it again.

namespace ostrel::bench::yardstick {

struct LoadSettings {
    std::string path;
    int streams = 128;
    double seconds = 60.0;
    int cores = 2;
};

// Prints the figures; the exit status for the program: 0 when the run could
// be made, whatever it found.
int RunUnderLoad(const LoadSettings& settings, const char* program);

}  // namespace ostrel::bench::yardstick
