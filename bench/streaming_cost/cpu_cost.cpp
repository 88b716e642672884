/*
 * Measures the CPU time that looping sources cost and prints it as a table. MeasureCpuCost fills a
 * CpuCost one repetition at a time: an idle device first, then for each row a window of playing
 * sources and one of bare threads, then the files given. Every source figure has the idle share of
 * its own repetition subtracted, so the idle window must come first. Each window opens and closes
 * the audio device itself, which keeps one from running on into the next. PrintCpuCost only
 * reduces the collected samples to medians and ranges, and reports whether everything played.
 */
#include "cpu_cost.h"

#include <ostrel/ostrel.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>

#include "support/clock.h"
#include "support/cpu_time.h"
#include "support/sleeping_threads.h"
#include "support/statistics.h"
#include "support/table.h"

namespace ostrel::bench::streaming {

namespace {

// A fresh Window already counts as failed; workers and playing mean something only once process is
// zero or more.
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
        // Spreads the sources over five x positions from -2 to 2; source 7, for example, gets 7 %
        // 5 - 2 = 0.
        source->SetPosition(static_cast<float>(i % 5) - 2.0f, 0.0f, -2.0f);
        sources.push_back(source);
    }
    // Threads there before any Play are the device's and the process's own;
    // those that come with the playbacks are their workers.
    const std::vector<long> before = ThreadIds();
    // With a count of 0 this holds and the loops below do nothing, so the same path measures the
    // idle device.
    bool ok = static_cast<int>(sources.size()) == count;
    // Play stands left of the &&, so it is called on every source even after an earlier one has
    // failed.
    for (ostrel::SoundSource* source : sources) ok = source->Play(file, true) && ok;
    if (ok) {
        Sleep(settle);  // past the first fills on this thread
        for (ostrel::SoundSource* source : sources) result.playing += source->IsPlaying() ? 1 : 0;
        std::vector<long> workers;
        const std::vector<long> after = ThreadIds();
        // Keeps the ids found only in the second list; set_difference needs both lists in
        // ascending order.
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::back_inserter(workers));
        // The worker readings enclose the process readings, so the work of reading the per-thread
        // counts stays out of the process figure. Each pair has its own wall clock span to divide
        // by.
        const double taskWall0 = WallSeconds();
        const double task0 = ThreadsCpuSeconds(workers);
        const double wall0 = WallSeconds();
        const double cpu0 = ProcessCpuSeconds();
        Sleep(window);
        const double cpu1 = ProcessCpuSeconds();
        const double wall1 = WallSeconds();
        const double task1 = ThreadsCpuSeconds(workers);
        const double taskWall1 = WallSeconds();
        // 0.15 CPU seconds over a 3 s window give 0.05, or 5% of one core; several busy threads
        // can take it above 1.
        result.process = (cpu1 - cpu0) / (wall1 - wall0);
        result.workers = (task1 - task0) / (taskWall1 - taskWall0);
    }
    // Also reached when a Play failed, so the device is closed before the next window opens it.
    for (ostrel::SoundSource* source : sources) source->Stop();
    TerminateAudioDevice();
    return result;
}

// Process CPU seconds per wall second while `count` bare threads sleep 1 ms
// in a loop.
double MeasureFloor(int count, double window, double settle) {
    SleepingThreads threads(count);
    Sleep(settle);
    const double wall0 = WallSeconds();
    const double cpu0 = ProcessCpuSeconds();
    Sleep(window);
    const double cpu1 = ProcessCpuSeconds();
    const double wall1 = WallSeconds();
    // Stopped after the last reading, so that joining the threads is not counted.
    threads.Stop();
    return (cpu1 - cpu0) / (wall1 - wall0);
}

}  // namespace

