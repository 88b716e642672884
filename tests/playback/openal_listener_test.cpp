/*
 * Checks that a listener keeps its own copy of position, direction, velocity and gain in step with
 * the values OpenAL holds. Each test body runs through WithListener, which supplies a runtime, a
 * context and a listener in a scenario of its own. Stored reads the listener's copy and
 * OpenAlVector reads OpenAL's, so a test can compare the two sides after a setter or a MoveTo.
 * They part only when OpenAL refuses a value.
 */
#include "playback/openal_listener.h"

#include <gtest/gtest.h>

#include <AL/al.h>

#include <array>
#include <thread>

#include "runtime/worker_threads.h"
#include "support/al_context.h"
#include "support/scenario.h"

namespace ostrel {
namespace {

using test::AlContext;
using test::Output;
using test::RunScenario;
using test::WithOutput;

using Vec = std::array<float, 3>;

Vec OpenAlVector(ALenum property) {
    // No test expects -99, so a query that fails and writes nothing cannot pass for a match.
    Vec v{-99.0f, -99.0f, -99.0f};
    alGetListenerfv(property, v.data());
    return v;
}

// Takes the getter as a member pointer, so one helper serves position, direction and velocity.
Vec Stored(void (AudioListener::*getter)(float&, float&, float&), AudioListener& listener) {
    Vec v{-99.0f, -99.0f, -99.0f};
    (listener.*getter)(v[0], v[1], v[2]);
    return v;
}

// A null-backend context and a listener over it, runtime started so that the
// listener's lock excludes.
void WithListener(const std::function<void(OpenAlListener&)>& body) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [&] {
        StartThreadRuntime();
        {
            AlContext al;
            ASSERT_TRUE(al.Ready());
            OpenAlListener listener;
            body(listener);
            // Any OpenAL error a body leaves pending fails its test, so a body that provokes one
            // on purpose must read it itself.
            EXPECT_EQ(alGetError(), AL_NO_ERROR);
        }
        StopThreadRuntime();
    }));
}

TEST(OpenAlListener, StartsWithOpenAlsOwnValues) {
    WithListener([](OpenAlListener& listener) {
        EXPECT_EQ(Stored(&AudioListener::GetPosition, listener), (Vec{0, 0, 0}));
        EXPECT_EQ(Stored(&AudioListener::GetDirection, listener), (Vec{0, 0, -1}));
        EXPECT_EQ(Stored(&AudioListener::GetVelocity, listener), (Vec{0, 0, 0}));
        EXPECT_EQ(listener.GetGain(), 1.0f);
        // ... which are what a new context's listener holds.
        EXPECT_EQ(OpenAlVector(AL_POSITION), (Vec{0, 0, 0}));
        EXPECT_EQ(OpenAlVector(AL_VELOCITY), (Vec{0, 0, 0}));
        std::array<ALfloat, 6> orientation{};
        alGetListenerfv(AL_ORIENTATION, orientation.data());
        // OpenAL's orientation is six floats, forward then up: looking along (0, 0, -1) with (0,
        // 1, 0) as up.
        EXPECT_EQ(orientation, (std::array<ALfloat, 6>{0, 0, -1, 0, 1, 0}));
    });
}

TEST(OpenAlListener, SettersReachOpenAl) {
    WithListener([](OpenAlListener& listener) {
        // Written behind the listener's back, so that the match below can only come from
        // SetPosition reaching OpenAL.
        alListener3f(AL_POSITION, 9, 9, 9);
        listener.SetPosition(1.0f, 2.0f, 3.0f);
        EXPECT_EQ(OpenAlVector(AL_POSITION), (Vec{1, 2, 3}));
        EXPECT_EQ(Stored(&AudioListener::GetPosition, listener), (Vec{1, 2, 3}));

        listener.SetVelocity(-4.0f, 0.5f, 6.0f);
        EXPECT_EQ(OpenAlVector(AL_VELOCITY), (Vec{-4, 0.5f, 6}));
        EXPECT_EQ(Stored(&AudioListener::GetVelocity, listener), (Vec{-4, 0.5f, 6}));

        // The forward vector given, up always (0, 1, 0).
        const ALfloat tilted[6] = {0, 0, 1, 1, 0, 0};
        // The up vector starts as (1, 0, 0), so finding (0, 1, 0) afterwards proves that
        // SetDirection writes up as well as forward.
        alListenerfv(AL_ORIENTATION, tilted);
        listener.SetDirection(1.0f, 0.0f, 0.0f);
        std::array<ALfloat, 6> orientation{};
        alGetListenerfv(AL_ORIENTATION, orientation.data());
        EXPECT_EQ(orientation, (std::array<ALfloat, 6>{1, 0, 0, 0, 1, 0}));
        EXPECT_EQ(Stored(&AudioListener::GetDirection, listener), (Vec{1, 0, 0}));

        listener.SetGain(0.5f);
        ALfloat gain = 0;
        alGetListenerf(AL_GAIN, &gain);
        EXPECT_EQ(gain, 0.5f);
        EXPECT_EQ(listener.GetGain(), 0.5f);
    });
}

