// Every value slot of a source, held against what OpenAL itself reports for
// the source's OpenAL name: OpenAL's defaults on a new source, a value set in
// each state a playback passes through, and values OpenAL refuses, which
// leave the old value without a word.

#include <gtest/gtest.h>

#include <AL/al.h>

#include <unistd.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "playback/playback_device.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel {
namespace {

using test::WaitFor;

constexpr int Rate = 44100;
// Used only among the refused values. NaN compares unequal to everything, so a setter that let it
// through would fail the later exact comparison with the accepted value.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

using Values = std::array<float, 3>;

// One slot: how the library sets and reads it, the OpenAL property it stands
// for, OpenAL's default, a value OpenAL accepts that differs from the
// default, and values OpenAL refuses. Scalars use the first element only.
struct Slot {
    const char* name;
    ALenum property;
    // Either 3 or 1. It picks the OpenAL query in HeldByOpenAl and the number of elements
    // ExpectSlotHolds compares.
    int width;
    Values initial;
    // Must differ from the initial value, or a setter that does nothing would pass. It is compared
    // exactly, without a tolerance.
    Values accepted;
    std::vector<Values> refused;
    std::function<void(StreamingSource&, const Values&)> set;
    std::function<Values(StreamingSource&)> get;
};

// Takes the getter as a member pointer, so position, direction and velocity share one reader.
Values Vector3(StreamingSource& s, void (StreamingSource::*get)(float&, float&, float&)) {
    // No expected value in these tests is -99, so an element the getter leaves unwritten shows up
    // as a mismatch.
    Values v{-99.0f, -99.0f, -99.0f};
    (s.*get)(v[0], v[1], v[2]);
    return v;
}

Values Cone(StreamingSource& s) {
    Values v{-99.0f, -99.0f, -99.0f};
    s.GetCone(v[0], v[1], v[2]);
    return v;
}

// SetCone takes all three; a cone slot changes its own part and passes the
// other two as OpenAL holds them.
std::function<void(StreamingSource&, const Values&)> SetConePart(int part) {
    // The part is captured by value because the returned function is kept in the slot table long
    // after this call has ended.
    return [part](StreamingSource& s, const Values& v) {
        // Reading the cone first keeps the other two parts valid, so a refusal can only be due to
        // the part under test. Setting the inner angle to 90 on a new source calls SetCone(90,
        // 360, 0).
        Values cone = Cone(s);
        cone[static_cast<std::size_t>(part)] = v[0];
        s.SetCone(cone[0], cone[1], cone[2]);
    };
}

std::function<Values(StreamingSource&)> GetConePart(int part) {
    return [part](StreamingSource& s) {
        // A cone slot has width 1, so only the first element is compared and the zeros just fill
        // the array.
        return Values{Cone(s)[static_cast<std::size_t>(part)], 0.0f, 0.0f};
    };
}

Values Scalar(float v) { return {v, 0.0f, 0.0f}; }

// OpenAL Soft 1.19.1 refuses a non-finite vector component, a negative (or
// NaN) gain or distance, a cone angle outside [0, 360] and an outer gain
// outside [0, 1]. It accepts +inf for gains and distances, so that is not
// among the refusals.
const std::vector<Slot> Slots = {
    {"position",
     AL_POSITION,
     3,
     {0, 0, 0},
     {1.5f, -2.0f, 3.25f},
     {{NaN, 0, 0}, {0, Inf, 0}, {0, 0, -Inf}},
     [](StreamingSource& s, const Values& v) { s.SetPosition(v[0], v[1], v[2]); },
     [](StreamingSource& s) { return Vector3(s, &StreamingSource::GetPosition); }},
    {"direction",
     AL_DIRECTION,
     3,
     {0, 0, 0},
     {0.6f, 0.0f, -0.8f},
     {{0, NaN, 0}, {Inf, 0, 0}},
     [](StreamingSource& s, const Values& v) { s.SetDirection(v[0], v[1], v[2]); },
     [](StreamingSource& s) { return Vector3(s, &StreamingSource::GetDirection); }},
    {"velocity",
     AL_VELOCITY,
     3,
     {0, 0, 0},
     {3.0f, -4.0f, 5.0f},
     {{0, 0, NaN}, {-Inf, 1, 1}},
     [](StreamingSource& s, const Values& v) { s.SetVelocity(v[0], v[1], v[2]); },
     [](StreamingSource& s) { return Vector3(s, &StreamingSource::GetVelocity); }},
    {"gain",
     AL_GAIN,
     1,
     Scalar(1.0f),
     Scalar(0.25f),
     {Scalar(-1.0f), Scalar(NaN), Scalar(-Inf)},
     [](StreamingSource& s, const Values& v) { s.SetGain(v[0]); },
     [](StreamingSource& s) { return Scalar(s.GetGain()); }},
    {"min gain",
     AL_MIN_GAIN,
     1,
     Scalar(0.0f),
     Scalar(0.125f),
     {Scalar(-0.5f), Scalar(NaN)},
     [](StreamingSource& s, const Values& v) { s.SetMinGain(v[0]); },
     [](StreamingSource& s) { return Scalar(s.GetMinGain()); }},
    {"max gain",
     AL_MAX_GAIN,
     1,
     Scalar(1.0f),
     Scalar(0.75f),
     {Scalar(-0.5f), Scalar(NaN)},
     [](StreamingSource& s, const Values& v) { s.SetMaxGain(v[0]); },
     [](StreamingSource& s) { return Scalar(s.GetMaxGain()); }},
    {"reference distance",
     AL_REFERENCE_DISTANCE,
     1,
     Scalar(1.0f),
     Scalar(2.5f),
     {Scalar(-1.0f), Scalar(NaN)},
     [](StreamingSource& s, const Values& v) { s.SetReferenceDistance(v[0]); },
     [](StreamingSource& s) {
         float d = -99.0f;
         s.GetReferenceDistance(d);
         return Scalar(d);
     }},
    {"max distance",
     AL_MAX_DISTANCE,
     1,
     Scalar(FLT_MAX),
     Scalar(40.0f),
     {Scalar(-1.0f), Scalar(NaN)},
     [](StreamingSource& s, const Values& v) { s.SetMaxDistance(v[0]); },
     [](StreamingSource& s) {
         float d = -99.0f;
         s.GetMaxDistance(d);
         return Scalar(d);
     }},
    {"cone inner angle",
     AL_CONE_INNER_ANGLE,
     1,
     Scalar(360.0f),
     Scalar(90.0f),
     {Scalar(-1.0f), Scalar(361.0f), Scalar(NaN), Scalar(Inf)},
     SetConePart(0),
     GetConePart(0)},
    {"cone outer angle",
     AL_CONE_OUTER_ANGLE,
     1,
     Scalar(360.0f),
     Scalar(270.0f),
     {Scalar(-10.0f), Scalar(400.0f), Scalar(NaN)},
     SetConePart(1),
     GetConePart(1)},
    {"cone outer gain",
     AL_CONE_OUTER_GAIN,
     1,
     Scalar(0.0f),
     Scalar(0.25f),
     {Scalar(-0.1f), Scalar(1.5f), Scalar(NaN)},
     SetConePart(2),
     GetConePart(2)},
};

// What OpenAL holds for the slot on the source's own name.
Values HeldByOpenAl(const StreamingSource& source, const Slot& slot) {
    // Asks OpenAL directly instead of going through the library's getter, so a setter and a getter
    // that share the same mistake cannot hide it from each other.
    Values v{-99.0f, -99.0f, -99.0f};
    if (slot.width == 3) {
        alGetSource3f(source.OpenAlSource(), slot.property, &v[0], &v[1], &v[2]);
    } else {
        alGetSourcef(source.OpenAlSource(), slot.property, &v[0]);
        v[1] = v[2] = 0.0f;
    }
    // alGetError also reports an error left by an earlier call, so a caller that has provoked one
    // must clear it before coming here.
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << slot.name;
    return v;
}

// Compares the getter and OpenAL separately with the expected value. If only the getter line
// fails, the reading is wrong; if both fail, the value itself was not set or not kept.
void ExpectSlotHolds(StreamingSource& source, const Slot& slot, const Values& expected,
                     const char* what) {
    const Values got = slot.get(source);
    const Values al = HeldByOpenAl(source, slot);
    for (int i = 0; i < slot.width; ++i) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_EQ(got[k], expected[k]) << slot.name << "[" << i << "], " << what << ": the getter";
        EXPECT_EQ(al[k], expected[k]) << slot.name << "[" << i << "], " << what << ": OpenAL";
    }
}