// Returns false with `failure` set when the idle device or a row cannot be measured, leaving
// `cost` partly filled. A file that fails only marks its own entry, and the run goes on.
bool MeasureCpuCost(const std::string& reference, const std::vector<std::string>& files,
                    const CpuSettings& settings, CpuCost& cost, std::string& failure) {
    const double window = settings.window;
    const double settle = settings.settle;
    cost = CpuCost{};
    for (int count : SourceCounts) {
        CpuRow row;
        row.sources = count;
        // Starts at the maximum so that the first std::min below takes the measured count.
        row.playing = std::numeric_limits<int>::max();
        cost.rows.push_back(row);
    }
    for (const std::string& file : files) cost.files.push_back({file, {}, false});

    for (int r = 0; r < settings.repeat; ++r) {
        const Window idle = MeasureSources(reference, 0, window, settle);
        if (idle.process < 0.0) {
            failure = "OpenAL could not be opened";
            return false;
        }
        // Stored as a percentage, while the subtractions below use the plain fraction.
        cost.idleShares.push_back(idle.process * 100);
        double referenceAtFileCount = 0.0;
        for (CpuRow& row : cost.rows) {
            const int count = row.sources;
            const Window w = MeasureSources(reference, count, window, settle);
            if (w.process < 0.0) {
                failure = std::to_string(count) + " sources could not play";
                return false;
            }
            const double floorShare = MeasureFloor(count, window, settle);
            // With 0.09 in all, 0.01 idle and 8 sources this is 0.01 CPU seconds per
            // source-second, stored as 10 ms. Nothing clamps it, so noise can make it negative.
            const double perSource = (w.process - idle.process) / count;
            const double workerPerSource = w.workers / count;
            const double floorPerThread = floorShare / count;
            row.process.push_back(w.process * 100);
            row.perSource.push_back(perSource * 1000);
            row.workerPerSource.push_back(workerPerSource * 1000);
            row.floorPerThread.push_back(floorPerThread * 1000);
            // A floor of zero records 0 rather than dividing by it, which keeps one sample per
            // repetition.
            row.ratio.push_back(floorPerThread > 0 ? perSource / floorPerThread : 0.0);
            row.workerRatio.push_back(floorPerThread > 0 ? workerPerSource / floorPerThread : 0.0);
            row.playing = std::min(row.playing, w.playing);
            // The files are compared at this same count; without a row for it the reference stays
            // 0 and their ratios are recorded as 0.
            if (count == FileSources) referenceAtFileCount = perSource;
        }
        for (FileCost& file : cost.files) {
            const Window w = MeasureSources(file.path, FileSources, window, settle);
            if (w.process < 0.0) {
                // Never cleared again, so one failed repetition marks the file as failed for the
                // whole run.
                file.failed = true;
                continue;
            }
            const double perSource = (w.process - idle.process) / FileSources;
            file.ratios.push_back(referenceAtFileCount > 0 ? perSource / referenceAtFileCount
                                                           : 0.0);
        }
    }
    return true;
}

// Prints every row and file even after a shortfall; the result is false if a row had fewer sources
// playing than asked for or a file failed.
bool PrintCpuCost(const CpuCost& cost) {
    bool ok = true;
    std::printf(
        "CPU, 16-bit stereo 44.1 kHz WAVE looping (process CPU ms per source-second, above the idle device)\n");
    std::printf("reference: the open device with nothing playing uses %s%% of one core\n",
                MeasuredRange(cost.idleShares, "%.2f").c_str());
    std::printf(
        "floor:     a bare thread sleeping 1 ms in a loop (N of them; CPU ms per thread-second)\n\n");
    Table table;
    table.Column("sources", "", 7, Align::Right)
        .Column("playing", "", 8, Align::Right)
        .Column("process CPU %", "", 22, Align::Right)
        .Column("per source-second", "", 24, Align::Right)
        .Column("of which its worker", "", 22, Align::Right)
        .Column("floor per thread-s", "", 22, Align::Right)
        .Column("per source / floor", "", 22, Align::Right);
    table.PrintHeading();
    for (const CpuRow& row : cost.rows) {
        table.PrintRow({Format("%d", row.sources), Format("%d", row.playing),
                        MeasuredRange(row.process, "%.2f"),
                        MeasuredRange(row.perSource, "%.2f", " ms"),
                        MeasuredRange(row.workerPerSource, "%.2f", " ms"),
                        MeasuredRange(row.floorPerThread, "%.2f", " ms"),
                        MeasuredRange(row.ratio, "%.2f", "x")});
        if (row.playing < row.sources) ok = false;
    }
    std::printf("\nworker thread alone / floor:");
    for (const CpuRow& row : cost.rows) {
        std::printf("  N=%d %sx", row.sources, MeasuredRange(row.workerRatio, "%.2f").c_str());
    }
    std::printf("\n(the rest of a source's cost is OpenAL Soft mixing it, and the host's share)\n");
    // Taken from the last row. At 4 ms per source-second, 1000 / 4 gives about 250 sources on one
    // core; a median of zero or below prints no estimate.
    const double perSourceAtMost = cost.rows.empty() ? 0.0 : Median(cost.rows.back().perSource);
    if (perSourceAtMost > 0) {
        std::printf("at the cost per source of N=%d, one core streams about %.0f such sources\n",
                    cost.rows.back().sources, 1000.0 / perSourceAtMost);
    }
    for (const FileCost& file : cost.files) {
        if (file.failed) {
            std::printf("%s: cannot be played\n", file.path.c_str());
            ok = false;
        } else {
            std::printf("%s at N=%d: %sx the WAVE reference per source\n", file.path.c_str(),
                        FileSources, MeasuredRange(file.ratios, "%.2f").c_str());
        }
    }
    return ok;
}

}  // namespace ostrel::bench::streaming
