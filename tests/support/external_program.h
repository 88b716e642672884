#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace ostrel::test {

/// The full path of `name` found on PATH; empty when it is not there.
std::string FindProgram(const std::string& name);

/// A program to start as a child: what it runs, how its environment differs
/// from this process's, and where its standard streams go.
struct ProgramLaunch {
    std::vector<std::string> args;  ///< args[0]: a path, or a name looked up on PATH
    std::map<std::string, std::string> environment;  ///< set in the child
    std::vector<std::string> unset;                  ///< removed from the child's environment
    std::string input;   ///< file for standard input; empty: this process's
    std::string output;  ///< file for standard output, truncated; empty: this process's
    std::string error;   ///< file for standard error, truncated; empty: this process's
};

/// Starts the program; its process id, or -1 when it is not there or could
/// not be started. A stream file that cannot be opened ends the child with
/// status 126 before the program runs. Opening a FIFO happens in the child,
/// so this returns while the child waits for the other end.
pid_t StartProgram(const ProgramLaunch& launch);

/// Waits for `pid`, a child of this process, until `timeout`; one that
/// outlives it is killed and reaped. True when it ended on its own, with its
/// wait status in `status`.
bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout, int& status);

/// Runs a program (argv[0] looked up on PATH) with its input and output on
/// /dev/null and waits for it, two minutes at most; its exit status, or -1
/// when it could not be run, was killed by a signal or had to be killed.
int RunProgram(const std::vector<std::string>& argv);

}  // namespace ostrel::test

/// Skips the calling test, naming the Debian package to install, when the
/// program `name` is not on PATH.
#define OSTREL_REQUIRE_PROGRAM(name, package)                                      \
    do {                                                                           \
        if (::ostrel::test::FindProgram(name).empty()) {                           \
            GTEST_SKIP() << name " (Debian package " package ") is not installed"; \
        }                                                                          \
    } while (0)
