#pragma once

#include <termios.h>

#include <string>

namespace ostrel::tools {

/// Routes SIGINT, SIGTERM and SIGHUP to the tool. The first of them asks for
/// an orderly stop: Interrupted() turns true and a pending sleep returns
/// early, so the tool's own loop stops the playback and terminates the device
/// (neither is safe inside a signal handler). A second one is for a tool
/// stuck in a call that does not return (a sound server that never answers):
/// it runs the armed LastResort cleanups, says so on standard error and ends
/// the process at once with 128 + the signal's number.
///
/// Also ignores SIGPIPE (a closed pipe on standard output must not end the
/// tool before it cleans up) and SIGXFSZ (a file size limit then fails the
/// write instead of killing the writer, as a full disk would).
/// `program` starts the line the second signal prints.
void CatchInterrupts(const std::string& program);

/// A signal of those has arrived since CatchInterrupts().
bool Interrupted();

/// The exit status for a tool stopped by the first signal: 128 + its number
/// (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP); 130 before any.
int InterruptedStatus();

/// Runs the armed LastResort cleanups, as a second interrupt would, prints
/// "PROGRAM: MESSAGE" on the standard error the tool started with, and ends
/// the process at once with `status`. For a tool whose work is done but that
/// a library call will not let go of; any thread may call it.
[[noreturn]] void EndNow(int status, const char* text);

/// Prints "PROGRAM: TEXT" on the standard error the tool started with (also
/// while QuietStderr holds fd 2), on a line of its own. Any thread may call it.
void Notice(const char* text);

/// A cleanup the second signal runs, armed while the object lives. It keeps
/// its own copies of the paths in storage fixed in advance, and runs only
/// system calls that are safe in a signal handler. Cleanups run newest first.
class LastResort {
public:
    LastResort() = default;
    ~LastResort() { Disarm(); }
    LastResort(LastResort&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    LastResort& operator=(LastResort&& other) noexcept;
    LastResort(const LastResort&) = delete;
    LastResort& operator=(const LastResort&) = delete;

    /// Makes `temporary` a valid WAVE file of what it holds and renames it to
    /// `target` when it holds sound data; otherwise removes it. Then removes
    /// `folder`.
    static LastResort FinishWave(const std::string& temporary, const std::string& target,
                                 const std::string& folder);
    /// Removes `file`, then `folder`, each when not empty.
    static LastResort Remove(const std::string& file, const std::string& folder);
    /// Puts back the terminal settings of `fd`.
    static LastResort RestoreTerminal(int fd, const termios& settings);

    /// Whether a slot was free (there are a few, more than any tool needs).
    bool Armed() const { return slot_ >= 0; }
    void Disarm();

private:
    explicit LastResort(int slot) : slot_(slot) {}
    int slot_ = -1;
};

}  // namespace ostrel::tools
