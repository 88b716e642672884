/*
 * Turns the raw rounds into figures per stream, then into a text table and a plot. Cell::Add folds
 * each StreamRun into a Cell, and PrintYardstick and DrawPlot read the finished cells, so all
 * adding comes first. NaN stands for a figure that does not exist: it prints as a dash and yields
 * no ratio. Both readers find a cell through Slot and index with its answer unchecked, so `counts`
 * may hold only values from StreamCounts.
 */
#include "results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "support/statistics.h"
#include "support/table.h"

namespace ostrel::bench::yardstick {

// Takes in one round that gave figures; `failures` is a separate count, left alone here.
// Process-wide figures lose their idle baseline and are shared out over the streams: with 8
// streams, 0.05 CPU seconds per second against 0.01 idle adds 0.04 / 8 * 100 = 0.5 percent.
void Cell::Add(const StreamRun& run, double window) {
    ++runs;
    // At least 1, so a run with no streams does not divide by zero.
    const double n = run.count > 0 ? run.count : 1;
    cpuPercent.push_back((run.cpu - run.idleCpu) / n * 100.0);
    wakeups.push_back((run.wakeups - run.idleWakeups) / n);
    residentKiB.push_back((run.rssPlaying - run.rssDevice) / n / 1024.0);
    // Times of all rounds are pooled, so their median is over streams, not over rounds. The loop
    // ends at `started`, so streams that never started add no times.
    for (int i = 0; i < run.started; ++i) {
        openPlayMs.push_back(run.openPlay[i] * 1e3);
        stopMs.push_back(run.stop[i] * 1e3);
        // A negative time means the audio was never seen; keeping it would pull the median down.
        // This list can therefore be shorter than openPlayMs.
        if (run.firstAudio[i] >= 0.0) firstAudioMs.push_back(run.firstAudio[i] * 1e3);
    }
    fewestPlaying = std::min(fewestPlaying, run.playing);
    // One round without OpenAL's events leaves the cell unwatched for good, and its underrun
    // figure becomes a dash instead of a partial sum.
    watched = watched && run.watched;
    underruns += run.underruns;
    unrecovered += run.unrecovered;
    lostSeconds += run.lostSeconds;
    longestGap = std::max(longestGap, run.longestGap);
    streamSeconds += run.count * window;
}

namespace {

// One block of the table. `format` must take a single double, and a lower figure must be the
// better one, since the best peer is chosen as the smallest.
struct Metric {
    const char* title;
    const char* format;
    // When false, the floor's column and the ratio to it show a dash.
    bool floorHasIt;
    bool ratios;  // a count of events has no meaningful ratio
    // The figure of a cell; NaN when there is none.
    std::function<double(const Cell&)> value;
};

double MedianOrNan(const std::vector<double>& values) {
    return values.empty() ? std::nan("") : Median(values);
}

std::string CellText(double value, const char* format) {
    return std::isnan(value) ? std::string("-") : Format(format, value);
}

std::string Ratio(double ours, double other) {
    if (std::isnan(ours) || std::isnan(other)) return "-";
    // With idle figures subtracted, a baseline can come out at zero or below, where a quotient
    // means nothing. Ours then counts as equal if it is not above zero either.
    if (other <= 0.0) return ours <= 0.0 ? "1.00x" : "-";
    return Format("%.2fx", ours / other);
}

}  // namespace

int Slot(int n) {
    for (int i = 0; i < CountSlots; ++i) {
        if (StreamCounts[i] == n) return i;
    }
    return -1;
}

void PrintYardstick(const std::vector<Contender>& contenders, const std::vector<int>& counts) {
    const std::vector<Metric> metrics = {
        {"CPU per stream, % of one core (above the same device playing nothing)", "%.3f", true,
         true, [](const Cell& c) { return MedianOrNan(c.cpuPercent); }},
        {"Wake-ups per stream per second (context switches, above the idle device)", "%.1f", true,
         true, [](const Cell& c) { return MedianOrNan(c.wakeups); }},
        {"Open + play, ms per stream (floor: start a thread)", "%.3f", true, true,
         [](const Cell& c) { return MedianOrNan(c.openPlayMs); }},
        {"Time to first audio, ms (from the open + play call until the mixer has taken samples of the "
         "first buffer)",
         "%.1f", false, true, [](const Cell& c) { return MedianOrNan(c.firstAudioMs); }},
        {"Stop, ms per stream (floor: clear the flag, join the thread)", "%.3f", true, true,
         [](const Cell& c) { return MedianOrNan(c.stopMs); }},
        {"RSS per extra stream, KiB (above the open device)", "%.1f", true, true,
         [](const Cell& c) { return MedianOrNan(c.residentKiB); }},
        {"Underruns seen (sources OpenAL stopped on an empty queue; all rounds)", "%.0f", false,
         false,
         [](const Cell& c) { return c.watched ? static_cast<double>(c.underruns) : std::nan(""); }},
    };

    // The columns follow the order in which each row is filled below: N, the contenders as given,
    // then the two ratios.
    Table table;
    table.Column("N", "", 5, Align::Right);
    for (const Contender& c : contenders) table.Column(c.name, "", 12, Align::Right, "  ");
    table.Column("ours/best peer", "", 15, Align::Right, "  ")
        .Column("ours/floor", "", 11, Align::Right, "  ");

    for (const Metric& metric : metrics) {
        std::printf("\n%s\n", metric.title);
        table.PrintHeading();
        for (int n : counts) {
            const int slot = Slot(n);
            std::vector<std::string> row{Format("%d", n)};
            double ours = std::nan("");
            double bestPeer = std::nan("");
            double floor = std::nan("");
            for (const Contender& c : contenders) {
                const Cell& cell = c.cells[slot];
                double value = std::nan("");
                if (c.missing.empty() && cell.runs > 0 && (metric.floorHasIt || !c.isFloor)) {
                    value = metric.value(cell);
                }
                // "n/a" marks a contender that was not measured at all, a dash one figure that is
                // absent.
                row.push_back(c.missing.empty() ? CellText(value, metric.format) : "n/a");
                if (c.isFloor) {
                    floor = value;
                } else if (c.isPeer) {
                    // The isnan test lets the first real figure in, as comparing with NaN is
                    // false. Peers at 3.0, none and 2.0 leave 2.0, and ours at 1.0 then prints
                    // 0.50x.
                    if (!std::isnan(value) && (std::isnan(bestPeer) || value < bestPeer))
                        bestPeer = value;
                } else {
                    ours = value;
                }
            }
            row.push_back(metric.ratios ? Ratio(ours, bestPeer) : "-");
            row.push_back(metric.ratios && metric.floorHasIt ? Ratio(ours, floor) : "-");
            table.PrintRow(row);
        }
    }

    std::printf("\nStreams playing at the end of each window (fewest over the rounds):");
    for (const Contender& c : contenders) {
        if (!c.missing.empty() || c.isFloor) continue;
        std::printf("  %s", c.name.c_str());
        for (int n : counts) std::printf(" %d/%d", c.cells[Slot(n)].fewestPlaying, n);
    }
    std::printf("\n");
    for (const Contender& c : contenders) {
        if (!c.missing.empty() || c.isFloor) continue;
        for (int n : counts) {
            const Cell& cell = c.cells[Slot(n)];
            if (cell.underruns == 0) continue;
            std::printf(
                "%s at N=%d: %d underruns in %.0f stream-seconds, %.1f ms of audio lost, longest gap "
                "%.1f ms, %d not recovered\n",
                c.name.c_str(), n, cell.underruns, cell.streamSeconds, cell.lostSeconds * 1e3,
                cell.longestGap * 1e3, cell.unrecovered);
        }
    }
    for (const Contender& c : contenders) {
        if (!c.missing.empty())
            std::printf("%s: not measured: %s\n", c.name.c_str(), c.missing.c_str());
        for (int n : counts) {
            const Cell& cell = c.cells[Slot(n)];
            if (cell.failures > 0) {
                std::printf("%s at N=%d: %d of %d rounds failed\n", c.name.c_str(), n,
                            cell.failures, cell.failures + cell.runs);
            }
        }
    }
}

bool DrawPlot(const std::vector<Contender>& contenders, const std::vector<int>& counts,
              const std::string& path, std::string& why) {
    // The data stays on disk beside the picture after gnuplot has read it.
    const std::string data = path + ".dat";
    FILE* out = std::fopen(data.c_str(), "w");
    if (out == nullptr) {
        why = "cannot write " + data;
        return false;
    }
    std::fprintf(
        out, "# N, then per way of streaming: CPU %% of a core per stream, RSS KiB per stream\n");
    for (int n : counts) {
        const int slot = Slot(n);
        std::fprintf(out, "%d", n);
        for (const Contender& c : contenders) {
            const Cell& cell = c.cells[slot];
            // A cell with a run has at least one value in both lists, so Median never gets an
            // empty one. Contenders without figures still write two NaN columns, which keeps the
            // column numbers of the others fixed.
            const bool has = c.missing.empty() && cell.runs > 0;
            std::fprintf(out, " %g %g", has ? Median(cell.cpuPercent) : std::nan(""),
                         has ? Median(cell.residentKiB) : std::nan(""));
        }
        std::fprintf(out, "\n");
    }
    // Closing flushes the data, which gnuplot must find complete when it opens the file by name.
    std::fclose(out);

    FILE* gnuplot = popen("gnuplot 2>&1", "w");
    // popen starts a shell, so a gnuplot that is not installed usually passes here and shows only
    // in the status from pclose.
    if (gnuplot == nullptr) {
        why = "gnuplot cannot be started";
        return false;
    }
    std::fprintf(gnuplot,
                 "set terminal pngcairo size 960,400 font 'Sans,10'\n"
                 "set output '%s'\n"
                 "set datafile missing 'nan'\n"
                 "set multiplot layout 1,2\n"
                 "set logscale x 2\nset xrange [0.8:160]\nset xtics (1, 8, 32, 128)\n"
                 "set xlabel 'looping Ogg streams (N)'\nset key top right\nset grid\n",
                 path.c_str());
    const char* const panels[] = {"CPU per stream, % of one core", "RSS per extra stream, KiB"};
    for (int panel = 0; panel < 2; ++panel) {
        std::fprintf(gnuplot, "set title '%s'\nset ylabel '%s'\nset yrange [0:*]\nplot ",
                     panels[panel], panel == 0 ? "% of a core" : "KiB");
        // Tracks the comma between curves; the index cannot, because the first contender may be
        // skipped.
        bool first = true;
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            if (!contenders[i].missing.empty()) continue;
            // Column 1 is N and contender i owns columns 2 + 2i (CPU) and 3 + 2i (RSS): for i = 1,
            // the memory panel reads column 5.
            std::fprintf(gnuplot, "%s'%s' using 1:%zu with linespoints lw 2 pt 7 title '%s'",
                         first ? "" : ", ", data.c_str(),
                         2 + 2 * i + static_cast<std::size_t>(panel), contenders[i].name.c_str());
            first = false;
        }
        std::fprintf(gnuplot, "\n");
    }
    std::fprintf(gnuplot, "unset multiplot\n");
    // Waits for gnuplot to exit, so the picture is finished before success is reported.
    const int status = pclose(gnuplot);
    if (status != 0) {
        why = "gnuplot failed (is gnuplot installed? scripts/install-deps.sh bench installs it)";
        return false;
    }
    return true;
}

}  // namespace ostrel::bench::yardstick
