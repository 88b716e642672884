// What a reverb costs: N looping sources each through a reverb of its own
// (SoundSource::AttachEffect) against the same N all in one shared reverb
// (AudioDevice::CreateEnvironment + SoundSource::SetEnvironment), against the
// same N dry, measured in the same run.
//
//   ostrel-bench-effects [--rounds R] [--seconds S] [--most N]
//
// N = 8 and 64 sources loop the reference WAVE (support/reference_wave.h:
// no decoding work, so what differs is the effects) on OpenAL Soft's null
// backend, which mixes in real time without a sound card, effects included.
// Each measurement runs in a fresh process: the device opened, the N
// sources made and routed, a window with none of them playing (what the
// effect slots cost while silent), then all of them started and a window
// with every one playing. The figure is CPU of the whole process, OpenAL
// Soft's mixer thread included. The rounds are interleaved (each round
// measures the three routings at each N, in a rotating order), and every
// ratio is taken within a round, against that round's dry run; the table
// shows medians over the rounds with the range beside them.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "effect_streams.h"
#include "streaming_yardstick/stream_run.h"
#include "support/child_process.h"
#include "support/cpu_model.h"
#include "support/null_backend.h"
#include "support/options.h"
#include "support/reference_wave.h"
#include "support/scratch_folder.h"
#include "support/statistics.h"
#include "support/table.h"

namespace {

namespace bench = ostrel::bench;
namespace effects = ostrel::bench::effects;
namespace yardstick = ostrel::bench::yardstick;
using ostrel::bench::MeasuredRange;

constexpr const char* Program = "ostrel-bench-effects";
// 64 is as many reverbs as OpenAL Soft gives auxiliary effect slots by
// default: every source of the private routing takes one.
constexpr int SourceCounts[] = {8, 64};
constexpr double Missing = std::numeric_limits<double>::quiet_NaN();

// Crosses the pipe from the child whether or not the run succeeded, so that
// the table can say why one did not.
struct Measured {
    yardstick::StreamRun run;
    bool ok = false;
    effects::Refusal refused = effects::Refusal::None;
};

// One routing at one N, over the rounds: one value per round, NaN where
// that round's run failed, so that ratios pair runs of the same round.
struct Cell {
    std::vector<double> silent;   // % of one core, the sources routed, none playing
    std::vector<double> playing;  // % of one core, every source playing
    int fewestPlaying = std::numeric_limits<int>::max();
    int underruns = 0;
    bool watched = true;
    int failures = 0;
    effects::Refusal refused = effects::Refusal::None;
};

// Per round, f(this routing's value, the dry value), where both were measured.
template <typename F>
std::vector<double> AgainstDry(const std::vector<double>& values, const std::vector<double>& dry,
                               F f) {
    std::vector<double> out;
    for (std::size_t r = 0; r < values.size() && r < dry.size(); ++r) {
        if (!std::isnan(values[r]) && !std::isnan(dry[r])) out.push_back(f(values[r], dry[r]));
    }
    return out;
}

std::string LoadAverage() {
    double load[3] = {};
    if (getloadavg(load, 3) != 3) return "unknown";
    return bench::Format("%.2f %.2f %.2f", load[0], load[1], load[2]);
}

// cells[count][routing]
using Cells = std::vector<std::vector<Cell>>;

// One run in a fresh process, added to its cell.
void MeasureOne(effects::Routing routing, const yardstick::RunSettings& settings, Cell& cell) {
    Measured measured;
    const bool crossed = bench::InChild(
        [&](Measured& out) {
            effects::RoutedStreams streams(routing);
            out.ok = yardstick::RunStreams(streams, settings, out.run);
            out.refused = streams.Refused();
            return true;
        },
        measured);
    if (crossed && measured.ok) {
        cell.silent.push_back(measured.run.idleCpu * 100);
        cell.playing.push_back(measured.run.cpu * 100);
        cell.fewestPlaying = std::min(cell.fewestPlaying, measured.run.playing);
        cell.underruns += measured.run.underruns;
        cell.watched = cell.watched && measured.run.watched;
        return;
    }
    cell.silent.push_back(Missing);
    cell.playing.push_back(Missing);
    ++cell.failures;
    if (crossed) cell.refused = measured.refused;
}

// What is wrong with a cell, or empty; `failed` is set when it was not
// measured as asked.
std::string Note(const Cell& cell, int count, bool& failed) {
    if (cell.failures > 0) {
        failed = true;
        std::string note = bench::Format("failed in %d round%s", cell.failures,
                                         cell.failures == 1 ? "" : "s");
        if (cell.refused != effects::Refusal::None) {
            note += std::string(": ") + effects::RefusalText(cell.refused);
        }
        return note;
    }
    if (cell.fewestPlaying < count) {
        failed = true;
        return bench::Format("only %d played", cell.fewestPlaying);
    }
    if (cell.underruns > 0) return bench::Format("%d underruns", cell.underruns);
    if (!cell.watched) return "underruns not watched";
    return {};
}

// The table, then what the shared reverb saves; false when a cell was not
// measured as asked.
bool Print(const std::vector<int>& counts, const Cells& cells, int rounds) {
    bench::Table table;
    table.Column("N", "", 3, bench::Align::Right)
        .Column("routing", "", 18, bench::Align::Left, "  ")
        .Column("playing", "", 7, bench::Align::Right)
        .Column("silent", "% of a core", 23, bench::Align::Right)
        .Column("playing", "% of a core", 23, bench::Align::Right)
        .Column("playing / dry", "", 21, bench::Align::Right)
        .Column("above dry, silent", "per source, % core", 23, bench::Align::Right)
        .Column("above dry, playing", "per source, % core", 23, bench::Align::Right)
        .Column("", "", 0, bench::Align::Left, "  ");
    table.PrintHeading();
    bool failed = false;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        const double n = counts[c];
        const Cell& dry = cells[c][0];
        const auto ratio = [](double v, double d) { return d > 0 ? v / d : 0.0; };
        const auto above = [n](double v, double d) { return (v - d) / n; };
        for (int k = 0; k < effects::RoutingCount; ++k) {
            const Cell& cell = cells[c][static_cast<std::size_t>(k)];
            const bool isDry = k == 0;
            const bool measured = cell.failures < rounds;
            table.PrintRow(
                {bench::Format("%d", counts[c]), effects::RoutingName(effects::Routings[k]),
                 measured ? bench::Format("%d", cell.fewestPlaying) : "-",
                 MeasuredRange(cell.silent, "%.2f"), MeasuredRange(cell.playing, "%.2f"),
                 isDry ? "1x"
                       : MeasuredRange(AgainstDry(cell.playing, dry.playing, ratio), "%.2f", "x"),
                 isDry ? "" : MeasuredRange(AgainstDry(cell.silent, dry.silent, above), "%.3f"),
                 isDry ? "" : MeasuredRange(AgainstDry(cell.playing, dry.playing, above), "%.3f"),
                 Note(cell, counts[c], failed)});
        }
    }

