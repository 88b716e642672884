/*
 * Scans /proc/cpuinfo for its first "model name" line and joins the name with the count of online
 * cores.
 */
#include "support/cpu_model.h"

#include <unistd.h>

#include <fstream>

#include "support/table.h"

namespace ostrel::bench {

std::string CpuModel() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            // Skips the colon and the space after it; the length check keeps substr from throwing
            // when nothing follows the colon.
            if (colon != std::string::npos && colon + 2 <= line.size())
                return line.substr(colon + 2);
            break;
        }
    }
    return "unknown CPU";
}

std::string Machine() {
    return Format("%s, %ld cores online", CpuModel().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace ostrel::bench
