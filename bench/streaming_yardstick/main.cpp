// The yardstick: this library beside two peer libraries that also stream
// files into OpenAL, and beside the floor of its design, in one run.
//
//   ostrel-bench-yardstick [--rounds R] [--seconds S] [--most N] [--no-peers]
//                          [--plot FILE.png] [--under-load S] [--cores C]
//                          [--memory-budget KIB] [FILE]
//
// N = 1, 8, 32 and 128 streams loop the same Ogg Vorbis file on OpenAL
// Soft's null backend (real-time paced, no sound), played by:
//   - Ostrel, through its public interface: a worker per source that waits
//     1 ms between passes, ten buffers of 20480 bytes;
//   - ALURE 1.2 and SFML 2.5's audio module, through theirs (bench/peers/),
//     where their Debian packages were there at build time;
//   - the floor: a bare thread per stream that waits 1 ms between passes.
// Every measurement runs in a fresh process; the rounds are interleaved (each
// round measures every way at every N, in a rotating order) and the figures
// are medians over them. After the table comes the account of a playing
// stream's memory against its floor, and with --plot a PNG of CPU and memory
// per stream against N (gnuplot).
//
// --under-load S instead runs 128 of our streams on C cores (2) beside a
// spinning process per core for S seconds and counts the underruns.
//
// --memory-budget KIB instead measures only this library and the floor at
// the largest N up to --most, prints the memory account, and fails when a
// playing stream takes more than the floor + KIB: resident memory agrees
// within about 1 % from run to run, so it can be checked, unlike the CPU
// and latency figures, which are printed.
//
// Without FILE the benchmark makes a 10 s 44.1 kHz stereo Ogg Vorbis file
// with sox and oggenc.

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "memory_floor.h"
#include "peers/peers.h"
#include "results.h"
#include "stream_run.h"
#include "support/child_process.h"
#include "support/cpu_model.h"
#include "support/null_backend.h"
#include "support/options.h"
#include "support/scratch_folder.h"
#include "support/statistics.h"
#include "support/table.h"
#include "under_load.h"

