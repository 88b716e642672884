/*
 * Drives an OpenAlDevice and, wherever a setting has an OpenAL property, reads that property back,
 * so a setter passes only when the library itself holds the value. WithOpenDevice wraps a test
 * body in the usual order: start the thread runtime, open the device, run the body, close the
 * device, stop the runtime. Tests about opening, closing or unopened devices call RunScenario
 * themselves and place these steps by hand. A scenario body runs in a child process, so
 * process-wide state such as the EFX probe record does not carry over from one test to the next.
 */
#include "device/openal_device.h"

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>

#include <climits>
#include <memory>
#include <regex>

#include "decoders/sndfile/sndfile_library.h"
#include "openal/al_capabilities.h"
#include "runtime/worker_threads.h"
#include "support/scenario.h"

namespace ostrel {
namespace {

using test::Output;
using test::RunScenario;
using test::WithOutput;

// The device as InitAudioDevice sets it up: runtime started, device opened.
void WithOpenDevice(const std::function<void(OpenAlDevice&)>& body,
                    Output output = Output::NullDevice) {
    ASSERT_TRUE(RunScenario(WithOutput(output), [&] {
        StartThreadRuntime();
        {
            // The block ends the device's life before StopThreadRuntime() runs, so its destructor
            // still has the runtime. An ASSERT that fails in body returns from body alone, and
            // Close() and StopThreadRuntime() still follow.
            OpenAlDevice device;
            ASSERT_TRUE(device.Open());
            body(device);
            device.Close();
        }
        StopThreadRuntime();
    }));
}

TEST(OpenAlDevice, VersionAndVendorAreFixedOpenOrNot) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        StartThreadRuntime();
        OpenAlDevice device;
        EXPECT_EQ(device.GetVersion(), "1.6.0(enterprise edition)");
        ASSERT_TRUE(device.Open());
        EXPECT_EQ(device.GetVersion(), "1.6.0(enterprise edition)");
        const std::string vendor = device.GetVendor();
        // The vendor text is checked by shape, not by value: three comma-separated parts without
        // blanks, then one part in parentheses. "a,b,c(d)" passes, while "a, b,c(d)" fails on the
        // blank, because regex_match has to cover the whole string.
        EXPECT_TRUE(std::regex_match(vendor,
                                     std::regex(R"([^,\s()]+,[^,\s()]+,[^,\s()]+\([^\s()]+\))")))
            << vendor;
        device.Close();
        EXPECT_EQ(device.GetVersion(), "1.6.0(enterprise edition)");
        EXPECT_EQ(device.GetVendor(), vendor);
        StopThreadRuntime();
    }));
}

// Kinds 0 to 6, 8 and 17 hold in any state, while 7 is asked afresh on each call, so the same
// expectation serves before, during and after the time libsndfile is loaded.
bool ExpectedKind(int kind) {
    if (kind == 7) return IsSndFileLoaded();
    return (kind >= 0 && kind <= 6) || kind == 8 || kind == 17;
}

TEST(OpenAlDevice, KindTableFollowsTheSoundFileLibrary) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        OpenAlDevice device;
        auto checkAll = [&](const char* when) {
            SCOPED_TRACE(when);
            for (int kind = -3; kind <= 40; ++kind) {
                EXPECT_EQ(device.IsFormatSupported(kind), ExpectedKind(kind)) << "kind " << kind;
            }
            // 0x10001 and 0x10007 carry 1 and 7 in their low 16 bits, so a lookup that cut the
            // kind down to 16 bits would wrongly accept them.
            for (int kind : {INT_MIN, INT_MAX, 0x10000 + 1, 0x10000 + 7}) {
                EXPECT_FALSE(device.IsFormatSupported(kind)) << "kind " << kind;
            }
        };
        checkAll("before loading libsndfile");
        // checkAll() asks IsSndFileLoaded() for its answer on kind 7, so this line fixes the
        // starting state on its own. The load below has no such line: on a machine without
        // libsndfile both sides answer false and checkAll() still holds.
        EXPECT_FALSE(device.IsFormatSupported(7));
        LoadSndFileLibrary();
        checkAll("after loading libsndfile");
        UnloadSndFileLibrary();
        EXPECT_FALSE(IsSndFileLoaded());
        checkAll("after unloading libsndfile");
        EXPECT_FALSE(device.IsFormatSupported(7));
    }));
}

