/*
 * Takes one way of streaming through a complete measured run and fills a StreamRun. An idle window
 * with the stream objects made but silent gives the baseline, then the streams are started and
 * timed one by one while FirstAudio listens on a thread of its own, and a second window of the
 * same length measures them playing under a SourceWatch. Stops are timed last. The order matters:
 * each reading is meaningful only at its own stage, and the caller subtracts the idle figures from
 * the playing ones.
 */
#include "stream_run.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "source_watch.h"
#include "support/clock.h"
#include "support/cpu_time.h"
#include "support/resident_memory.h"

namespace ostrel::bench::yardstick {

namespace {

// Voluntary and forced switches together; the total only grows, so callers take the difference of
// two readings.
double ContextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);  // every thread of the process, the ended ones too
    return static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw);
}

// Both are rates per wall second; a cpu of 1.0 is one core fully busy.
struct Window {
    double cpu = 0.0;
    double wakeups = 0.0;
};

// A window of `seconds`, looking at the underrun watch every `pollMs`.
Window MeasureWindow(double seconds, double pollMs, SourceWatch* watch) {
    const double wall0 = WallSeconds();
    const double cpu0 = ProcessCpuSeconds();
    const double switches0 = ContextSwitches();
    const double end = wall0 + seconds;
    while (WallSeconds() < end) {
        Sleep(pollMs * 1e-3);
        if (watch != nullptr) watch->Poll();
    }
    const double switches1 = ContextSwitches();
    const double cpu1 = ProcessCpuSeconds();
    const double wall1 = WallSeconds();
    // Divides by the time that really passed, since the last Sleep can run past the end: 0.1 CPU
    // seconds in a window of 2.5 s gives 0.04.
    return {(cpu1 - cpu0) / (wall1 - wall0), (switches1 - switches0) / (wall1 - wall0)};
}

// Sees each source's first audio: the mixer has taken samples from its
// first buffer (its offset moved, or a buffer is done). Runs beside the
// starts, so that a source started early is seen when it sounds, not when
// the last one has started.
class FirstAudio {
public:
    FirstAudio(std::vector<ALuint> sources, double* firstAudio)
        : sources_(std::move(sources)), firstAudio_(firstAudio), started_(sources_.size()) {
        // -1 means not started yet. The values must be set before the thread starts, because Loop
        // reads them straight away.
        for (auto& start : started_) start.store(-1.0);
        thread_ = std::thread([this] { Loop(); });
    }
    ~FirstAudio() { Finish(); }

    void Started(int index, double when) {
        const auto i = static_cast<std::size_t>(index);
        // With no sources to watch, as for the floor, every index is out of range and the call
        // does nothing.
        if (i < started_.size()) started_[i].store(when);
    }

    // Waits until every started source has sounded, `timeout` seconds at most.
    void Finish(double timeout = 5.0) {
        // Until this is set the deadline is too far off to matter, so slow starts do not eat into
        // the timeout. The joinable test lets the destructor call this again harmlessly.
        deadline_.store(WallSeconds() + timeout);
        if (thread_.joinable()) thread_.join();
    }

private:
    void Loop() {
        std::vector<bool> seen(sources_.size(), false);
        std::size_t left = sources_.size();
        // With no sources `left` is 0 and the thread ends at once.
        while (left > 0 && WallSeconds() < deadline_.load()) {
            for (std::size_t i = 0; i < sources_.size(); ++i) {
                const double start = started_[i].load();
                if (seen[i] || start < 0.0) continue;
                ALint processed = 0;
                ALint offset = 0;
                alGetSourcei(sources_[i], AL_BUFFERS_PROCESSED, &processed);
                alGetSourcei(sources_[i], AL_SAMPLE_OFFSET, &offset);
                if (processed > 0 || offset > 0) {
                    // Written from this thread without a lock, so the array may be read only after
                    // Finish has joined it.
                    firstAudio_[i] = WallSeconds() - start;
                    seen[i] = true;
                    --left;
                }
            }
            // The pause of 0.2 ms bounds how finely the first audio can be timed.
            Sleep(0.0002);
        }
    }

    std::vector<ALuint> sources_;
    double* firstAudio_;
    std::vector<std::atomic<double>> started_;
    std::atomic<double> deadline_{1e300};
    std::thread thread_;
};

}  // namespace

bool RunStreams(Streams& streams, const RunSettings& settings, StreamRun& run) {
    // StreamRun has room for MostStreams entries per array, so a larger request is cut to that.
    const int count = std::min(settings.count, MostStreams);
    run.count = count;
    // A zero would pass for a stream that sounded at once.
    for (double& first : run.firstAudio) first = -1.0;
    if (!streams.OpenDevice()) return false;
    Sleep(0.2);  // past the device's own start
    // Read before Create, so the memory of the stream objects counts towards the streams and not
    // the device.
    run.rssDevice = ResidentBytes();
    if (!streams.Create(count)) return false;
    const std::vector<ALuint> sources = streams.SourceNames();
    const bool audible = !sources.empty();
    // The sources are matched to streams by position, so a different number of them would credit
    // times to the wrong stream.
    if (audible && static_cast<int>(sources.size()) != count) return false;

    // Sleeps at the same interval as the playing window, so the loop's own wake-ups, about 200 a
    // second at 5 ms, cancel out in the subtraction.
    const Window idle = MeasureWindow(settings.window, settings.pollMs, nullptr);
    run.idleCpu = idle.cpu;
    run.idleWakeups = idle.wakeups;

    bool ok = true;
    {
        FirstAudio first(audible ? sources : std::vector<ALuint>{}, run.firstAudio);
        for (int i = 0; i < count; ++i) {
            const double t0 = WallSeconds();
            // Told before Play, so the listener knows the start time by the time sound can come
            // and the first audio includes opening the file.
            first.Started(i, t0);
            const bool played = streams.Play(i, settings.path);
            run.openPlay[i] = WallSeconds() - t0;
            if (!played) {
                ok = false;
                break;
            }
            ++run.started;
        }
        first.Finish();
    }
    if (!ok) return false;
    Sleep(settings.settle);

    {
        // Gone before the stops: a stop the benchmark asks for is no underrun.
        SourceWatch watch(sources);
        run.watched = watch.Available();
        watch.Arm();
        const Window playing = MeasureWindow(settings.window, settings.pollMs, &watch);
        watch.Disarm();
        run.cpu = playing.cpu;
        run.wakeups = playing.wakeups;
        // Read while the streams still play, with their buffers and threads in place.
        run.rssPlaying = ResidentBytes();
        run.underruns = watch.Underruns();
        run.unrecovered = watch.Unrecovered();
        run.lostSeconds = watch.LostSeconds();
        run.longestGap = watch.LongestGapSeconds();
    }
    // The state is taken before the stops. The floor has no sources to ask, so its started streams
    // count as playing.
    if (audible) {
        for (ALuint source : sources) {
            ALint state = 0;
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            run.playing += state == AL_PLAYING ? 1 : 0;
        }
    } else {
        run.playing = run.started;
    }

    for (int i = 0; i < count; ++i) {
        const double t0 = WallSeconds();
        streams.Stop(i);
        // Each stop is timed alone while the later streams are still playing.
        run.stop[i] = WallSeconds() - t0;
    }
    streams.Close();
    return true;
}

}  // namespace ostrel::bench::yardstick
