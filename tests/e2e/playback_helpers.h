#pragma once

// Helpers the playback scenarios share: a clock that maps what the host did
// onto the rendered file, holds that check the source while time passes, a
// timeline of changes rendered stretch by stretch, and a measure of clicks.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/scenario.h"
#include "support/signal_analysis.h"
#include "support/wav_file.h"

namespace ostrel::test {

constexpr int RenderRate = 44100;

/// The files of one rendered scenario: the input it plays, the WAV OpenAL
/// Soft renders, and the numbers the child hands back (WriteNumbers).
struct Rendered {
    TempDir dir;
    std::string input = dir.File("input.wav");
    std::string render = dir.File("render.wav");
    std::string numbers = dir.File("numbers.txt");
};

/// Seconds since the device opened. The wave backend renders in real time
/// from its open on, so a host time plus a measured latency is a position in
/// the rendered file.
class HostClock {
public:
    HostClock() : start_(std::chrono::steady_clock::now()) {}
    double Now() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

/// Lets `seconds` pass while checking that the source keeps playing (or, with
/// `playing` false, keeps not playing).
inline void Hold(SoundSource& source, double seconds, bool playing = true) {
    const auto span = std::chrono::milliseconds(static_cast<long>(seconds * 1000.0));
    if (playing) {
        EXPECT_FALSE(WaitFor([&] { return !source.IsPlaying(); }, span)) << "the sound ended early";
    } else {
        EXPECT_FALSE(WaitFor([&] { return source.IsPlaying(); }, span)) << "the source plays";
    }
}

/// Runs `body` in a child process on a device opened on OpenAL Soft's null
/// backend, and terminates the device after it.
inline void OnNullDevice(const std::function<void(AudioDevice&)>& body) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        body(*device);
        TerminateAudioDevice();
    }));
}

/// Waits for a playback that does not loop to end on its own.
inline void PlaysToItsEnd(SoundSource& source, double seconds) {
    const auto limit = std::chrono::milliseconds(static_cast<long>(seconds * 1000.0) + 3000);
    EXPECT_TRUE(WaitFor([&] { return !source.IsPlaying(); }, limit));
}

/// The largest step between neighbouring frames of one channel in the window:
/// a sine of amplitude a and frequency f never steps more than 2*pi*f*a/rate,
/// so anything well above that is a click (a jump in phase, a lost block).
inline double LargestStep(const Pcm& pcm, int channel, Window window) {
    const auto first = static_cast<std::size_t>(std::max(0.0, window.start) * pcm.rate) + 1;
    const std::size_t last =
        window.end < 0 ? pcm.Frames()
                       : std::min(pcm.Frames(), static_cast<std::size_t>(window.end * pcm.rate));
    double largest = 0.0;
    for (std::size_t i = first; i < last; ++i) {
        largest = std::max(largest, std::fabs(static_cast<double>(pcm.At(i, channel)) -
                                              pcm.At(i - 1, channel)));
    }
    return largest;
}

inline double SineStep(double frequency, double amplitude) {
    return 2.0 * M_PI * frequency * amplitude / RenderRate;
}

/// Scenarios run in a child process: what the child measured (host times,
/// flags) comes back to the test through a file.
inline void WriteNumbers(const std::string& path, const std::vector<double>& numbers) {
    std::ofstream out(path, std::ios::trunc);
    out.precision(17);
    for (double n : numbers) out << n << "\n";
}

inline std::vector<double> ReadNumbers(const std::string& path) {
    std::ifstream in(path);
    std::vector<double> numbers;
    for (double n; in >> n;) numbers.push_back(n);
    return numbers;
}

/// The first frame from `fromSeconds` on whose absolute value in any channel
/// exceeds `threshold`; -1 when there is none.
inline long FirstAboveFrom(const Pcm& pcm, double threshold, double fromSeconds) {
    const auto from = static_cast<std::size_t>(std::max(0.0, fromSeconds) * pcm.rate);
    for (std::size_t i = from; i < pcm.Frames(); ++i) {
        for (int c = 0; c < pcm.channels; ++c) {
            if (std::fabs(pcm.At(i, c)) > threshold) return static_cast<long>(i);
        }
    }
    return -1;
}

