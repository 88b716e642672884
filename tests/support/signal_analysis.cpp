/*
 * Measures level, tone strength, silence and likeness in decoded recordings. The windowed
 * measurements first turn seconds into a half-open frame range clamped to the recording, so a
 * window past the end comes out empty instead of reading beyond the samples. The threshold
 * searches share one per-frame test over the channels, and the comparison of two recordings lines
 * them up by the first loud frame of each. Nothing is kept between calls.
 */
#include "support/signal_analysis.h"

#include <algorithm>
#include <cmath>

namespace ostrel::test {
namespace {

struct FrameRange {
    std::size_t begin;
    std::size_t end;
};

FrameRange Frames(const Pcm& pcm, Window window) {
    const std::size_t total = pcm.Frames();
    // A negative time maps to the end of the recording, which is how the default end of -1 works.
    // The start is raised to 0 first, so a negative start means the beginning.
    auto at = [&](double seconds) {
        if (seconds < 0) return total;
        return std::min(total, static_cast<std::size_t>(std::llround(seconds * pcm.rate)));
    };
    const std::size_t begin = std::min(total, at(std::max(0.0, window.start)));
    // Raising the end to the start keeps end - begin from wrapping below zero, as both are
    // unsigned.
    return {begin, std::max(begin, at(window.end))};
}

bool Loud(const Pcm& pcm, std::size_t frame, double threshold) {
    for (int c = 0; c < pcm.channels; ++c) {
        if (std::fabs(pcm.At(frame, c)) > threshold) return true;
    }
    return false;
}

}  // namespace

double Rms(const Pcm& pcm, int channel, Window window) {
    const FrameRange r = Frames(pcm, window);
    if (r.end == r.begin) return 0.0;
    double sum = 0.0;
    for (std::size_t i = r.begin; i < r.end; ++i) {
        const double v = pcm.At(i, channel);
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(r.end - r.begin));
}

double ToneLevel(const Pcm& pcm, int channel, double frequency, Window window) {
    const FrameRange r = Frames(pcm, window);
    const std::size_t n = r.end - r.begin;
    if (n == 0) return 0.0;
    const double w = 2.0 * M_PI * frequency / pcm.rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (std::size_t i = r.begin; i < r.end; ++i) {
        const double s = pcm.At(i, channel) + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // Rounding can leave the power just below zero, hence the clamp. A sine of amplitude A over n
    // frames sums to about A * n / 2, so 2 / n scales it back to A.
    return 2.0 * std::sqrt(std::max(0.0, power)) / static_cast<double>(n);
}

double ToneLevelNear(const Pcm& pcm, int channel, double frequency, Window window, double spread) {
    double strongest = 0.0;
    // At 440 Hz and a spread of 0.005 this goes from 437.8 to 442.2 Hz, about 45 passes over the
    // window.
    for (double f = frequency * (1.0 - spread); f <= frequency * (1.0 + spread); f += 0.1)
        strongest = std::max(strongest, ToneLevel(pcm, channel, f, window));
    return strongest;
}

long FirstAbove(const Pcm& pcm, double threshold) {
    for (std::size_t i = 0; i < pcm.Frames(); ++i) {
        if (Loud(pcm, i, threshold)) return static_cast<long>(i);
    }
    return -1;
}

long LastAbove(const Pcm& pcm, double threshold) {
    for (std::size_t i = pcm.Frames(); i-- > 0;) {
        if (Loud(pcm, i, threshold)) return static_cast<long>(i);
    }
    return -1;
}

double LongestGap(const Pcm& pcm, double threshold, Window window) {
    const FrameRange r = Frames(pcm, window);
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = r.begin; i < r.end; ++i) {
        run = Loud(pcm, i, threshold) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return pcm.rate == 0 ? 0.0 : static_cast<double>(longest) / pcm.rate;
}

double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

double AlignedDifferenceDb(const Pcm& first, const Pcm& second, double seconds) {
    const long firstStart = FirstAbove(first, 0.005);
    const long secondStart = FirstAbove(second, 0.005);
    if (firstStart < 0 || secondStart < 0) return -300.0;
    const auto frames = static_cast<std::size_t>(seconds * first.rate);
    double difference = 0.0;
    double reference = 0.0;
    for (int channel = 0; channel < std::min(first.channels, second.channels); ++channel) {
        double differs = 0.0;
        double level = 0.0;
        for (std::size_t i = 0; i < frames; ++i) {
            const std::size_t a = static_cast<std::size_t>(firstStart) + i;
            const std::size_t b = static_cast<std::size_t>(secondStart) + i;
            // Frames past either end read as silence, so a missing tail counts as difference.
            const double x = a < first.Frames() ? first.At(a, channel) : 0.0;
            const double y = b < second.Frames() ? second.At(b, channel) : 0.0;
            differs += (y - x) * (y - x);
            level += x * x;
        }
        difference = std::max(difference, differs);
        reference = std::max(reference, level);
    }
    // The floor keeps log10 away from zero when both recordings match exactly. The sums are
    // energies, hence 10 and not 20.
    return reference <= 0.0 ? -300.0 : 10.0 * std::log10(std::max(difference, 1e-30) / reference);
}

}  // namespace ostrel::test
