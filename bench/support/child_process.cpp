#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace ostrel::bench {

bool InChildProcess(const std::function<bool(void* out)>& fill, void* out, std::size_t size) {
    int channel[2];
    if (pipe(channel) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return false;
    }
    if (child == 0) {
        close(channel[0]);
        // The child's copy of `out` is its own to fill.
        const bool ok = fill(out);
        const bool sent = ok && write(channel[1], out, size) == static_cast<ssize_t>(size);
        // _exit: the parent's atexit handlers and buffers are not the child's to run.
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    std::size_t got = 0;
    auto* bytes = static_cast<unsigned char*>(out);
    while (got < size) {
        const ssize_t n = read(channel[0], bytes + got, size - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == size && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace ostrel::bench