TEST(OpenAlDevice, DistanceModelTableReachesOpenAl) {
    WithOpenDevice([](OpenAlDevice& device) {
        EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED)
            << "the library sets no model at open";
        struct Case {
            int model;
            ALint expected;
        };
        // Models 1 to 6 select an OpenAL model and the other values give AL_NONE. 0xD001 is the
        // value of AL_INVERSE_DISTANCE itself, so that row shows that OpenAL's own constants are
        // not passed through.
        const Case cases[] = {
            {1, AL_INVERSE_DISTANCE},
            {2, AL_INVERSE_DISTANCE_CLAMPED},
            {3, AL_LINEAR_DISTANCE},
            {4, AL_LINEAR_DISTANCE_CLAMPED},
            {5, AL_EXPONENT_DISTANCE},
            {6, AL_EXPONENT_DISTANCE_CLAMPED},
            {0, AL_NONE},
            {7, AL_NONE},
            {-1, AL_NONE},
            {100, AL_NONE},
            {INT_MIN, AL_NONE},
            {0xD001, AL_NONE},
        };
        for (const Case& c : cases) {
            // Start from a model the case does not select.
            alDistanceModel(c.expected == AL_LINEAR_DISTANCE ? AL_INVERSE_DISTANCE
                                                             : AL_LINEAR_DISTANCE);
            device.SetDistanceModel(c.model);
            EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), c.expected) << "model " << c.model;
            EXPECT_EQ(DistanceModelFor(c.model), c.expected) << "model " << c.model;
        }
        // OpenAL keeps the first error until it is read, so this one check covers all the calls
        // made in the loop.
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    });
}

TEST(OpenAlDevice, MetersPerUnitReachOpenAl) {
    WithOpenDevice([](OpenAlDevice& device) {
        EXPECT_FLOAT_EQ(device.GetMetersPerUnit(), 1.0f) << "OpenAL's default";
        device.SetMetersPerUnit(2.5f);
        ALfloat held = 0;
        alGetListenerf(AL_METERS_PER_UNIT, &held);
        EXPECT_FLOAT_EQ(held, 2.5f);
        EXPECT_FLOAT_EQ(device.GetMetersPerUnit(), 2.5f);
        alListenerf(AL_METERS_PER_UNIT, 0.25f);
        EXPECT_FLOAT_EQ(device.GetMetersPerUnit(), 0.25f) << "read from OpenAL, not kept";
    });
}

TEST(OpenAlDevice, DopplerSetsFactorAndVelocity) {
    WithOpenDevice([](OpenAlDevice& device) {
        EXPECT_FLOAT_EQ(alGetFloat(AL_DOPPLER_FACTOR), 1.0f) << "the library sets none at open";
        EXPECT_FLOAT_EQ(alGetFloat(AL_DOPPLER_VELOCITY), 1.0f);
        device.SetDoppler(2.0f, 0.5f);
        EXPECT_FLOAT_EQ(alGetFloat(AL_DOPPLER_FACTOR), 2.0f);
        EXPECT_FLOAT_EQ(alGetFloat(AL_DOPPLER_VELOCITY), 0.5f);
        EXPECT_FLOAT_EQ(alGetFloat(AL_SPEED_OF_SOUND), 343.3f) << "a separate property";
        // A refused factor leaves the old one and the velocity still applies.
        device.SetDoppler(-1.0f, 3.0f);
        // OpenAL refuses a negative factor and keeps 2.0. The velocity moves from 0.5 to 3.0,
        // which shows that the second setting is not skipped when the first is refused.
        EXPECT_FLOAT_EQ(alGetFloat(AL_DOPPLER_FACTOR), 2.0f);
        EXPECT_FLOAT_EQ(alGetFloat(AL_DOPPLER_VELOCITY), 3.0f);
    });
}

TEST(OpenAlDevice, OpensWithFourAuxiliarySendsAndTheListenerAtTheOrigin) {
    WithOpenDevice([](OpenAlDevice& device) {
        ASSERT_NE(device.AlcDevice(), nullptr);
        ASSERT_EQ(alcGetCurrentContext(), device.AlcContext());
        ALCint sends = 0;
        alcGetIntegerv(device.AlcDevice(), ALC_MAX_AUXILIARY_SENDS, 1, &sends);
        EXPECT_EQ(sends, 4);
        // The -1 values make a query that writes nothing show up as a failure against the expected
        // zeros.
        ALfloat position[3] = {-1, -1, -1};
        alGetListenerfv(AL_POSITION, position);
        EXPECT_EQ(position[0], 0.0f);
        EXPECT_EQ(position[1], 0.0f);
        EXPECT_EQ(position[2], 0.0f);
        AudioListener* listener = device.GetListener(1.0f, 2.0f, 3.0f);
        ASSERT_NE(listener, nullptr);
        alGetListenerfv(AL_POSITION, position);
        EXPECT_EQ(position[0], 1.0f);
        EXPECT_EQ(position[1], 2.0f);
        EXPECT_EQ(position[2], 3.0f);
        EXPECT_EQ(device.GetListener(0.0f, 0.0f, 0.0f), listener);
    });
}

