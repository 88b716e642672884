#include "platform/output_device.h"

#include <gtest/gtest.h>

#include <AL/alc.h>
#include <dlfcn.h>

#include <string>
#include <vector>

#include "support/scenario.h"

// Every alcOpenDevice of this program, the library's included, comes here
// first: the executable's definition is the one the linker binds. It notes
// the name asked for and hands the call on to OpenAL Soft's own function, so
// the devices opened are real ones.
namespace {

struct OpenRequest {
    bool named;
    std::string name;
};

std::vector<OpenRequest> openRequests;

}  // namespace

extern "C" __attribute__((visibility("default"))) ALCdevice* ALC_APIENTRY
alcOpenDevice(const ALCchar* name) {
    using Real = ALCdevice*(ALC_APIENTRY*)(const ALCchar*);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "alcOpenDevice"));
    openRequests.push_back({name != nullptr, name != nullptr ? name : ""});
    return real != nullptr ? real(name) : nullptr;
}

namespace ostrel::platform {
namespace {

using test::Output;
using test::RunScenario;
using test::WithOutput;

// What OpenOutputDevice asked OpenAL for: the preferred name first, then
// the default device (no name).
void ExpectPreferredThenDefault() {
    ASSERT_EQ(openRequests.size(), 2u);
    EXPECT_TRUE(openRequests[0].named);
    EXPECT_EQ(openRequests[0].name, PreferredOutputDevice);
    EXPECT_FALSE(openRequests[1].named) << "the fallback asked for " << openRequests[1].name;
}

TEST(OutputDevice, FallsBackToTheDefaultDeviceWhenTheNameIsRefused) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        // OpenAL Soft knows no device of that name on any backend.
        EXPECT_EQ(alcOpenDevice(PreferredOutputDevice), nullptr);
        EXPECT_EQ(alcGetError(nullptr), ALC_INVALID_VALUE);

        openRequests.clear();
        ALCdevice* device = OpenOutputDevice();
        ASSERT_NE(device, nullptr);
        ExpectPreferredThenDefault();
        EXPECT_EQ(alcGetError(device), ALC_NO_ERROR);
        EXPECT_EQ(alcCloseDevice(device), ALC_TRUE);
    }));
}

TEST(OutputDevice, FailsWhenNoOutputCanBeOpened) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::Unavailable), [] {
        openRequests.clear();
        EXPECT_EQ(OpenOutputDevice(), nullptr);
        ExpectPreferredThenDefault();
    }));
}

}  // namespace
}  // namespace ostrel::platform