inline double Seconds(long frame) { return static_cast<double>(frame) / RenderRate; }

/// Host times of each change, turned into render windows: the stretch from
/// one change to the next, less its edges.
struct Timeline {
    std::vector<double> marks;
    double latency = 0.0;
    Window Stretch(std::size_t i) const {
        return {marks[i] + latency + 0.06, marks[i + 1] + latency - 0.03};
    }
    /// `seconds` from the start of the stretch (after its leading edge): a
    /// window of a fixed length, over which tones of whole-numbered
    /// multiples of 1 / seconds Hz do not leak into each other's levels.
    Window StretchOf(std::size_t i, double seconds) const {
        const double start = marks[i] + latency + 0.06;
        return {start, start + seconds};
    }
};

/// Whether the host kept to the timeline: every change came `stepSeconds`
/// after the one before it. On a loaded machine a thread can be held up for
/// longer than a stretch, and the windows would then measure the wrong change.
inline bool KeptToTime(const std::vector<double>& marks, double stepSeconds) {
    for (std::size_t i = 1; i + 1 < marks.size(); ++i) {
        if (std::abs(marks[i + 1] - marks[i] - stepSeconds) > 0.03) return false;
    }
    return marks.size() >= 2;
}

using TimelineStart = std::function<std::vector<SoundSource*>(AudioDevice&)>;
using TimelineStep = std::function<void(AudioDevice&)>;
/// Whether the render followed the host's marks: the wave backend mixes in
/// real time, but a mixer thread held up on a loaded machine catches up
/// later and puts the host's changes late in the file.
using RenderKeptToTime = std::function<bool(const Timeline&)>;

/// Renders a timeline: `start` sets up and plays the sources (looping, so
/// that they sound throughout) and returns those that must keep playing;
/// then `steps` run one after the other, `stepSeconds` apart. Marks the host
/// time when `start` returns, after each step, and at the end. A run the
/// host could not keep on time, or whose render `renderKept` finds out of
/// step, is rendered again, up to three times.
inline Timeline RunTimeline(const Rendered& r, const TimelineStart& start,
                            const std::vector<TimelineStep>& steps, double stepSeconds,
                            const RenderKeptToTime& renderKept = {}) {
    Timeline timeline;
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_TRUE(RunScenario(RenderTo(r.render), [&] {
            AudioDevice* device = InitAudioDevice();
            ASSERT_NE(device, nullptr);
            HostClock clock;
            const std::vector<SoundSource*> sources = start(*device);
            ASSERT_FALSE(sources.empty());
            std::vector<double> marks{clock.Now()};
            for (const auto& step : steps) {
                step(*device);
                marks.push_back(clock.Now());
                const auto span =
                    std::chrono::milliseconds(static_cast<long>(stepSeconds * 1000.0));
                EXPECT_FALSE(WaitFor(
                    [&] {
                        for (SoundSource* source : sources) {
                            if (!source->IsPlaying()) return true;
                        }
                        return false;
                    },
                    span))
                    << "a sound ended early";
            }
            marks.push_back(clock.Now());
            WriteNumbers(r.numbers, marks);
            TerminateAudioDevice();
        }));
        timeline.marks = ReadNumbers(r.numbers);
        if (!KeptToTime(timeline.marks, stepSeconds)) continue;
        if (!renderKept || renderKept(timeline)) break;
    }
    return timeline;
}

/// The latency of the render: the first sound in it, less the first mark.
inline double LatencyOf(const Pcm& out, const Timeline& timeline) {
    const long first = FirstAbove(out, 0.01);
    EXPECT_GE(first, 0) << "nothing was rendered";
    return first < 0 || timeline.marks.empty() ? 0.0 : Seconds(first) - timeline.marks[0];
}

}  // namespace ostrel::test
