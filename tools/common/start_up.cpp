#include "common/start_up.h"

#include <ostrel/ostrel.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <utility>

#include "common/exit_status.h"

namespace ostrel::tools {
namespace {

// Lock-free, so the handler may touch it.
std::atomic<bool> interruptFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) { interruptFlag.store(true, std::memory_order_relaxed); }

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a pending sleep or poll returns at once, so the main
    // loop notices the flag without waiting out its tick.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Standard error on /dev/null while it lives, unless OpenAL Soft's log was
// asked for.
class QuietStderr {
public:
    QuietStderr() {
        if (getenv("ALSOFT_LOGLEVEL") != nullptr || getenv("ALSOFT_LOGFILE") != nullptr) return;
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        std::fflush(stderr);
        saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved_ >= 0) dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

ostrel::AudioDevice* InitAudioDeviceQuietly() {
    const QuietStderr quiet;
    return InitAudioDevice();
}

}  // namespace

int RunOnAudioDevice(const DeviceStartUp& startUp, const std::function<int(ostrel::AudioDevice&)>& work) {
    if (startUp.catchInterrupts) CatchInterrupts();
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

bool Interrupted() { return interruptFlag.load(std::memory_order_relaxed); }

}  // namespace ostrel::tools
