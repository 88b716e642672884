/*
 * Scans /proc/cpuinfo line by line and settles on the first model name it meets.
 */
#include "support/cpu_model.h"

#include <fstream>

namespace ostrel::bench {

std::string CpuModel() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            // Skips the colon and the space after it; a line ending right there gives an empty
            // name.
            if (colon != std::string::npos && colon + 2 <= line.size())
                return line.substr(colon + 2);
            break;
        }
    }
    return "unknown CPU";
}

}  // namespace ostrel::bench
