#include "measure.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "support/cpu_time.h"

namespace ostrel::bench::decoders {

namespace {

// Reads the whole file once, so that every pass finds it in the page cache.
bool WarmPageCache(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> chunk(1 << 16);
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    }
    return true;
}

// CPU seconds per pass over `passes` passes, and the last pass's output.
double TimePasses(const Loop& loop, int passes, Pass& last) {
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < passes; ++i) last = loop();
    return (ThreadCpuSeconds() - start) / passes;
}

}  // namespace

bool Measure(Row& row, int repeat, double minTime, Result& result) {
    if (!WarmPageCache(row.file)) {
        row.skipped = "cannot read " + row.file;
        return false;
    }
    // One untimed pass each: it checks that both loops work on this file and
    // brings the libraries' code and tables in, then sets how many passes
    // make one timed sample long enough for the clock.
    Pass ours;
    Pass theirs;
    const double oursOnce = TimePasses(row.ours, 1, ours);
    const double theirsOnce = TimePasses(row.theirs, 1, theirs);
    if (ours.bytes == 0 || theirs.bytes == 0) {
        row.skipped = ours.bytes == 0 ? "our decoder read nothing" : "the reference read nothing";
        return false;
    }
    const double once = std::max(std::min(oursOnce, theirsOnce), 1e-6);
    result.passes = static_cast<int>(std::clamp(std::ceil(minTime / once), 1.0, 100000.0));

    std::vector<double> oursTimes;
    std::vector<double> theirTimes;
    std::vector<double> ratios;
    for (int r = 0; r < repeat; ++r) {
        // Alternating which goes first keeps a drift of the machine (clock
        // speed, other jobs) from always landing on the same side.
        double a = 0.0;
        double b = 0.0;
        if (r % 2 == 0) {
            a = TimePasses(row.ours, result.passes, ours);
            b = TimePasses(row.theirs, result.passes, theirs);
        } else {
            b = TimePasses(row.theirs, result.passes, theirs);
            a = TimePasses(row.ours, result.passes, ours);
        }
        oursTimes.push_back(a);
        theirTimes.push_back(b);
        ratios.push_back(a / std::max(b, 1e-12));
        result.sink += ours.check + theirs.check;
    }
    result.ours = Summarise(oursTimes);
    result.theirs = Summarise(theirTimes);
    result.ratio = Summarise(ratios);
    result.oursBytes = ours.bytes;
    result.theirBytes = theirs.bytes;
    result.audioSeconds = static_cast<double>(ours.bytes) / row.bytesPerAudioSecond;
    return true;
}

}  // namespace ostrel::bench::decoders
