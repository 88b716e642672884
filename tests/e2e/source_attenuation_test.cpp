// How loud a source comes out of OpenAL Soft for its distances, cone and gain
// limits, and under each distance model the device offers. Several sources
// sound at once, each at its own frequency, so that one render measures them
// all against a reference source heard at its own gain: the level of each
// frequency, over a window whose length holds a whole number of cycles of
// every tone, is that source's alone.

#include <gtest/gtest.h>

#include <AL/al.h>

#include <ostrel/ostrel.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "e2e/playback_helpers.h"

namespace ostrel::test {
namespace {

// Every tone is a multiple of 20 Hz: windows of 0.05 s multiples hold whole
// cycles of all of them (the distance models use multiples of 50 Hz).
constexpr double ReferenceFrequency = 440.0;
constexpr double ToneAmplitude = 0.08;
// Below this many dB under the reference a source counts as silent.
constexpr double SilentDb = -50.0;

using Configure = std::function<void(SoundSource&)>;
using Start = std::function<bool(SoundSource&, const std::string&)>;

bool PlayLooping(SoundSource& source, const std::string& path) { return source.Play(path, true); }

struct Placed {
    Placed(double f, float d, Configure c, Start s = PlayLooping)
        : frequency(f), distance(d), configure(std::move(c)), start(std::move(s)) {}
    double frequency;
    float distance;  // straight ahead of the listener, along -z
    Configure configure;
    Start start;
    std::string input;
};

std::string WriteTone(const Rendered& r, double frequency) {
    const std::string path =
        r.dir.File("tone-" + std::to_string(static_cast<int>(frequency)) + ".wav");
    WriteWav(path, Sine(frequency, 0.5, RenderRate, 1, ToneAmplitude), 1, RenderRate);
    return path;
}

// The reference: one unit ahead, at OpenAL's reference distance of 1, so
// that every distance model leaves it at its own gain.
Placed Reference(double frequency = ReferenceFrequency) {
    return {frequency, 1.0f, [](SoundSource&) {}};
}

// Creates, places, configures and starts each source, looping.
std::vector<SoundSource*> StartAll(AudioDevice& device, const std::vector<Placed>& placed) {
    std::vector<SoundSource*> sources;
    for (const Placed& p : placed) {
        SoundSource* source = device.CreateSource();
        source->SetPosition(0.0f, 0.0f, -p.distance);
        p.configure(*source);
        EXPECT_TRUE(p.start(*source, p.input)) << p.frequency << " Hz";
        sources.push_back(source);
    }
    return sources;
}

// Relative level in dB of each placed source (after the reference, which is
// placed[0]) in `window`.
std::vector<double> LevelsDb(const Pcm& out, const std::vector<Placed>& placed, Window window) {
    const double reference = ToneLevel(out, 0, placed[0].frequency, window);
    EXPECT_GT(reference, 0.2 * ToneAmplitude) << "the reference is missing";
    std::vector<double> levels;
    for (std::size_t i = 1; i < placed.size(); ++i) {
        const double level = ToneLevel(out, 0, placed[i].frequency, window);
        levels.push_back(Decibels(std::max(level, 1e-9) / reference));
    }
    return levels;
}

// One steady render of all the sources: `placed` are set up, played for
// 0.8 s and measured over 0.5 s in the middle.
std::vector<double> RenderSteady(std::vector<Placed>& placed) {
    Rendered r;
    for (Placed& p : placed) p.input = WriteTone(r, p.frequency);
    const Timeline t = RunTimeline(
        r, [&](AudioDevice& device) { return StartAll(device, placed); }, {[](AudioDevice&) {}},
        0.8);
    const Pcm out = ReadWav(r.render);
    const double onset = LatencyOf(out, t) + t.marks[0];
    return LevelsDb(out, placed, {onset + 0.15, onset + 0.65});
}

struct Expected {
    const char* what;
    double frequency;
    float distance;
    Configure configure;
    double db;  // SilentDb or below: must be silent
    Start start = PlayLooping;
};

void CheckSteady(const std::vector<Expected>& cases) {
    std::vector<Placed> placed{Reference()};
    for (const Expected& c : cases)
        placed.push_back({c.frequency, c.distance, c.configure, c.start});
    const std::vector<double> levels = RenderSteady(placed);
    ASSERT_EQ(levels.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].db <= SilentDb) {
            EXPECT_LT(levels[i], SilentDb) << cases[i].what;
        } else {
            EXPECT_NEAR(levels[i], cases[i].db, 0.2) << cases[i].what;
        }
    }
}

