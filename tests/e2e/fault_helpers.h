#pragma once

// What the fault scenarios share: figures printed for a human to collect
// (one "[figures]" line per measurement, also from scenario children, whose
// RecordProperty would be lost), the process's own resource counts, and
// knobs read from the environment.

#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace ostrel::test {

/// Prints one line "[figures] <scenario>: <what>" and flushes it, so that a
/// child that is killed afterwards still leaves it in the log.
inline void Figure(const char* scenario, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
inline void Figure(const char* scenario, const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::printf("[figures] %s: %s\n", scenario, text);
    std::fflush(stdout);
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// A positive number from the environment, or `fallback` when the
/// variable is unset or not a positive number.
inline double NumberFromEnvironment(const char* name, double fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end != text && value > 0.0 ? value : fallback;
}

/// The process's resident set, in kilobytes (0 when /proc cannot tell).
inline long ResidentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace ostrel::test
