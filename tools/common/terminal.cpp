#include "common/terminal.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ostrel::tools {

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

}  // namespace ostrel::tools
