#include "common/terminal.h"

#include <ostrel/ostrel.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace ostrel::tools {
namespace {

// Lock-free, so the handler may touch it.
std::atomic<bool> interruptFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) { interruptFlag.store(true, std::memory_order_relaxed); }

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

}  // namespace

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

bool Interrupted() { return interruptFlag.load(std::memory_order_relaxed); }

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

int TerminalColumns() {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
    return 80;
}

StatusLine::StatusLine(bool terminal) : terminal_(terminal) {}

bool StatusLine::Due() const {
    return MonotonicSeconds() - lastShown_ >= (terminal_ ? 0.1 : 1.0);
}

void StatusLine::Show(const std::string& text, bool force) {
    if (!force && !Due()) return;
    lastShown_ = MonotonicSeconds();
    if (terminal_) {
        std::printf("\r%s\033[K", text.c_str());
        open_ = true;
    } else {
        std::printf("%s\n", text.c_str());
    }
    std::fflush(stdout);
}

void StatusLine::Finish() {
    if (terminal_ && open_) {
        std::printf("\n");
        std::fflush(stdout);
    }
    open_ = false;
}

double MonotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void SleepSeconds(double seconds) {
    if (seconds <= 0.0) return;
    timespec span{};
    span.tv_sec = static_cast<time_t>(seconds);
    span.tv_nsec = static_cast<long>((seconds - static_cast<double>(span.tv_sec)) * 1e9);
    nanosleep(&span, nullptr);
}

std::string FormatTime(double seconds) {
    if (!(seconds >= 0.0)) seconds = 0.0;
    const long tenths = std::lround(seconds * 10.0);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, (tenths / 10) % 60, tenths % 10);
    return text;
}

std::string ProgressBar(double fraction, int width) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int cells = std::max(width, 1);
    const int done = static_cast<int>(fraction * cells);
    std::string bar = "[";
    for (int i = 0; i < cells; ++i) {
        bar += i < done ? '=' : (i == done ? '>' : ' ');
    }
    if (done >= cells) bar.back() = '=';
    bar += ']';
    return bar;
}

ostrel::AudioDevice* InitAudioDeviceQuietly() {
    const QuietStderr quiet;
    return InitAudioDevice();
}

}  // namespace ostrel::tools