TEST(OpenAlListener, MoveToSetsTheDisplacementAsVelocity) {
    WithListener([](OpenAlListener& listener) {
        struct Step {
            enum { Move, Place, SetVelocity } action;
            Vec to;
            Vec velocity;  // what the listener and OpenAL hold afterwards
            Vec position;
        };
        // The rows build on each other, so their order matters. A move's velocity is the target
        // minus the position before it: from (6, 0, 0) to (4, -1, 0.5) gives (-2, -1, 0.5), and
        // moving to the same place again gives zero.
        const Step steps[] = {
            {Step::Move, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
            {Step::Move, {1, 2, 3}, {0, 0, 0}, {1, 2, 3}},
            {Step::Place, {5, 0, 0}, {0, 0, 0}, {5, 0, 0}},
            {Step::Move, {6, 0, 0}, {1, 0, 0}, {6, 0, 0}},
            {Step::Move, {4, -1, 0.5f}, {-2, -1, 0.5f}, {4, -1, 0.5f}},
            {Step::SetVelocity, {0, 0, 9}, {0, 0, 9}, {4, -1, 0.5f}},
            // Placing does not touch the velocity.
            {Step::Place, {1, 1, 1}, {0, 0, 9}, {1, 1, 1}},
            // No division by time, and single precision throughout.
            {Step::Move, {1.1f, 1, 1}, {1.1f - 1.0f, 0, 0}, {1.1f, 1, 1}},
        };
        int n = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(n++);
            switch (step.action) {
            case Step::Move: listener.MoveTo(step.to[0], step.to[1], step.to[2]); break;
            case Step::Place: listener.SetPosition(step.to[0], step.to[1], step.to[2]); break;
            case Step::SetVelocity: listener.SetVelocity(step.to[0], step.to[1], step.to[2]); break;
            }
            EXPECT_EQ(Stored(&AudioListener::GetVelocity, listener), step.velocity);
            EXPECT_EQ(Stored(&AudioListener::GetPosition, listener), step.position);
            EXPECT_EQ(OpenAlVector(AL_VELOCITY), step.velocity);
            EXPECT_EQ(OpenAlVector(AL_POSITION), step.position);
        }
    });
}

TEST(OpenAlListener, RefusedValuesAreStoredAnyway) {
    WithListener([](OpenAlListener& listener) {
        listener.SetGain(0.5f);
        listener.SetGain(-1.0f);
        // OpenAL refuses a negative gain. Reading the error also clears it, which the closing
        // check in WithListener relies on.
        EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
        EXPECT_EQ(listener.GetGain(), -1.0f);
        ALfloat gain = 0;
        alGetListenerf(AL_GAIN, &gain);
        EXPECT_EQ(gain, 0.5f) << "OpenAL keeps its previous gain";
    });
}

// The lock keeps the stored copy and OpenAL's value together: when two
// threads set at once, both end on the same, last value.
TEST(OpenAlListener, ConcurrentSettersLeaveCopyAndOpenAlAgreeing) {
    WithListener([](OpenAlListener& listener) {
        auto hammer = [&](float base) {
            for (int i = 0; i < 2000; ++i) {
                // One thread uses 0 to 1999 and the other 10000 to 11999, so a value mixed from
                // both would show. None is negative, so OpenAL accepts each gain.
                const float v = base + static_cast<float>(i);
                listener.SetPosition(v, v, v);
                listener.MoveTo(v, -v, v);
                listener.SetGain(v);
            }
        };
        std::thread a(hammer, 0.0f), b(hammer, 10000.0f);
        a.join();
        b.join();
        // Which thread sets last is not known, so the two sides are compared with each other and
        // not with fixed numbers.
        EXPECT_EQ(Stored(&AudioListener::GetPosition, listener), OpenAlVector(AL_POSITION));
        EXPECT_EQ(Stored(&AudioListener::GetVelocity, listener), OpenAlVector(AL_VELOCITY));
        ALfloat gain = 0;
        alGetListenerf(AL_GAIN, &gain);
        EXPECT_EQ(listener.GetGain(), gain);
    });
}

}  // namespace
}  // namespace ostrel
