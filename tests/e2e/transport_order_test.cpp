// Play, Pause and Stop in the orders a host meets them, on a file short
// enough to be queued whole by Play (three blocks of mono: the worker is at
// its end of data from the start) and on one longer than the queue of ten
// (thirteen blocks of stereo, 1.5 s). What the source reports after each
// call, and, rendered, what is heard: a 1 kHz marker opens the file, so a
// Play that starts from the beginning is told apart from one that resumes.
// Last, a Pause in the reverb's tail after the file has ended.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <string>
#include <vector>

#include "e2e/playback_helpers.h"

namespace ostrel::test {
namespace {

constexpr double MarkerSeconds = 0.1;
constexpr double MarkerFrequency = 1000.0;
constexpr double BodyFrequency = 440.0;
// The library streams blocks of 20480 bytes, ten of them queued at a time.
constexpr double BlockBytes = 20480.0;
constexpr int QueuedBlocks = 10;

struct FileLength {
    const char* name;
    int channels;  // 16-bit
    int blocks;
    double Seconds() const { return blocks * BlockBytes / (2.0 * channels) / RenderRate; }
    bool QueuedWhole() const { return blocks < QueuedBlocks; }
};

// Readable parameters in test listings.
void PrintTo(const FileLength& length, std::ostream* out) {
    *out << length.name << " (" << length.blocks << " blocks, " << length.Seconds() << " s)";
}

const FileLength Lengths[] = {
    {"ShortQueuedWhole", 1, 3},
    {"LongerThanTheQueue", 2, 13},
};

void WriteMarkedTone(const std::string& path, const FileLength& length) {
    std::vector<float> samples = Sine(MarkerFrequency, MarkerSeconds, RenderRate, length.channels,
                                      0.5);
    const std::vector<float> body = Sine(BodyFrequency, length.Seconds() - MarkerSeconds,
                                         RenderRate, length.channels, 0.5);
    samples.insert(samples.end(), body.begin(), body.end());
    WriteWav(path, samples, length.channels, RenderRate);
}

enum class Op { Play, Pause, Stop };

const char* NameOf(Op op) {
    switch (op) {
    case Op::Play: return "Play";
    case Op::Pause: return "Pause";
    case Op::Stop: return "Stop";
    }
    return "?";
}

// What the source reports. `alive`: a playback exists (GetDuration() > 0),
// which Pause keeps and Stop ends.
struct Observed {
    bool playing;
    bool paused;
    bool stopped;
    bool alive;
    bool operator==(const Observed& o) const {
        return playing == o.playing && paused == o.paused && stopped == o.stopped &&
               alive == o.alive;
    }
    bool operator!=(const Observed& o) const { return !(*this == o); }
};

std::ostream& operator<<(std::ostream& out, const Observed& o) {
    return out << (o.playing ? "playing" : "") << (o.paused ? "paused" : "")
               << (o.stopped ? "stopped" : "")
               << (!o.playing && !o.paused && !o.stopped ? "initial" : "")
               << (o.alive ? ", alive" : ", no playback");
}

constexpr Observed Playing{true, false, false, true};
constexpr Observed Paused{false, true, false, true};
constexpr Observed Stopped{false, false, true, false};
constexpr Observed Initial{false, false, false, false};

Observed Observe(SoundSource& source) {
    return {source.IsPlaying(), source.IsPaused(), source.IsStopped(), source.GetDuration() > 0.0f};
}

struct Step {
    Op op;
    bool returns;
    Observed after;
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    /// A Pause of a playback that is alive: see the disabled test below.
    bool pausesAPlayback;
};

const std::vector<Sequence> Sequences = {
    {"PauseThenStop",
     {{Op::Play, true, Playing}, {Op::Pause, true, Paused}, {Op::Stop, true, Stopped}},
     true},
    {"PauseThenPlay",
     {{Op::Play, true, Playing}, {Op::Pause, true, Paused}, {Op::Play, true, Playing}},
     true},
    {"PauseTwice",
     {{Op::Play, true, Playing}, {Op::Pause, true, Paused}, {Op::Pause, true, Paused}},
     true},
    {"PauseStopPlay",
     {{Op::Play, true, Playing},
      {Op::Pause, true, Paused},
      {Op::Stop, true, Stopped},
      {Op::Play, true, Playing},
      {Op::Stop, true, Stopped}},
     true},
    {"StopThenPause",
     {{Op::Play, true, Playing}, {Op::Stop, true, Stopped}, {Op::Pause, true, Stopped}},
     false},
    {"StopTwice",
     {{Op::Play, true, Playing}, {Op::Stop, true, Stopped}, {Op::Stop, false, Stopped}},
     false},
    {"PlayTwice",
     {{Op::Play, true, Playing}, {Op::Play, true, Playing}, {Op::Stop, true, Stopped}},
     false},
    {"PauseAndStopBeforeAnyPlay",
     {{Op::Pause, true, Initial}, {Op::Stop, false, Initial}, {Op::Play, true, Playing}},
     false},
};

std::vector<Sequence> Pausing(bool pausesAPlayback) {
    std::vector<Sequence> chosen;
    for (const Sequence& s : Sequences) {
        if (s.pausesAPlayback == pausesAPlayback) chosen.push_back(s);
    }
    return chosen;
}

bool Apply(SoundSource& source, Op op, const std::string& path) {
    switch (op) {
    case Op::Play: return source.Play(path, false);
    case Op::Pause: return source.Pause();
    case Op::Stop: return source.Stop();
    }
    return false;
}

// Runs every sequence on a fresh source. Each state must hold for a while
// after the call: long enough for a worker that ends the playback behind
// the host's back to have done so (it polls every few milliseconds), short
// enough that no file reaches its end between two Plays.
void RunSequences(const std::vector<Sequence>& sequences, const FileLength& length) {
    TempDir dir;
    const std::string path = dir.File("marked.wav");
    WriteMarkedTone(path, length);
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        for (const Sequence& sequence : sequences) {
            SCOPED_TRACE(sequence.name);
            SoundSource* source = device->CreateSource();
            for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
                const Step& step = sequence.steps[i];
                SCOPED_TRACE("step " + std::to_string(i) + ": " + NameOf(step.op));
                EXPECT_EQ(Apply(*source, step.op, path), step.returns);
                EXPECT_EQ(Observe(*source), step.after);
                EXPECT_FALSE(WaitFor([&] { return Observe(*source) != step.after; },
                                     std::chrono::milliseconds(80)))
                    << "then became " << Observe(*source);
            }
            source->Stop();
        }
        TerminateAudioDevice();
    }));
}