// Collects what is written to standard output and error while it lives. The
// library promises to print nothing; OpenAL Soft at its default log level
// prints nothing for a refused value either.
class OutputCapture {
public:
    OutputCapture() {
        // Flushes text already waiting in the C streams, which would otherwise reach the temporary
        // file later and count as captured output.
        std::fflush(nullptr);
        file_ = std::tmpfile();
        // Keeps duplicates of the real outputs, since the dup2 calls below replace both
        // descriptors and Restore needs something to put back.
        savedOut_ = dup(STDOUT_FILENO);
        savedErr_ = dup(STDERR_FILENO);
        // Redirecting the descriptor rather than the C stream also catches output that bypasses
        // stdio. Both outputs share one file and one file offset, so they append to each other
        // instead of overwriting.
        dup2(fileno(file_), STDOUT_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    // Puts the outputs back even if Text was never called; after Text, the Restore here does
    // nothing.
    ~OutputCapture() {
        Restore();
        if (file_ != nullptr) std::fclose(file_);
    }
    // A copy would restore and close the same descriptors and the same file a second time.
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Ends the capture as well as returning it: the outputs are restored first, which flushes the
    // last buffered text into the file, and whatever is printed afterwards is not collected.
    std::string Text() {
        Restore();
        std::string text;
        // The redirected descriptors share their offset with this file, so after the writes it
        // stands at the end of the text.
        std::rewind(file_);
        // The character is held as an int so that a byte of 0xFF is not mistaken for EOF.
        for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
        return text;
    }

private:
    void Restore() {
        // A negative descriptor marks the outputs as already restored, which makes a second call
        // harmless.
        if (savedOut_ < 0) return;
        // Must come before the dup2 calls: text still buffered belongs to the capture and would
        // otherwise go to the real output.
        std::fflush(nullptr);
        dup2(savedOut_, STDOUT_FILENO);
        dup2(savedErr_, STDERR_FILENO);
        close(savedOut_);
        close(savedErr_);
        savedOut_ = savedErr_ = -1;
    }

    std::FILE* file_ = nullptr;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// The states a source passes through, each reached on a fresh source.
enum class Phase { BeforeOpen, Playing, Paused, Stopped, Ended };

struct PhaseCase {
    Phase phase;
    const char* name;
    // The OpenAL state the source must be in once Reach returns, and must still be in after values
    // have been set.
    ALint alState;
};

// Stopped and Ended share an OpenAL state but get there differently: one through the host's Stop,
// the other when the playback runs out by itself.
const PhaseCase Phases[] = {
    {Phase::BeforeOpen, "before a file is opened", AL_INITIAL},
    {Phase::Playing, "during play", AL_PLAYING},
    {Phase::Paused, "paused", AL_PAUSED},
    {Phase::Stopped, "stopped", AL_STOPPED},
    {Phase::Ended, "after the end of a file that does not loop", AL_STOPPED},
};

ALint AlState(const StreamingSource& source) {
    // Zero is none of OpenAL's source states, so a query that writes nothing cannot match an
    // expected state.
    ALint state = 0;
    alGetSourcei(source.OpenAlSource(), AL_SOURCE_STATE, &state);
    return state;
}

struct Files {
    // Has to be declared before the two paths: members are initialised in declaration order, and
    // both paths are built from it.
    test::TempDir dir;
    std::string looped = dir.File("looped.wav");
    std::string blip = dir.File("blip.wav");
    Files() {
        test::WriteWav(looped, test::Sine(440.0, 0.5, Rate, 1), 1, Rate);
        // Only a twentieth of a second long, so the Ended phase is reached quickly.
        test::WriteWav(blip, test::Sine(440.0, 0.05, Rate, 1), 1, Rate);
    }
};

// Brings a fresh source into the given phase. A failed ASSERT here leaves only this function, not
// the calling test, so callers check the OpenAL state themselves afterwards.
void Reach(StreamingSource& source, Phase phase, const Files& files) {
    switch (phase) {
    case Phase::BeforeOpen: break;
    case Phase::Playing:
        ASSERT_TRUE(source.Play(files.looped, true));
        ASSERT_TRUE(WaitFor([&] { return source.IsPlaying(); }));
        break;
    case Phase::Paused:
        ASSERT_TRUE(source.Play(files.looped, true));
        ASSERT_TRUE(source.Pause());
        ASSERT_TRUE(source.IsPaused());
        break;
    case Phase::Stopped:
        ASSERT_TRUE(source.Play(files.looped, true));
        ASSERT_TRUE(source.Stop());
        break;
    case Phase::Ended:
        ASSERT_TRUE(source.Play(files.blip, false));
        // Neither condition is enough alone: the duration is also 0 on a source that never played,
        // and a source also stops when its queue runs dry with data still to come.
        ASSERT_TRUE(WaitFor([&] { return source.GetDuration() == 0.0f && source.IsStopped(); },
                            std::chrono::seconds(3)));
        break;
    }
}

// Checks the defaults before any setter has run, so they come from the source's creation alone. It
// also pins down that AL_INITIAL counts as neither playing, paused nor stopped.
TEST(StreamingSourceSlots, NewSourceHoldsOpenAlsDefaults) {
    WithDevice([](OpenAlDevice& device) {
        StreamingSource& source = NewSource(device);
        for (const Slot& slot : Slots) ExpectSlotHolds(source, slot, slot.initial, "new source");
        EXPECT_EQ(AlState(source), AL_INITIAL);
        EXPECT_FALSE(source.IsPlaying());
        EXPECT_FALSE(source.IsPaused());
        EXPECT_FALSE(source.IsStopped()) << "a source never played is not stopped";
        EXPECT_EQ(source.GetDuration(), 0.0f);
        EXPECT_EQ(source.GetElapsed(), 0.0f);
        EXPECT_FALSE(source.HasEffect());
        EXPECT_FALSE(source.Stop()) << "nothing was playing";
    });
}

// For each phase a fresh source takes, slot by slot, a good value and then all the refused ones,
// with the getter and OpenAL checked after both steps. The slots are then checked again together,
// and once more after a new Play.
TEST(StreamingSourceSlots, EverySlotInEveryStateTakesGoodValuesAndKeepsThemAgainstRefusedOnes) {
    // Lives outside WithDevice, so the files outlast every playback that reads them.
    const Files files;
    WithDevice([&](OpenAlDevice& device) {
        for (const PhaseCase& phase : Phases) {
            SCOPED_TRACE(phase.name);
            StreamingSource& source = NewSource(device);
            Reach(source, phase.phase, files);
            // Stops the test if Reach did not get there, since the checks below would then run in
            // the wrong phase.
            ASSERT_EQ(AlState(source), phase.alState);

            for (const Slot& slot : Slots) {
                // The good value goes in first so that the refused ones have something other than
                // the default to disturb; a setter that fell back to the default would be noticed.
                slot.set(source, slot.accepted);
                ExpectSlotHolds(source, slot, slot.accepted, "after a good value");
                alGetError();
                // Starts only after the checks above, because a failure message printed during the
                // capture would be taken for library output.
                OutputCapture capture;
                for (const Values& refused : slot.refused) slot.set(source, refused);
                // Restores the outputs before the expectations below, so their failure messages
                // reach the real output.
                const std::string printed = capture.Text();
                // Refused values can leave an OpenAL error pending, which would fail the error
                // check in HeldByOpenAl.
                alGetError();
                EXPECT_EQ(printed, "") << slot.name << ": a refused value was reported";
                ExpectSlotHolds(source, slot, slot.accepted, "after refused values");
            }
            // No setter wrote another slot's property.
            for (const Slot& slot : Slots)
                ExpectSlotHolds(source, slot, slot.accepted, "after all slots");
            EXPECT_EQ(AlState(source), phase.alState)
                << "setting values changed the playback state";
            // Before a file is opened, all three queries must be false, as AL_INITIAL matches none
            // of the states compared here.
            EXPECT_EQ(source.IsPlaying(), phase.alState == AL_PLAYING);
            EXPECT_EQ(source.IsPaused(), phase.alState == AL_PAUSED);
            EXPECT_EQ(source.IsStopped(), phase.alState == AL_STOPPED);

            // The values stay through a new playback, and the source still plays.
            ASSERT_TRUE(source.Play(files.looped, true));
            EXPECT_TRUE(WaitFor([&] { return source.IsPlaying(); }));
            for (const Slot& slot : Slots)
                ExpectSlotHolds(source, slot, slot.accepted, "after a new Play");
            // The looped file does not end by itself, so there must still be a playback for Stop
            // to end.
            EXPECT_TRUE(source.Stop());
        }
    });
}

// MoveTo is expected to set the velocity to the new position minus the old one, per call and
// without any division by time. From (1, 2, 3) to (4, 0, -1) that gives (3, -2, -4).
TEST(StreamingSourceSlots, MoveToSetsTheVelocityToTheDisplacement) {
    const Files files;
    struct Move {
        Values to;
        Values velocity;
    };
    const Values start{1.0f, 2.0f, 3.0f};
    // The moves build on each other: each starts where the one before ended, so their order
    // matters. The third goes from (4, 0, -1) to (-0.5, 10, 2.5), hence (-4.5, 10, 3.5).
    const Move moves[] = {
        {{4.0f, 0.0f, -1.0f}, {3.0f, -2.0f, -4.0f}},
        {{4.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 0.0f}},  // standing still
        {{-0.5f, 10.0f, 2.5f}, {-4.5f, 10.0f, 3.5f}},
    };
    // Picked by place in the table, as is the velocity below; reordering Slots means changing
    // these indices too.
    const Slot& position = Slots[0];
    const Slot& velocity = Slots[2];
    WithDevice([&](OpenAlDevice& device) {
        for (const PhaseCase& phase : Phases) {
            SCOPED_TRACE(phase.name);
            StreamingSource& source = NewSource(device);
            Reach(source, phase.phase, files);
            source.SetPosition(start[0], start[1], start[2]);
            // A velocity that no move expects, so the first MoveTo has to replace it rather than
            // leave it or add to it.
            source.SetVelocity(9.0f, 9.0f, 9.0f);
            for (const Move& move : moves) {
                source.MoveTo(move.to[0], move.to[1], move.to[2]);
                ExpectSlotHolds(source, position, move.to, "MoveTo position");
                ExpectSlotHolds(source, velocity, move.velocity, "MoveTo velocity");
            }
            EXPECT_EQ(AlState(source), phase.alState);
        }
    });
}

// PlayWithRange: the larger distance becomes the maximum, the smaller the
// reference, whichever order they come in; the position is made world
// relative with a roll-off of 1, and all of that stays when the play fails.
TEST(StreamingSourceSlots, PlayWithRangeSetsTheRangeRelativeAndRolloff) {
    const Files files;
    struct Case {
        // The two distances in the order they are passed, which may be larger first: 9 and 3 must
        // give a reference of 3 and a maximum of 9.
        float a, b;
        bool playable;
        float reference, maximum;
    };
    const Case cases[] = {
        {2.0f, 8.0f, true, 2.0f, 8.0f},
        {9.0f, 3.0f, true, 3.0f, 9.0f},
        {5.0f, 5.0f, true, 5.0f, 5.0f},
        {4.0f, 12.0f, false, 4.0f, 12.0f},
    };
    // These indices also follow the order of Slots: 6 is the reference distance and 7 the maximum
    // distance.
    const Slot& reference = Slots[6];
    const Slot& maximum = Slots[7];
    WithDevice([&](OpenAlDevice& device) {
        // One source serves all cases, so neighbouring cases use different distances. The failing
        // play expects 4 and 12 after 5 and 5, and values left from the case before would not
        // pass.
        StreamingSource& source = NewSource(device);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
            // Relative and roll-off are set to the opposite of what is expected before each case,
            // so PlayWithRange has to write both every time, also when the play fails.
            source.SetRelative(true);
            source.SetRolloffFactor(3.0f);
            // The missing file is never written, which makes the play fail when it is opened.
            const std::string path = c.playable ? files.looped : files.dir.File("missing.wav");
            EXPECT_EQ(source.PlayWithRange(path, true, c.a, c.b), c.playable);
            // The source may not report playing the moment Play returns, so a duration above 0
            // also counts as a playback. After a failed play both must be false.
            EXPECT_EQ(source.IsPlaying() || source.GetDuration() > 0.0f, c.playable);
            ExpectSlotHolds(source, reference, Scalar(c.reference), "PlayWithRange");
            ExpectSlotHolds(source, maximum, Scalar(c.maximum), "PlayWithRange");
            ALint relative = -1;
            alGetSourcei(source.OpenAlSource(), AL_SOURCE_RELATIVE, &relative);
            EXPECT_EQ(relative, AL_FALSE);
            ALfloat rolloff = -1.0f;
            alGetSourcef(source.OpenAlSource(), AL_ROLLOFF_FACTOR, &rolloff);
            EXPECT_EQ(rolloff, 1.0f);
            // Stop returns true only if there was a playback to end, so it must be false after the
            // missing file. It also leaves nothing playing for the next case.
            EXPECT_EQ(source.Stop(), c.playable);
        }
    });
}

}  // namespace
}  // namespace ostrel