namespace {

namespace yardstick = ostrel::bench::yardstick;

constexpr const char* Program = "ostrel-bench-yardstick";
// The stream counts of the memory account: that of the streaming
// benchmark's memory figure, and the most.
constexpr int AccountCounts[] = {32, 128};

std::string MakeOgg(const ostrel::bench::ScratchFolder& folder) {
    const std::string wave = folder.File("stream.wav");
    std::string ogg = folder.File("stream.ogg");
    const std::string make =
        "sox -n -r 44100 -c 2 -b 16 '" + wave + "' synth 10 sine 220-880 pinknoise vol 0.5" +
        " >/dev/null 2>&1 && oggenc --quiet -q 5 -o '" + ogg + "' '" + wave + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return {};
    return ogg;
}

std::unique_ptr<yardstick::Streams> Make(int contender) {
    switch (contender) {
    case 0: return yardstick::MakeOstrelStreams();
    case 1: return yardstick::MakeAlureStreams();
    case 2: return yardstick::MakeSfmlStreams();
    default: return yardstick::MakeFloorThreads();
    }
}

std::string Machine() {
    utsname name{};
    uname(&name);
    return ostrel::bench::Machine() + ", Linux " + name.release;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    double window = 2.0;
    int most = yardstick::MostStreams;
    bool noPeers = false;
    std::string plot;
    double underLoad = 0.0;
    int cores = 2;
    double memoryBudget = 0.0;
    std::vector<std::string> files;
    ostrel::bench::Options options(Program);
    options.Whole("--rounds", "R", rounds,
                  "interleaved rounds, each measuring everything once (default 3)");
    options.Number("--seconds", "S", window, "wall seconds of each CPU window (default 2)");
    options.Whole("--most", "N", most, "leave out the stream counts above N (default 128)");
    options.Flag("--no-peers", noPeers, "measure only this library and the floor");
    options.Text("--plot", "FILE", plot,
                 "draw CPU and memory per stream against N into FILE (a PNG)");
    options.Number(
        "--under-load", "S", underLoad,
        "instead: 128 streams beside a spinning process per core for S seconds, counting underruns");
    options.Whole("--cores", "C", cores, "cores of the --under-load run (default 2)");
    options.Number("--memory-budget", "KIB", memoryBudget,
                   "instead: the memory account at the largest N up to --most; fails when a "
                   "playing stream takes more than the floor + KIB");
    options.Operands("FILE", 1, files,
                     "the Ogg Vorbis file every stream loops (default: a generated 10 s one)");
    if (const auto exit = options.Parse(argc, argv)) return *exit;
    if (rounds < 1) rounds = 1;
    if (!(window > 0.0)) window = 2.0;
    if (cores < 1) cores = 1;
    ostrel::bench::UseNullBackend();

    ostrel::bench::ScratchFolder folder(Program);
    const std::string path = files.empty() ? MakeOgg(folder) : files.front();
    if (path.empty()) {
        std::fprintf(stderr, "%s: sox and oggenc could not make the Ogg file\n", Program);
        return 1;
    }
    if (access(path.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "%s: cannot read %s\n", Program, path.c_str());
        return 1;
    }

    if (underLoad > 0.0) {
        return yardstick::RunUnderLoad({path, yardstick::MostStreams, underLoad, cores}, Program);
    }

    std::vector<int> counts;
    for (int n : yardstick::StreamCounts) {
        if (n <= most) counts.push_back(n);
    }
    if (counts.empty()) counts.push_back(1);
    const bool budgetOnly = memoryBudget > 0.0;
    if (budgetOnly) {
        counts = {counts.back()};
        noPeers = true;
    }

    std::vector<yardstick::Contender> contenders(4);
    contenders[0].name = "Ostrel";
    contenders[1] = {"ALURE 1.2",
                     noPeers ? "left out (--no-peers)" : yardstick::AlureMissing(),
                     false,
                     true,
                     {}};
    contenders[2] = {
        "SFML 2.5", noPeers ? "left out (--no-peers)" : yardstick::SfmlMissing(), false, true, {}};
    contenders[3].name = "floor";
    contenders[3].isFloor = true;

    std::printf("Streaming yardstick: %s\n", Machine().c_str());
    std::printf(
        "N looping streams of one 10 s 44.1 kHz stereo Ogg Vorbis file, OpenAL Soft null backend;\n"
        "%d interleaved round%s, %.1f s windows, a fresh process per measurement; medians.\n",
        rounds, rounds == 1 ? "" : "s", window);
    std::fflush(stdout);

    for (int round = 0; round < rounds; ++round) {
        for (int n : counts) {
            for (std::size_t k = 0; k < contenders.size(); ++k) {
                const std::size_t c = (k + static_cast<std::size_t>(round)) % contenders.size();
                yardstick::Contender& contender = contenders[c];
                if (!contender.missing.empty()) continue;
                const int slot = yardstick::Slot(n);
                yardstick::StreamRun run;
                const yardstick::RunSettings settings{path, n, window, 0.5, 5.0};
                const bool ok = ostrel::bench::InChild(
                    [&](yardstick::StreamRun& out) {
                        std::unique_ptr<yardstick::Streams> streams = Make(static_cast<int>(c));
                        return streams && yardstick::RunStreams(*streams, settings, out);
                    },
                    run);
                if (ok) {
                    contender.cells[slot].Add(run, window);
                } else {
                    ++contender.cells[slot].failures;
                }
            }
        }
        std::fprintf(stderr, "%s: round %d of %d done\n", Program, round + 1, rounds);
    }

    if (!budgetOnly) yardstick::PrintYardstick(contenders, counts);

    int status = 0;
    std::vector<int> accounted;
    for (int n : AccountCounts) {
        if (n <= most) accounted.push_back(n);
    }
    if (budgetOnly) accounted = counts;
    for (int n : accounted) {
        yardstick::MemoryFloor floor;
        const int slot = yardstick::Slot(n);
        const yardstick::Cell& ours = contenders[0].cells[slot];
        const yardstick::Cell& bare = contenders[3].cells[slot];
        if (ours.runs == 0 || bare.runs == 0 ||
            !yardstick::MeasureMemoryFloor(path, n, rounds, floor)) {
            std::printf("\nMemory account at N=%d: not measured\n", n);
            status = 1;
            continue;
        }
        const double above = yardstick::PrintMemoryAccount(floor, n,
                                                           ostrel::bench::Median(ours.residentKiB),
                                                           ostrel::bench::Median(bare.residentKiB));
        std::printf("  (%s)\n", floor.openAlVersion.c_str());
        if (budgetOnly && above > memoryBudget) {
            std::fprintf(stderr,
                         "%s: a playing stream takes %.1f KiB above its floor at N=%d, more "
                         "than the budget of %.0f\n",
                         Program, above, n, memoryBudget);
            status = 1;
        }
    }
    if (!plot.empty()) {
        std::string why;
        if (yardstick::DrawPlot(contenders, counts, plot, why)) {
            std::printf("\nplot: %s\n", plot.c_str());
        } else {
            std::printf("\nno plot: %s\n", why.c_str());
        }
    }
    for (const yardstick::Contender& c : contenders) {
        for (const yardstick::Cell& cell : c.cells) {
            if (cell.failures > 0 || cell.fewestPlaying < 0) status = 1;
        }
    }
    if (contenders[0].cells[yardstick::Slot(counts.front())].runs == 0) status = 1;
    return status;
}