double Db(double gain) { return Decibels(gain); }

// PlayWithRange under OpenAL's default model, inverse distance clamped:
// gain = ref / (ref + (d - ref)) with d clamped to [ref, max], whichever
// order the two distances come in.
TEST(SourceAttenuation, PlayWithRangeFollowsTheInverseClampedModel) {
    const auto range = [](float a, float b) -> Start {
        return [a, b](SoundSource& s, const std::string& path) {
            return s.PlayWithRange(path, true, a, b);
        };
    };
    // Distances set beforehand, which PlayWithRange must replace.
    const auto misleading = [](SoundSource& s) {
        s.SetReferenceDistance(50.0f);
        s.SetMaxDistance(60.0f);
    };
    CheckSteady({
        {"range 8, 2 at 4: 2/4", 620.0, 4.0f, misleading, Db(2.0 / 4.0), range(8.0f, 2.0f)},
        {"range 2, 8 at 16: clamped to 8, 2/8", 860.0, 16.0f, misleading, Db(2.0 / 8.0),
         range(2.0f, 8.0f)},
        {"range 8, 2 at 1: clamped to 2, full gain", 1100.0, 1.0f, misleading, 0.0,
         range(8.0f, 2.0f)},
        {"range 1, 3 at 2: 1/2", 1340.0, 2.0f, misleading, Db(1.0 / 2.0), range(1.0f, 3.0f)},
    });
}

// A cone of 90 degrees inside, 270 outside and an outer gain of 0.25. OpenAL
// measures the angle between the source's direction and the way to the
// listener, doubled against the cone's full angles: facing the listener is
// inside, side-on (180) halfway between 90 and 270, away (360) outside.
TEST(SourceAttenuation, ConeQuietensASourceFacingAway) {
    const auto cone = [](float dx, float dy, float dz) {
        return [=](SoundSource& s) {
            s.SetCone(90.0f, 270.0f, 0.25f);
            s.SetDirection(dx, dy, dz);
        };
    };
    CheckSteady({
        {"facing the listener", 620.0, 1.0f, cone(0.0f, 0.0f, 1.0f), 0.0},
        {"side-on: halfway to the outer gain", 860.0, 1.0f, cone(1.0f, 0.0f, 0.0f),
         Db(1.0 + 0.5 * (0.25 - 1.0))},
        {"facing away: the outer gain", 1100.0, 1.0f, cone(0.0f, 0.0f, -1.0f), Db(0.25)},
        {"facing away without a cone", 1340.0, 1.0f,
         [](SoundSource& s) { s.SetDirection(0.0f, 0.0f, -1.0f); }, 0.0},
    });
}

// OpenAL clamps the gain after distance and cone to [min gain, max gain].
TEST(SourceAttenuation, GainLimitsLiftAndCap) {
    const auto limits = [](float gain, float minGain, float maxGain) {
        return [=](SoundSource& s) {
            s.SetGain(gain);
            s.SetMinGain(minGain);
            s.SetMaxGain(maxGain);
        };
    };
    CheckSteady({
        {"distant, no limits: 1/8", 620.0, 8.0f, limits(1.0f, 0.0f, 1.0f), Db(1.0 / 8.0)},
        {"min gain lifts the distant source", 860.0, 8.0f, limits(1.0f, 0.5f, 1.0f), Db(0.5)},
        {"max gain caps a loud gain", 1100.0, 1.0f, limits(4.0f, 0.0f, 0.5f), Db(0.5)},
        {"the default max gain caps at 1", 1340.0, 1.0f, [](SoundSource& s) { s.SetGain(4.0f); },
         0.0},
        {"min gain lifts a quiet gain", 1580.0, 1.0f, limits(0.1f, 0.25f, 1.0f), Db(0.25)},
        {"max gain above 1 lets a loud gain through", 1820.0, 1.0f, limits(2.0f, 0.0f, 4.0f),
         Db(2.0)},
        {"gain 0 is silence", 2060.0, 1.0f, limits(0.0f, 0.0f, 1.0f), SilentDb - 1.0},
    });
}

