#include "common/start_up.h"

#include <ostrel/ostrel.h>

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "common/exit_status.h"
#include "common/interrupts.h"
#include "common/quiet_stderr.h"

namespace ostrel::tools {
namespace {

ostrel::AudioDevice* InitAudioDeviceQuietly() {
    const QuietStderr quiet;
    return InitAudioDevice();
}

ostrel::AudioDevice* OpenDevice(bool quiet) {
    const SlowOpenNotice notice;
    return quiet ? InitAudioDeviceQuietly() : InitAudioDevice();
}

// Terminates the device on this thread while a watchdog waits; should the
// call not return in time, the watchdog ends the process.
void TerminateWithin(double seconds, int status) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, std::chrono::duration<double>(seconds),
                               [&] { return done; })) {
            EndNow(status, "OpenAL does not let go of the sound device; ending without it");
        }
    });
    TerminateAudioDevice();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
}

}  // namespace

struct SlowOpenNotice::State {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watcher;
};

SlowOpenNotice::SlowOpenNotice(double seconds) : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.watcher = std::thread([&state, seconds] {
        std::unique_lock<std::mutex> lock(state.mutex);
        if (!state.finished.wait_for(lock, std::chrono::duration<double>(seconds),
                                     [&] { return state.done; })) {
            Notice("waiting for the sound server...");
        }
    });
}

SlowOpenNotice::~SlowOpenNotice() {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->done = true;
    }
    state_->finished.notify_one();
    state_->watcher.join();
}

void SilenceOpenAlLog() {
    // OpenAL Soft logs its errors on standard error by default, also long
    // after the open (a wave file it cannot write, say); the tools report
    // what went wrong themselves, in one line.
    if (!OpenAlLogWanted()) setenv("ALSOFT_LOGLEVEL", "0", 1);
}

int RunOnAudioDevice(const DeviceStartUp& startUp,
                     const std::function<int(ostrel::AudioDevice&)>& work) {
    if (startUp.quiet && !startUp.openAlLogFile.empty() && !OpenAlLogWanted()) {
        setenv("ALSOFT_LOGLEVEL", "3", 1);
        setenv("ALSOFT_LOGFILE", startUp.openAlLogFile.c_str(), 1);
    } else if (startUp.quiet) {
        SilenceOpenAlLog();
    }
    ostrel::AudioDevice* device = OpenDevice(startUp.quiet);
    if (device == nullptr) {
        // A failed open leaves the library's run-time state (its threads,
        // libsndfile) in place.
        TerminateAudioDevice();
        return startUp.noDevice();
    }
    const int status = work(*device);
    TerminateWithin(startUp.terminateSeconds, status);
    return status;
}

std::function<int()> SayNoDevice(std::string program, std::string message) {
    return [program = std::move(program), message = std::move(message)] {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
        return ExitNoDevice;
    };
}

}  // namespace ostrel::tools
