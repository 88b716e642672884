#include "support/cpu_time.h"

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ostrel::bench {

namespace {

double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

double ProcessCpuSeconds() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }

double ThreadCpuSeconds() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }

std::vector<long> ThreadIds() {
    std::vector<long> ids;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return ids;
    while (dirent* entry = readdir(tasks)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0') ids.push_back(id);
    }
    closedir(tasks);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// From the scheduler's own count (nanoseconds, the first field of
// schedstat): threads the library started are known here only by their
// kernel ids, which no clock_gettime clock takes.
double ThreadsCpuSeconds(const std::vector<long>& ids) {
    double total = 0.0;
    for (long id : ids) {
        const std::string path = "/proc/self/task/" + std::to_string(id) + "/schedstat";
        FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr) continue;
        unsigned long long runNs = 0;
        if (std::fscanf(file, "%llu", &runNs) == 1) total += static_cast<double>(runNs) * 1e-9;
        std::fclose(file);
    }
    return total;
}

}  // namespace ostrel::bench