TEST(OpenAlDevice, ASecondOpenChangesNothing) {
    WithOpenDevice([](OpenAlDevice& device) {
        ALCcontext* context = device.AlcContext();
        // x = 4 marks the present state. An Open() that built a new context or reset the listener
        // would bring x back to 0.
        device.GetListener(4.0f, 0.0f, 0.0f);
        // False here means that this call opened nothing, not that the device is closed; IsOpen()
        // tells the two cases apart.
        EXPECT_FALSE(device.Open());
        EXPECT_TRUE(device.IsOpen());
        EXPECT_EQ(device.AlcContext(), context);
        EXPECT_EQ(alcGetCurrentContext(), context);
        ALfloat x = 0, y = 0, z = 0;
        alGetListener3f(AL_POSITION, &x, &y, &z);
        EXPECT_EQ(x, 4.0f);
    });
}

TEST(OpenAlDevice, EffectSupportFor13IndicesAndBeyond) {
    WithOpenDevice([](OpenAlDevice& device) {
        for (unsigned index = 0; index < 13; ++index) {
            // OpenAL Soft 1.19.1 has every effect but the vocal morpher.
            EXPECT_EQ(device.IsEffectSupported(index), index != 7) << "effect " << index;
        }
        // 13 is the first index past the end. ~0u becomes -1 when taken as a signed int, which a
        // lone upper-bound check would let through.
        for (unsigned index : {13u, 14u, 100u, ~0u}) {
            EXPECT_FALSE(device.IsEffectSupported(index)) << "effect " << index;
        }
    });
}

// The probes fetch EFX once per process; later devices reuse the record.
TEST(OpenAlDevice, ProbesRunOnlyOncePerProcess) {
    // All three rounds share one scenario and therefore one process. A probe repeated in the
    // second or third round would push the fetch count past 33.
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        StartThreadRuntime();
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            OpenAlDevice device;
            ASSERT_TRUE(device.Open());
            EXPECT_EQ(EfxFetchCount(), 33);
            EXPECT_TRUE(Capabilities().efxAvailable);
            EXPECT_TRUE(device.IsEffectSupported(EffectReverb));
            EXPECT_FALSE(device.IsEffectSupported(EffectVocalMorpher));
            EXPECT_TRUE(device.IsAuxSendCountKnown());
            device.Close();
            // The record outlives the device.
            EXPECT_TRUE(device.IsAuxSendCountKnown());
            EXPECT_TRUE(device.IsEffectSupported(EffectReverb));
        }
        StopThreadRuntime();
    }));
}

TEST(OpenAlDevice, AFailedOpenLeavesNothingOpenAndAnswersFalse) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::Unavailable), [] {
        StartThreadRuntime();
        OpenAlDevice device;
        EXPECT_FALSE(device.IsAuxSendCountKnown()) << "no device was ever opened";
        EXPECT_FALSE(device.Open());
        EXPECT_FALSE(device.IsOpen());
        EXPECT_EQ(device.AlcDevice(), nullptr);
        EXPECT_EQ(device.AlcContext(), nullptr);
        EXPECT_FALSE(device.IsAuxSendCountKnown());
        EXPECT_FLOAT_EQ(device.GetMetersPerUnit(), 1.0f) << "no context knows the property";
        for (unsigned index = 0; index <= 13; ++index)
            EXPECT_FALSE(device.IsEffectSupported(index));
        EXPECT_FALSE(device.Open()) << "still nothing to open";
        // Objects are built all the same on an unopened device.
        EXPECT_NE(device.CreateSource(), nullptr);
        EXPECT_NE(device.GetListener(1.0f, 0.0f, 0.0f), nullptr);
        device.Close();
        StopThreadRuntime();
    }));
}

TEST(OpenAlDevice, CloseReleasesOpenAl) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        StartThreadRuntime();
        auto device = std::make_unique<OpenAlDevice>();
        ASSERT_TRUE(device->Open());
        // Two sources are still alive when Close() runs, so closing must work without the caller
        // stopping or releasing them first.
        ASSERT_NE(device->CreateSource(), nullptr);
        ASSERT_NE(device->CreateSource(), nullptr);
        device->Close();
        EXPECT_FALSE(device->IsOpen());
        EXPECT_EQ(alcGetCurrentContext(), nullptr);
        EXPECT_EQ(device->AlcDevice(), nullptr);
        device.reset();
        // The process can open OpenAL again afterwards.
        OpenAlDevice again;
        EXPECT_TRUE(again.Open());
        again.Close();
        StopThreadRuntime();
    }));
}

}  // namespace
}  // namespace ostrel
