/*
 * Draws a status line on standard output and supplies the terminal width, clock and sleep that go
 * with it. Show asks Due whether enough time has passed, writes the text in one of three ways, and
 * notes when it did; Finish ends a line that Show left open on a terminal.
 */
#include "common/terminal.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostrel::tools {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

int TerminalColumns() {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

StatusLine::StatusLine(bool terminal) : terminal_(terminal) {
    const char* term = getenv("TERM");
    dumb_ = term != nullptr && std::strcmp(term, "dumb") == 0;
}

bool StatusLine::Due() const { return MonotonicSeconds() - lastShown_ >= (terminal_ ? 0.1 : 1.0); }

void StatusLine::Show(const std::string& text, bool force) {
    if (!force && !Due()) return;
    // Too narrow a terminal for any status: none is drawn.
    if (text.empty()) return;
    // Stamped after the early returns, so a text that was not drawn does not delay the next one.
    lastShown_ = MonotonicSeconds();
    if (terminal_ && dumb_) {
        // After a line of 20 characters, one of 15 is followed by 5 spaces.
        const std::size_t pad = lastLength_ > text.size() ? lastLength_ - text.size() : 0;
        std::printf("\r%s%*s", text.c_str(), static_cast<int>(pad), "");
        lastLength_ = text.size();
        open_ = true;
    } else if (terminal_) {
        std::printf("\r%s\033[K", text.c_str());
        open_ = true;
    } else {
        std::printf("%s\n", text.c_str());
    }
    // A line without a newline would otherwise sit in stdio's buffer.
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

}  // namespace ostrel::tools
