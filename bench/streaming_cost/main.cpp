// What streaming costs, in CPU and in memory, against references measured in
// the same run:
//   - CPU (cpu_cost.h): process CPU seconds per source-second while N = 1,
//     8, 32 and 128 sources loop a WAVE file, above the same device with
//     nothing playing, beside the engine's floor: a bare thread that sleeps
//     1 ms in a loop, as every streaming worker does between passes.
//   - Memory (source_memory.h): resident set growth per source at 32
//     playing sources, beside the growth per bare sleeping thread and the
//     PCM a source keeps queued.
// Every figure is the median over the repetitions, with the spread
// [min-max] beside it.
//
//   ostrel-bench-streaming [--seconds S] [--repeat R] [--output] [FILE...]
//
// Runs on OpenAL Soft's null backend (real-time paced, no sound) unless
// --output is given. Each FILE is measured at 8 sources beside the generated
// 16-bit stereo 44.1 kHz WAVE reference, and reported as a ratio to it.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu_cost.h"
#include "source_memory.h"
#include "support/null_backend.h"
#include "support/options.h"
#include "support/reference_wave.h"
#include "support/scratch_folder.h"
#include "support/table.h"

namespace {

constexpr const char* Program = "ostrel-bench-streaming";

}  // namespace

int main(int argc, char** argv) {
    namespace bench = ostrel::bench;
    namespace streaming = ostrel::bench::streaming;
    double window = 3.0;
    int repeat = 5;
    bool output = false;
    std::vector<std::string> files;
    bench::Options options(Program);
    options.Number("--seconds", "S", window, "wall seconds of each CPU window (default 3)");
    options.Whole("--repeat", "R", repeat, "repetitions of every measurement (default 5)");
    options.Flag("--output", output,
                 "play through the default output, not OpenAL Soft's null backend");
    options.Operands("FILE", 0, files,
                     bench::Format("a file measured at %d sources beside the WAVE reference",
                                   streaming::FileSources));
    if (const auto exit = options.Parse(argc, argv)) return *exit;
    if (!(window > 0.0)) window = 3.0;
    if (repeat < 1) repeat = 1;
    const double settle = std::min(0.3, window);
    if (!output) bench::UseNullBackend();

    bench::ScratchFolder folder;
    const std::string reference = bench::MakeReferenceWave(folder, Program);
    if (reference.empty()) return 1;

    // Memory first, while this process has no threads to hand to the
    // children it forks.
    streaming::MemoryCost memory;
    if (!streaming::MeasureSourceMemory(reference, settle, repeat, memory)) {
        std::fprintf(stderr, "%s: the memory run failed\n", Program);
        return 1;
    }
    streaming::CpuCost cpu;
    std::string failure;
    if (!streaming::MeasureCpuCost(reference, files, {window, settle, repeat}, cpu, failure)) {
        std::fprintf(stderr, "%s: %s\n", Program, failure.c_str());
        return 1;
    }

    std::printf(
        "Streaming cost: %.1f s windows, %d repetition%s, %s; median [min-max] over repetitions\n\n",
        window, repeat, repeat == 1 ? "" : "s",
        output ? "default output" : "OpenAL Soft null backend");
    const bool cpuOk = streaming::PrintCpuCost(cpu);
    const bool memoryOk = streaming::PrintSourceMemory(memory);
    return cpuOk && memoryOk ? 0 : 1;
}