class TransportOrder : public ::testing::TestWithParam<FileLength> {};

TEST_P(TransportOrder, EveryOrderReportsTheStateItLeaves) {
    std::vector<Sequence> sequences = Pausing(false);
    // A pause on a file queued whole ends its playback: see the test below.
    if (!GetParam().QueuedWhole()) {
        const std::vector<Sequence> more = Pausing(true);
        sequences.insert(sequences.end(), more.begin(), more.end());
    }
    RunSequences(sequences, GetParam());
}

// Once a file that does not loop has all its data queued (a file of fewer
// than ten blocks from the start, any file once its last block is queued),
// Pause ends the playback: the worker waits in its tail for the source to
// stop playing, and a paused source is not playing. There is no resume, and
// what is heard is the same (silence); the source then reports stopped, not
// paused, and has no playback left to Stop. The long file is paused once its
// last blocks are queued, with and without a reverb ringing.
TEST(TransportOrder, PauseOnceTheDataIsAllQueuedEndsThePlayback) {
    TempDir dir;
    const std::string path = dir.File("long.wav");
    WriteMarkedTone(path, Lengths[1]);
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        for (bool reverb : {false, true}) {
            SCOPED_TRACE(reverb ? "with a reverb" : "dry");
            SoundSource* source = device->CreateSource();
            if (reverb) {
                ASSERT_TRUE(source->AttachEffect(0));
            }
            ASSERT_TRUE(source->Play(path, false));
            ASSERT_TRUE(
                WaitFor([&] { return source->GetElapsed() >= source->GetDuration() - 0.001f; },
                        std::chrono::seconds(3)));
            ASSERT_TRUE(source->IsPlaying());
            EXPECT_TRUE(source->Pause());
            EXPECT_TRUE(WaitFor([&] { return source->GetDuration() == 0.0f; },
                                std::chrono::seconds(2)))
                << "the playback outlived the pause in its tail";
            EXPECT_TRUE(source->IsStopped());
            EXPECT_FALSE(source->IsPaused());
            EXPECT_FALSE(source->Stop()) << "no playback is left to end";
            EXPECT_EQ(source->HasEffect(), reverb) << "the effect stays through the end";
        }
        TerminateAudioDevice();
    }));
}

