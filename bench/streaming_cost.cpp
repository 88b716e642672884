// What streaming costs, in CPU and in memory, against references measured in
// the same run:
//   - CPU: process CPU seconds per source-second while N = 1, 8, 32 and 128
//     sources loop a WAVE file, above the same device with nothing playing,
//     beside the engine's floor: a bare thread that sleeps 1 ms in a loop,
//     as every streaming worker does between passes (N such threads, CPU
//     seconds per thread-second). The part spent on the sources' own worker
//     threads is shown apart from the rest (OpenAL Soft's mixing, mostly).
//   - Memory: resident set growth per source at 32 playing sources, beside
//     the growth per bare sleeping thread and the PCM a source keeps queued.
// Every figure is the median over the repetitions, with the spread
// [min-max] beside it.
//
//   ostrel-bench-streaming [--seconds S] [--repeat R] [--output] [FILE...]
//
// Runs on OpenAL Soft's null backend (real-time paced, no sound) unless
// --output is given. Each FILE is measured at 8 sources beside the generated
// 16-bit stereo 44.1 kHz WAVE reference, and reported as a ratio to it.

#include <ostrel/ostrel.h>

#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine_bench_support.h"

namespace {

using enginebench::Median;
using enginebench::Seconds;
using enginebench::Sleep;

// OpenAL Soft gives a context 256 sources unless configured otherwise, so
// 128 fit; the "playing" column shows that OpenAL really plays each.
constexpr int SourceCounts[] = {1, 8, 32, 128};
constexpr int MemorySources = 32;
constexpr int FileSources = 8;
// What a source keeps queued in OpenAL: two sets of five 20480-byte blocks.
constexpr double QueuedPcmBytes = 10 * 20480.0;

// The threads of this process, by id.
std::vector<long> TaskIds() {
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

// CPU seconds the given threads have run, from the scheduler's own count
// (nanoseconds, the first field of schedstat); a thread that has gone
// counts nothing.
double TaskCpuSeconds(const std::vector<long>& ids) {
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

struct Window {
    double process = -1.0;  // process CPU seconds per wall second; negative: failed
    double workers = 0.0;   // of which the threads the playbacks started
    int playing = 0;        // sources OpenAL reported playing before the window
};

// One window with `count` sources looping `file` (none: the idle device).
Window MeasureSources(const std::string& file, int count, double window, double settle) {
    Window result;
    ostrel::AudioDevice* device = InitAudioDevice();
    if (device == nullptr) return result;
    std::vector<ostrel::SoundSource*> sources;
    for (int i = 0; i < count; ++i) {
        ostrel::SoundSource* source = device->CreateSource();
        if (source == nullptr) break;
        source->SetPosition(static_cast<float>(i % 5) - 2.0f, 0.0f, -2.0f);
        sources.push_back(source);
    }
    // Threads there before any Play are the device's and the process's own;
    // those that come with the playbacks are their workers.
    const std::vector<long> before = TaskIds();
    bool ok = static_cast<int>(sources.size()) == count;
    for (ostrel::SoundSource* source : sources) ok = source->Play(file, true) && ok;
    if (ok) {
        Sleep(settle);  // past the first fills on this thread
        for (ostrel::SoundSource* source : sources) result.playing += source->IsPlaying() ? 1 : 0;
        std::vector<long> workers;
        const std::vector<long> after = TaskIds();
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::back_inserter(workers));
        const double taskWall0 = Seconds(CLOCK_MONOTONIC);
        const double task0 = TaskCpuSeconds(workers);
        const double wall0 = Seconds(CLOCK_MONOTONIC);
        const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        Sleep(window);
        const double cpu1 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double wall1 = Seconds(CLOCK_MONOTONIC);
        const double task1 = TaskCpuSeconds(workers);
        const double taskWall1 = Seconds(CLOCK_MONOTONIC);
        result.process = (cpu1 - cpu0) / (wall1 - wall0);
        result.workers = (task1 - task0) / (taskWall1 - taskWall0);
    }
    for (ostrel::SoundSource* source : sources) source->Stop();
    TerminateAudioDevice();
    return result;
}

// Process CPU seconds per wall second while `count` bare threads sleep 1 ms
// in a loop.
double MeasureFloor(int count, double window, double settle) {
    enginebench::SleepingThreads threads(count);
    Sleep(settle);
    const double wall0 = Seconds(CLOCK_MONOTONIC);
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    Sleep(window);
    const double cpu1 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wall1 = Seconds(CLOCK_MONOTONIC);
    threads.Stop();
    return (cpu1 - cpu0) / (wall1 - wall0);
}

struct Resident {
    double opened = 0.0;   // the device open (or nothing, for the floor)
    double created = 0.0;  // the sources made (or the threads started)
    double playing = 0.0;  // the sources playing
    double playingCount = 0.0;
};

// Runs `measure` in a child process and hands back what it found. A fresh
// process per repetition: in this one, memory an earlier run freed would be
// reused and hide the growth.
template <typename Measure>
bool InChild(Measure measure, Resident& out) {
    int channel[2];
    if (pipe(channel) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return false;
    }
    if (child == 0) {
        close(channel[0]);
        Resident found;
        const bool ok = measure(found);
        const bool sent = ok && write(channel[1], &found, sizeof found) == static_cast<ssize_t>(sizeof found);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&out);
    while (got < sizeof out) {
        const ssize_t n = read(channel[0], bytes + got, sizeof out - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == sizeof out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MeasureSourceMemory(const std::string& file, double settle, Resident& out) {
    return InChild(
        [&](Resident& found) {
            ostrel::AudioDevice* device = InitAudioDevice();
            if (device == nullptr) return false;
            Sleep(0.1);
            found.opened = enginebench::ResidentBytes();
            std::vector<ostrel::SoundSource*> sources;
            for (int i = 0; i < MemorySources; ++i) {
                ostrel::SoundSource* source = device->CreateSource();
                if (source != nullptr) sources.push_back(source);
            }
            found.created = enginebench::ResidentBytes();
            bool ok = static_cast<int>(sources.size()) == MemorySources;
            for (ostrel::SoundSource* source : sources) ok = source->Play(file, true) && ok;
            // Past the first refills of every queue, so each buffer holds data.
            Sleep(settle);
            found.playing = enginebench::ResidentBytes();
            for (ostrel::SoundSource* source : sources) found.playingCount += source->IsPlaying() ? 1 : 0;
            for (ostrel::SoundSource* source : sources) source->Stop();
            TerminateAudioDevice();
            return ok && found.opened > 0;
        },
        out);
}

bool MeasureThreadMemory(Resident& out) {
    return InChild(
        [](Resident& found) {
            found.opened = enginebench::ResidentBytes();
            enginebench::SleepingThreads threads(MemorySources);
            Sleep(0.1);
            found.created = enginebench::ResidentBytes();
            found.playing = found.created;
            threads.Stop();
            return found.opened > 0;
        },
        out);
}

std::string Range(const std::vector<double>& values, const char* format) {
    return enginebench::MedianAndRange(values, 0.0, 1.0, format);
}

std::vector<double> Scaled(std::vector<double> values, double factor) {
    for (double& v : values) v *= factor;
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    double window = 3.0;
    int repeat = 5;
    bool output = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--seconds" && i + 1 < argc) {
            window = std::atof(argv[++i]);
        } else if (word == "--repeat" && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
        } else if (word == "--output") {
            output = true;
        } else if (word == "-h" || word == "--help") {
            std::printf("usage: ostrel-bench-streaming [--seconds S] [--repeat R] [--output] [FILE...]\n");
            return 0;
        } else if (!word.empty() && word[0] == '-') {
            std::fprintf(stderr, "ostrel-bench-streaming: unknown option '%s'\n", word.c_str());
            return 2;
        } else {
            files.push_back(word);
        }
    }
    if (!(window > 0.0)) window = 3.0;
    if (repeat < 1) repeat = 1;
    const double settle = std::min(0.3, window);
    if (!output) enginebench::UseNullBackend();

    enginebench::ScratchFolder folder;
    const std::string reference = enginebench::MakeReferenceWave(folder, "ostrel-bench-streaming");
    if (reference.empty()) return 1;
    int status = 0;

    // Memory first, while this process has no threads to hand to the
    // children it forks.
    std::vector<double> createdKiB, playingKiB, threadKiB, perThreadRatio, perQueueRatio;
    double memoryPlaying = MemorySources;
    for (int r = 0; r < repeat; ++r) {
        Resident engine, floor;
        if (!MeasureSourceMemory(reference, std::max(settle, 0.2), engine) || !MeasureThreadMemory(floor)) {
            std::fprintf(stderr, "ostrel-bench-streaming: the memory run failed\n");
            return 1;
        }
        memoryPlaying = std::min(memoryPlaying, engine.playingCount);
        const double created = (engine.created - engine.opened) / MemorySources;
        const double playing = (engine.playing - engine.opened) / MemorySources;
        const double thread = (floor.created - floor.opened) / MemorySources;
        createdKiB.push_back(created / 1024);
        playingKiB.push_back(playing / 1024);
        threadKiB.push_back(thread / 1024);
        perThreadRatio.push_back(thread > 0 ? playing / thread : 0.0);
        perQueueRatio.push_back(playing / QueuedPcmBytes);
    }

    // CPU: every repetition measures the idle device, each source count and
    // each floor afresh, so that drift in the machine's load meets all alike.
    struct Row {
        std::vector<double> process, perSource, workerPerSource, floorPerThread, ratio, workerRatio;
        int playing = std::numeric_limits<int>::max();
    };
    std::vector<Row> rows(std::size(SourceCounts));
    std::vector<double> idleShares;
    std::vector<std::vector<double>> fileRatios(files.size());
    std::vector<bool> fileFailed(files.size(), false);
    for (int r = 0; r < repeat; ++r) {
        const Window idle = MeasureSources(reference, 0, window, settle);
        if (idle.process < 0.0) {
            std::fprintf(stderr, "ostrel-bench-streaming: OpenAL could not be opened\n");
            return 1;
        }
        idleShares.push_back(idle.process);
        double referenceAtFileCount = 0.0;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const int count = SourceCounts[k];
            const Window w = MeasureSources(reference, count, window, settle);
            if (w.process < 0.0) {
                std::fprintf(stderr, "ostrel-bench-streaming: %d sources could not play\n", count);
                return 1;
            }
            const double floorShare = MeasureFloor(count, window, settle);
            Row& row = rows[k];
            const double perSource = (w.process - idle.process) / count;
            const double workerPerSource = w.workers / count;
            const double floorPerThread = floorShare / count;
            row.process.push_back(w.process * 100);
            row.perSource.push_back(perSource * 1000);
            row.workerPerSource.push_back(workerPerSource * 1000);
            row.floorPerThread.push_back(floorPerThread * 1000);
            row.ratio.push_back(floorPerThread > 0 ? perSource / floorPerThread : 0.0);
            row.workerRatio.push_back(floorPerThread > 0 ? workerPerSource / floorPerThread : 0.0);
            row.playing = std::min(row.playing, w.playing);
            if (count == FileSources) referenceAtFileCount = perSource;
        }
        for (std::size_t f = 0; f < files.size(); ++f) {
            const Window w = MeasureSources(files[f], FileSources, window, settle);
            if (w.process < 0.0) {
                fileFailed[f] = true;
                continue;
            }
            const double perSource = (w.process - idle.process) / FileSources;
            fileRatios[f].push_back(referenceAtFileCount > 0 ? perSource / referenceAtFileCount : 0.0);
        }
    }

    std::printf("Streaming cost: %.1f s windows, %d repetition%s, %s; median [min-max] over repetitions\n\n",
                window, repeat, repeat == 1 ? "" : "s", output ? "default output" : "OpenAL Soft null backend");
    std::printf("CPU, 16-bit stereo 44.1 kHz WAVE looping (process CPU ms per source-second, above the idle device)\n");
    std::printf("reference: the open device with nothing playing uses %s%% of one core\n",
                Range(Scaled(idleShares, 100), "%.2f").c_str());
    std::printf("floor:     a bare thread sleeping 1 ms in a loop (N of them; CPU ms per thread-second)\n\n");
    std::printf("%7s %8s %22s %24s %22s %22s %22s\n", "sources", "playing", "process CPU %", "per source-second",
                "of which its worker", "floor per thread-s", "per source / floor");
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        std::printf("%7d %8d %22s %21s ms %19s ms %19s ms %21sx\n", SourceCounts[k], row.playing,
                    Range(row.process, "%.2f").c_str(), Range(row.perSource, "%.2f").c_str(),
                    Range(row.workerPerSource, "%.2f").c_str(), Range(row.floorPerThread, "%.2f").c_str(),
                    Range(row.ratio, "%.2f").c_str());
        if (row.playing < SourceCounts[k]) status = 1;
    }
    std::printf("\nworker thread alone / floor:");
    for (std::size_t k = 0; k < rows.size(); ++k) {
        std::printf("  N=%d %sx", SourceCounts[k], Range(rows[k].workerRatio, "%.2f").c_str());
    }
    std::printf("\n(the rest of a source's cost is OpenAL Soft mixing it, and the host's share)\n");
    const double perSource128 = Median(rows.back().perSource);
    if (perSource128 > 0) {
        std::printf("at the cost per source of N=128, one core streams about %.0f such sources\n",
                    1000.0 / perSource128);
    }
    for (std::size_t f = 0; f < files.size(); ++f) {
        if (fileFailed[f]) {
            std::printf("%s: cannot be played\n", files[f].c_str());
            status = 1;
        } else {
            std::printf("%s at N=%d: %sx the WAVE reference per source\n", files[f].c_str(), FileSources,
                        Range(fileRatios[f], "%.2f").c_str());
        }
    }

    std::printf("\nMemory, resident set growth per source at N=%d (a fresh process per repetition)\n",
                MemorySources);
    std::printf("  per source created, not playing     %s KiB\n", Range(createdKiB, "%.1f").c_str());
    std::printf("  per source playing (created too)    %s KiB   (%.0f of %d playing)\n",
                Range(playingKiB, "%.1f").c_str(), memoryPlaying, MemorySources);
    std::printf("  per bare sleeping thread            %s KiB\n", Range(threadKiB, "%.1f").c_str());
    std::printf("  playing source / bare thread        %sx\n", Range(perThreadRatio, "%.1f").c_str());
    std::printf("  playing source / its queued PCM     %sx   (10 blocks of 20480 bytes = 200 KiB)\n",
                Range(perQueueRatio, "%.2f").c_str());
    if (memoryPlaying < MemorySources) status = 1;
    return status;
}
