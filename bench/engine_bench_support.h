#pragma once

// What the playback-engine benchmarks share: clocks, the generated WAVE they
// stream, a scratch folder, the engine's floor (a bare thread that sleeps
// 1 ms in a loop, as a streaming worker does between passes), the resident
// set, and the median and spread of repeated figures.

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace enginebench {

inline double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// OpenAL Soft reads its configuration once, at the first device open (also
// in forked children of a process that has opened one), so this comes first.
inline void UseNullBackend() {
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("ALSOFT_CONF", "/dev/null", 1);
}

inline void Put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

// A two-second chord, 16-bit stereo 44.1 kHz: the plain WAVE the library
// streams without decoding work, so what it costs is the engine's own.
inline bool WriteReferenceWave(const std::string& path) {
    constexpr int Rate = 44100;
    constexpr int Frames = Rate * 2;
    std::vector<std::uint8_t> wav;
    const std::uint32_t dataBytes = Frames * 4;
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    Put32(wav, 36 + dataBytes);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(wav, 16);
    Put16(wav, 1);
    Put16(wav, 2);
    Put32(wav, Rate);
    Put32(wav, Rate * 4);
    Put16(wav, 4);
    Put16(wav, 16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    Put32(wav, dataBytes);
    for (int i = 0; i < Frames; ++i) {
        const double t = static_cast<double>(i) / Rate;
        const double v = 0.2 * (std::sin(2 * 3.14159265 * 220 * t) + std::sin(2 * 3.14159265 * 277 * t));
        const auto sample = static_cast<std::int16_t>(std::lround(v * 32767));
        Put16(wav, static_cast<std::uint16_t>(sample));
        Put16(wav, static_cast<std::uint16_t>(sample));
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(wav.data(), 1, wav.size(), file) == wav.size();
    return std::fclose(file) == 0 && ok;
}

// A private folder under /tmp holding the generated reference, removed with
// everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/ostrel-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        for (const std::string& file : files_) unlink(file.c_str());
        if (!path_.empty()) rmdir(path_.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    // The path of a file in the folder, removed with it.
    std::string File(const std::string& name) {
        files_.push_back(path_ + "/" + name);
        return files_.back();
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// Writes the reference WAVE into `folder`: its path, or empty once the reason
// is on standard error.
inline std::string MakeReferenceWave(ScratchFolder& folder, const char* program) {
    if (!folder.ok()) {
        std::fprintf(stderr, "%s: cannot create a folder under /tmp\n", program);
        return {};
    }
    std::string path = folder.File("reference.wav");
    if (!WriteReferenceWave(path)) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
        return {};
    }
    return path;
}

// The engine's floor: threads that do nothing but what every streaming
// worker does at the least, check a flag and sleep 1 ms, in a loop. The
// sleep restarts after signals, as the library's does.
class SleepingThreads {
public:
    explicit SleepingThreads(int count) {
        running_.store(true, std::memory_order_release);
        threads_.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Loop(); });
    }
    ~SleepingThreads() { Stop(); }
    SleepingThreads(const SleepingThreads&) = delete;
    SleepingThreads& operator=(const SleepingThreads&) = delete;

    // Clears the flag and waits for every thread, as Stop does for a worker.
    void Stop() {
        running_.store(false, std::memory_order_release);
        for (std::thread& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }

private:
    void Loop() {
        while (running_.load(std::memory_order_acquire)) {
            timespec request{0, 1000000L};
            timespec remaining{};
            while (nanosleep(&request, &remaining) != 0) request = remaining;
        }
    }

    std::atomic<bool> running_{false};
    std::vector<std::thread> threads_;
};

// Bytes of the process resident in memory, from /proc/self/statm; negative
// when it cannot be read.
inline double ResidentBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1.0;
    unsigned long long size = 0, resident = 0;
    const int got = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    if (got != 2) return -1.0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The q-quantile (0..1) of the values, interpolated between neighbours.
inline double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, values.size() - 1);
    const double part = at - static_cast<double>(below);
    return values[below] * (1.0 - part) + values[above] * part;
}

inline double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }

// "median [low-high]" with the given format for each number.
inline std::string MedianAndRange(const std::vector<double>& values, double lowQ, double highQ,
                                  const char* format) {
    char median[32], low[32], high[32];
    std::snprintf(median, sizeof median, format, Median(values));
    std::snprintf(low, sizeof low, format, Quantile(values, lowQ));
    std::snprintf(high, sizeof high, format, Quantile(values, highQ));
    return std::string(median) + " [" + low + "-" + high + "]";
}

}  // namespace enginebench