INSTANTIATE_TEST_SUITE_P(Files, TransportOrder, ::testing::ValuesIn(Lengths),
                         [](const auto& named) { return std::string(named.param.name); });

// ---- what is heard ---------------------------------------------------------

struct HeardStep {
    Op op;
    bool audible;  // sound follows the call
};

// One timeline through every pair of calls that matters; each Play must
// start the file from its beginning, whatever came before.
const std::vector<HeardStep> Heard = {
    {Op::Play, true}, {Op::Pause, false}, {Op::Pause, false}, {Op::Play, true},
    {Op::Play, true}, {Op::Stop, false},  {Op::Stop, false},  {Op::Pause, false},
    {Op::Play, true}, {Op::Pause, false}, {Op::Stop, false},
};
constexpr double HeardStepSeconds = 0.2;

class TransportOrderRender : public ::testing::TestWithParam<FileLength> {};

// The last frame before `untilSeconds` louder than `threshold` in either
// channel, in seconds; -1 when there is none.
double LastLoudBefore(const Pcm& pcm, double threshold, double untilSeconds) {
    Pcm head = pcm;
    const auto frames = static_cast<std::size_t>(std::max(0.0, untilSeconds) * pcm.rate);
    head.samples.resize(std::min(pcm.samples.size(),
                                 frames * static_cast<std::size_t>(pcm.channels)));
    const long last = LastAbove(head, threshold);
    return last < 0 ? -1.0 : Seconds(last);
}

// Where each step shows in the render. A change between silence and sound
// is found by level: the first loud frame after a silence, the last before
// one. A Play while sound goes on is found by its marker. Other steps (a
// silent one after a silent one) sit where the host's mark puts them. The
// mixer works in updates of some 20 ms and, on a loaded machine, can fall
// behind the host, so the windows are set by what the render holds.
struct Located {
    std::vector<double> at;  // render seconds of each step, then of the end
    bool followedTheHost = true;
};

// The start of the first 20 ms from `from` on, up to `to`, that hold the
// marker; -1 when there is none.
double MarkerFrom(const Pcm& out, double from, double to) {
    for (double at = from; at < to; at += 0.002) {
        if (ToneLevel(out, 0, MarkerFrequency, {at, at + 0.02}) > 0.1) return at;
    }
    return -1.0;
}

Located Locate(const Pcm& out, const std::vector<double>& marks, double latency) {
    Located located;
    for (std::size_t i = 0; i < Heard.size(); ++i) {
        const double predicted = marks[i] + latency;
        double found = predicted;
        const bool change = i == 0 || Heard[i].audible != Heard[i - 1].audible;
        if (change && Heard[i].audible) {
            found = Seconds(FirstAboveFrom(out, 0.01, predicted - 0.1));
        } else if (change) {
            found = LastLoudBefore(out, 0.01, predicted + 0.1);
        } else if (Heard[i].audible) {
            found = MarkerFrom(out, predicted - 0.06, predicted + 0.06);
        }
        // Farther than this from the mark, the found change may be another
        // step's: the render is done again.
        if (found < 0.0 || std::abs(found - predicted) > 0.06) located.followedTheHost = false;
        located.at.push_back(found);
    }
    located.at.push_back(marks.back() + latency);
    return located;
}

