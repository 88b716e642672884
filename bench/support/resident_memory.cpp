/*
 * Reads the second field of statm, the resident size in pages, and multiplies it by the system's
 * page size to get bytes.
 */
#include "support/resident_memory.h"

#include <unistd.h>

#include <cstdio>

namespace ostrel::bench {

double ResidentBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1.0;
    unsigned long long size = 0, resident = 0;
    const int got = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    if (got != 2) return -1.0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

}  // namespace ostrel::bench