    std::printf("\n");
    for (std::size_t c = 0; c < counts.size(); ++c) {
        const Cell& own = cells[c][1];
        const Cell& shared = cells[c][2];
        const std::vector<double> saved = AgainstDry(own.playing, shared.playing,
                                                     [](double p, double s) { return p - s; });
        const std::vector<double> times =
            AgainstDry(own.playing, shared.playing,
                       [](double p, double s) { return s > 0 ? p / s : 0.0; });
        std::printf(
            "N=%d: one shared reverb instead of a reverb each saves %s points of a core "
            "while playing (a reverb each costs %s the shared one)\n",
            counts[c], MeasuredRange(saved, "%.1f").c_str(),
            MeasuredRange(times, "%.2f", "x").c_str());
    }
    return !failed;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    double window = 2.0;
    int most = SourceCounts[1];
    bench::Options options(Program);
    options.Whole("--rounds", "R", rounds,
                  "interleaved rounds, each measuring every routing once (default 5)");
    options.Number("--seconds", "S", window, "wall seconds of each CPU window (default 2)");
    options.Whole("--most", "N", most, "leave out the source counts above N (default 64)");
    if (const auto exit = options.Parse(argc, argv)) return *exit;
    if (rounds < 1) rounds = 1;
    if (!(window > 0.0)) window = 2.0;
    bench::UseNullBackend();

    bench::ScratchFolder folder(Program);
    const std::string reference = bench::MakeReferenceWave(folder, Program);
    if (reference.empty()) return 1;

    std::vector<int> counts;
    for (int n : SourceCounts) {
        if (n <= most) counts.push_back(n);
    }
    if (counts.empty()) counts.push_back(SourceCounts[0]);

    std::printf("Effect cost: %s, load average %s at the start\n", bench::Machine().c_str(),
                LoadAverage().c_str());
    std::printf(
        "N sources looping the 16-bit stereo 44.1 kHz WAVE reference, OpenAL Soft null backend:\n"
        "dry, each through a reverb of its own (AttachEffect), or all into one shared reverb\n"
        "(CreateEnvironment + SetEnvironment). CPU of the whole process, the mixer included;\n"
        "%d interleaved round%s, %.1f s windows, a fresh process per measurement;\n"
        "median [min-max] over the rounds, ratios within a round against its dry run.\n\n",
        rounds, rounds == 1 ? "" : "s", window);
    std::fflush(stdout);

    Cells cells(counts.size(), std::vector<Cell>(effects::RoutingCount));
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < counts.size(); ++c) {
            const yardstick::RunSettings settings{reference, counts[c], window, 0.5, 5.0};
            for (int k = 0; k < effects::RoutingCount; ++k) {
                const int which = (k + round) % effects::RoutingCount;
                MeasureOne(effects::Routings[which], settings,
                           cells[c][static_cast<std::size_t>(which)]);
            }
        }
        std::fprintf(stderr, "%s: round %d of %d done\n", Program, round + 1, rounds);
    }
    return Print(counts, cells, rounds) ? 0 : 1;
}