// One model per stretch; two sources measured against the reference in
// each: one nearer than its reference distance of 2 (at 1, with a max gain
// of 4 so that a gain above 1 shows), one beyond its max distance of 8 (at
// 16). With the roll-off of 1 the library leaves, the inverse and exponent
// models give the same gains (ref/d); OpenAL's own model tells them apart.
TEST(SourceAttenuation, EachDistanceModelAttenuatesAsOpenAlDefinesIt) {
    struct Model {
        int number;
        ALint alModel;
        double nearDb;
        double farDb;
        const char* name;
    };
    const double linearNear = Db(1.0 - (1.0 - 2.0) / (8.0 - 2.0));
    const std::vector<Model> models = {
        {DistanceNone, AL_NONE, 0.0, 0.0, "none"},
        {DistanceInverse, AL_INVERSE_DISTANCE, Db(2.0), Db(2.0 / 16.0), "inverse"},
        {DistanceInverseClamped, AL_INVERSE_DISTANCE_CLAMPED, 0.0, Db(2.0 / 8.0),
         "inverse clamped"},
        {DistanceLinear, AL_LINEAR_DISTANCE, linearNear, SilentDb - 1.0, "linear"},
        {DistanceLinearClamped, AL_LINEAR_DISTANCE_CLAMPED, 0.0, SilentDb - 1.0, "linear clamped"},
        {DistanceExponent, AL_EXPONENT_DISTANCE, Db(2.0), Db(2.0 / 16.0), "exponent"},
        {DistanceExponentClamped, AL_EXPONENT_DISTANCE_CLAMPED, 0.0, Db(2.0 / 8.0),
         "exponent clamped"},
        {-1, AL_NONE, 0.0, 0.0, "-1 selects none"},
        {7, AL_NONE, 0.0, 0.0, "7 selects none"},
    };
    const auto ranged = [](SoundSource& s) {
        s.SetReferenceDistance(2.0f);
        s.SetMaxDistance(8.0f);
        s.SetMaxGain(4.0f);
    };
    // Multiples of 50 Hz: whole cycles in the 0.16 s window and in each
    // half of it.
    std::vector<Placed> placed{Reference(450.0), {650.0, 1.0f, ranged}, {850.0, 16.0f, ranged}};
    constexpr double WindowSeconds = 0.16;
    Rendered r;
    for (Placed& p : placed) p.input = WriteTone(r, p.frequency);
    std::vector<TimelineStep> steps;
    for (const Model& m : models) {
        steps.push_back([m](AudioDevice& device) {
            // Away from each model first: a model number that selected
            // nothing would otherwise leave the last one standing.
            device.SetDistanceModel(m.number == DistanceInverse ? DistanceLinear : DistanceInverse);
            device.SetDistanceModel(m.number);
            EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), m.alModel) << m.name;
        });
    }
    // A stretch measured in the render must hold one model throughout: both
    // halves of its window give every source the same level. A window that
    // reaches into the next or the last model (the mixer fell behind the
    // host) has the render done again.
    const auto steady = [&](const Timeline& t) {
        const Pcm out = ReadWav(r.render);
        Timeline m = t;
        m.latency = LatencyOf(out, t);
        for (std::size_t i = 1; i + 1 < t.marks.size(); ++i) {
            const Window w = m.StretchOf(i, WindowSeconds);
            const double middle = w.start + WindowSeconds / 2;
            for (const Placed& p : placed) {
                const double first = ToneLevel(out, 0, p.frequency, {w.start, middle});
                const double second = ToneLevel(out, 0, p.frequency, {middle, w.end});
                if (std::max(first, second) < 1e-4) continue;  // silent throughout
                if (std::abs(Decibels(std::max(first, 1e-9) / std::max(second, 1e-9))) > 0.5)
                    return false;
            }
        }
        return true;
    };
    const double stepSeconds = 0.25;
    const Timeline t = RunTimeline(
        r, [&](AudioDevice& device) { return StartAll(device, placed); }, steps, stepSeconds,
        steady);
    ASSERT_EQ(t.marks.size(), models.size() + 2);
    const Pcm out = ReadWav(r.render);
    Timeline measured = t;
    measured.latency = LatencyOf(out, t);
    for (std::size_t i = 0; i < models.size(); ++i) {
        const Model& m = models[i];
        const std::vector<double> levels = LevelsDb(out, placed,
                                                    measured.StretchOf(i + 1, WindowSeconds));
        EXPECT_NEAR(levels[0], m.nearDb, 0.2) << m.name << ": nearer than the reference distance";
        if (m.farDb <= SilentDb) {
            EXPECT_LT(levels[1], SilentDb) << m.name << ": beyond the max distance";
        } else {
            EXPECT_NEAR(levels[1], m.farDb, 0.2) << m.name << ": beyond the max distance";
        }
    }
}

}  // namespace
}  // namespace ostrel::test
