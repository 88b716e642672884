#include "platform/output_device.h"

#include <gtest/gtest.h>

#include <AL/alc.h>

#include "support/scenario.h"

namespace ostrel::platform {
namespace {

using test::Output;
using test::RunScenario;
using test::WithOutput;

TEST(OutputDevice, FallsBackToTheDefaultDeviceWhenTheNameIsRefused) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        // OpenAL Soft knows no device of that name on any backend.
        EXPECT_EQ(alcOpenDevice(PreferredOutputDevice), nullptr);
        EXPECT_EQ(alcGetError(nullptr), ALC_INVALID_VALUE);

        ALCdevice* device = OpenOutputDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(alcGetError(device), ALC_NO_ERROR);
        EXPECT_EQ(alcCloseDevice(device), ALC_TRUE);
    }));
}

TEST(OutputDevice, FailsWhenNoOutputCanBeOpened) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::Unavailable), [] {
        EXPECT_EQ(OpenOutputDevice(), nullptr);
    }));
}

}  // namespace
}  // namespace ostrel::platform