TEST_P(TransportOrderRender, EachPlayStartsFromTheBeginningAndPauseAndStopSilence) {
    Rendered r;
    WriteMarkedTone(r.input, GetParam());
    Pcm out;
    Located located;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] {
            AudioDevice* device = InitAudioDevice();
            ASSERT_NE(device, nullptr);
            SoundSource* source = device->CreateSource();
            HostClock clock;
            std::vector<double> times;
            for (const HeardStep& step : Heard) {
                const bool result = Apply(*source, step.op, r.input);
                if (step.op == Op::Play) {
                    EXPECT_TRUE(result);
                }
                times.push_back(clock.Now());
                const auto span =
                    std::chrono::milliseconds(static_cast<long>(HeardStepSeconds * 1000.0));
                EXPECT_FALSE(WaitFor([&] { return source->IsPlaying() != step.audible; }, span))
                    << "after " << NameOf(step.op);
            }
            times.push_back(clock.Now());
            WriteNumbers(r.numbers, times);
            TerminateAudioDevice();
        }));
        const std::vector<double> marks = ReadNumbers(r.numbers);
        ASSERT_EQ(marks.size(), Heard.size() + 1);
        out = ReadWav(r.render);
        const long first = FirstAbove(out, 0.01);
        ASSERT_GE(first, 0);
        located = Locate(out, marks, Seconds(first) - marks[0]);
        if (KeptToTime(marks, HeardStepSeconds) && located.followedTheHost) break;
    }
    const std::vector<double>& at = located.at;
    for (std::size_t i = 0; i < Heard.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i) + ": " + NameOf(Heard[i].op));
        ASSERT_GE(at[i], 0.0) << (Heard[i].audible ? "no marker: not from the beginning"
                                                   : "no sound before it");
        if (Heard[i].audible) {
            // The marker can only come from the file's beginning; a resumed
            // playback would go on with the 440 Hz body at once.
            EXPECT_GT(ToneLevel(out, 0, MarkerFrequency, {at[i] + 0.01, at[i] + 0.07}), 0.1)
                << "not from the beginning";
            EXPECT_GT(ToneLevel(out, 0, BodyFrequency, {at[i] + 0.12, at[i + 1] - 0.01}), 0.1)
                << "the file did not go on";
        } else if (Heard[i - 1].audible) {
            // Silence from here to the next step that sounds.
            std::size_t next = i + 1;
            while (next < Heard.size() && !Heard[next].audible) ++next;
            for (int channel = 0; channel < 2; ++channel) {
                EXPECT_LT(Rms(out, channel, {at[i] + 0.01, at[next] - 0.01}), 1e-3) << "not silent";
            }
        }
    }
}

// The reverb rings on after the file has ended and its playback is over. A
// Pause then finds nothing to pause: the source stays stopped, the tail
// rings out untouched, and the next Play starts the file afresh. The render
// is read by what it holds, not by host times: the end of the dry sound and
// the next marker bound the stretch in which the Pause came.
TEST_P(TransportOrderRender, PauseInTheReverbTailAfterTheEndChangesNothing) {
    Rendered r;
    WriteMarkedTone(r.input, GetParam());
    const double seconds = GetParam().Seconds();
    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        ASSERT_TRUE(device->IsEffectSupported(0)) << "OpenAL Soft has a reverb";
        ASSERT_TRUE(source->AttachEffect(0));
        ASSERT_TRUE(source->Play(r.input, false));
        ASSERT_TRUE(WaitFor([&] { return Observe(*source) == Stopped; },
                            std::chrono::milliseconds(static_cast<long>(seconds * 1000.0) + 3000)));
        EXPECT_TRUE(source->Pause());
        EXPECT_EQ(Observe(*source), Stopped);
        EXPECT_FALSE(WaitFor([&] { return Observe(*source) != Stopped; },
                             std::chrono::milliseconds(400)))
            << "became " << Observe(*source);
        EXPECT_TRUE(source->HasEffect());
        ASSERT_TRUE(source->Play(r.input, false));
        EXPECT_EQ(Observe(*source), Playing);
        Hold(*source, 0.2);
        EXPECT_TRUE(source->Stop());
        TerminateAudioDevice();
    }));
    const Pcm out = ReadWav(r.render);
    const long first = FirstAbove(out, 0.01);
    ASSERT_GE(first, 0);
    const double dryEnd = Seconds(first) + seconds;
    // The next Play: the first stretch after the tail's start that holds
    // the 1 kHz marker (the tail itself is of the 440 Hz body).
    double replayed = -1.0;
    for (double at = dryEnd + 0.2; at + 0.04 < out.Seconds(); at += 0.005) {
        if (ToneLevel(out, 0, MarkerFrequency, {at, at + 0.04}) > 0.1) {
            replayed = at;
            break;
        }
    }
    ASSERT_GT(replayed, 0.0) << "the next Play did not start from the beginning";
    // Between the two the reverb (1.49 s decay) rings down smoothly, about
    // 2 dB each 50 ms; a tail cut at the Pause would fall to silence.
    double previous = Rms(out, 0, {dryEnd + 0.05, dryEnd + 0.1});
    EXPECT_GT(previous, 0.01) << "no tail after the sound";
    for (double at = dryEnd + 0.1; at + 0.05 < replayed - 0.02; at += 0.05) {
        const double level = Rms(out, 0, {at, at + 0.05});
        EXPECT_GT(level, 1e-3) << "the tail stopped " << at - dryEnd << " s after the sound";
        EXPECT_GT(Decibels(level / previous), -10.0)
            << "the tail fell " << at - dryEnd << " s after the sound";
        previous = level;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TransportOrderRender, ::testing::ValuesIn(Lengths),
                         [](const auto& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace ostrel::test
