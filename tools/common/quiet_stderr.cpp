/*
 * Points descriptor 2 itself at /dev/null, which silences C libraries too, and puts it back from a
 * duplicate on destruction; saved_ stays -1 when nothing was redirected.
 */
#include "common/quiet_stderr.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

namespace ostrel::tools {

bool OpenAlLogWanted() {
    static const bool wanted = getenv("ALSOFT_LOGLEVEL") != nullptr ||
                               getenv("ALSOFT_LOGFILE") != nullptr;
    return wanted;
}

QuietStderr::QuietStderr() {
    if (OpenAlLogWanted()) return;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    // Text buffered so far must still reach the real standard error.
    std::fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) dup2(null, STDERR_FILENO);
    close(null);
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

}  // namespace ostrel::tools
