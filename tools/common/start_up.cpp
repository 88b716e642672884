#include "common/start_up.h"

#include <ostrel/ostrel.h>

#include <cstdio>
#include <utility>

#include "common/exit_status.h"
#include "common/quiet_stderr.h"

namespace ostrel::tools {
namespace {

ostrel::AudioDevice* InitAudioDeviceQuietly() {
    const QuietStderr quiet;
    return InitAudioDevice();
}

}  // namespace

int RunOnAudioDevice(const DeviceStartUp& startUp, const std::function<int(ostrel::AudioDevice&)>& work) {
    ostrel::AudioDevice* device = startUp.quiet ? InitAudioDeviceQuietly() : InitAudioDevice();
    if (device == nullptr) {
        // A failed open leaves the library's run-time state (its threads,
        // libsndfile) in place.
        TerminateAudioDevice();
        return startUp.noDevice();
    }
    const int status = work(*device);
    TerminateAudioDevice();
    return status;
}

std::function<int()> SayNoDevice(std::string program, std::string message) {
    return [program = std::move(program), message = std::move(message)] {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
        return ExitNoDevice;
    };
}

}  // namespace ostrel::tools
