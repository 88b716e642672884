/*
 * Measures in forked children how much the resident set grows per playing source and per bare
 * sleeping thread, then turns the growth into KiB and ratios. Each child fills a Resident with
 * readings taken at successive stages, which InChild hands back to the parent. MeasureSourceMemory
 * runs one child of each kind per repetition and appends the results to MemoryCost, whose vectors
 * PrintSourceMemory then summarises.
 */
#include "source_memory.h"

#include <ostrel/ostrel.h>

#include <algorithm>
#include <cstdio>

#include "support/child_process.h"
#include "support/clock.h"
#include "support/resident_memory.h"
#include "support/sleeping_threads.h"
#include "support/statistics.h"

namespace ostrel::bench::streaming {

namespace {

// What a source keeps queued in OpenAL: two sets of five 20480-byte blocks.
constexpr double QueuedPcmBytes = 10 * 20480.0;

// Readings are bytes for the whole process, so they mean something only as differences from
// opened.
struct Resident {
    double opened = 0.0;   // the device open (or nothing, for the floor)
    double created = 0.0;  // the sources made (or the threads started)
    double playing = 0.0;  // the sources playing
    double playingCount = 0.0;
};

bool MeasureSources(const std::string& file, double settle, Resident& out) {
    return InChild(
        [&](Resident& found) {
            ostrel::AudioDevice* device = InitAudioDevice();
            if (device == nullptr) return false;
            Sleep(0.1);
            // The baseline comes after the device is open, which keeps the device's own memory out
            // of the per-source figures.
            found.opened = ResidentBytes();
            std::vector<ostrel::SoundSource*> sources;
            for (int i = 0; i < MemorySources; ++i) {
                ostrel::SoundSource* source = device->CreateSource();
                if (source != nullptr) sources.push_back(source);
            }
            found.created = ResidentBytes();
            bool ok = static_cast<int>(sources.size()) == MemorySources;
            // Play stands left of && so that it runs for each source even after one has failed.
            for (ostrel::SoundSource* source : sources) ok = source->Play(file, true) && ok;
            // Past the first refills of every queue, so each buffer holds data.
            Sleep(settle);
            found.playing = ResidentBytes();
            // A source that has stopped lowers the count without failing the child;
            // PrintSourceMemory judges the count later.
            for (ostrel::SoundSource* source : sources)
                found.playingCount += source->IsPlaying() ? 1 : 0;
            for (ostrel::SoundSource* source : sources) source->Stop();
            TerminateAudioDevice();
            return ok && found.opened > 0;
        },
        out);
}

bool MeasureThreads(Resident& out) {
    return InChild(
        [](Resident& found) {
            found.opened = ResidentBytes();
            SleepingThreads threads(MemorySources);
            Sleep(0.1);
            found.created = ResidentBytes();
            // Bare threads have no separate playing stage, so this repeats the reading.
            found.playing = found.created;
            threads.Stop();
            return found.opened > 0;
        },
        out);
}

}  // namespace

bool MeasureSourceMemory(const std::string& reference, double settle, int repeat,
                         MemoryCost& cost) {
    // The reset also puts playing back to MemorySources, the starting point for the minimum taken
    // below.
    cost = MemoryCost{};
    // Every queue needs its first refills behind it, however short the windows.
    settle = std::max(settle, 0.2);
    for (int r = 0; r < repeat; ++r) {
        Resident engine, floor;
        if (!MeasureSources(reference, settle, engine) || !MeasureThreads(floor)) return false;
        cost.playing = std::min(cost.playing, engine.playingCount);
        // Growth of 8 MiB over 32 sources gives 262144 bytes each: 256 KiB, or 1.28 times the
        // 204800 queued bytes.
        const double created = (engine.created - engine.opened) / MemorySources;
        const double playing = (engine.playing - engine.opened) / MemorySources;
        const double thread = (floor.created - floor.opened) / MemorySources;
        cost.createdKiB.push_back(created / 1024);
        cost.playingKiB.push_back(playing / 1024);
        cost.threadKiB.push_back(thread / 1024);
        // Thread growth can come out zero or negative; recording 0.0 then avoids a meaningless
        // quotient and keeps the vectors equally long.
        cost.perThreadRatio.push_back(thread > 0 ? playing / thread : 0.0);
        cost.perQueueRatio.push_back(playing / QueuedPcmBytes);
    }
    return true;
}

bool PrintSourceMemory(const MemoryCost& cost) {
    std::printf(
        "\nMemory, resident set growth per source at N=%d (a fresh process per repetition)\n",
        MemorySources);
    std::printf("  per source created, not playing     %s KiB\n",
                MeasuredRange(cost.createdKiB, "%.1f").c_str());
    std::printf("  per source playing (created too)    %s KiB   (%.0f of %d playing)\n",
                MeasuredRange(cost.playingKiB, "%.1f").c_str(), cost.playing, MemorySources);
    std::printf("  per bare sleeping thread            %s KiB\n",
                MeasuredRange(cost.threadKiB, "%.1f").c_str());
    std::printf("  playing source / bare thread        %sx\n",
                MeasuredRange(cost.perThreadRatio, "%.1f").c_str());
    std::printf(
        "  playing source / its queued PCM     %sx   (10 blocks of 20480 bytes = %.0f KiB)\n",
        MeasuredRange(cost.perQueueRatio, "%.2f").c_str(), QueuedPcmBytes / 1024);
    return cost.playing >= MemorySources;
}

}  // namespace ostrel::bench::streaming
