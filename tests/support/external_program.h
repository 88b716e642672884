#pragma once

#include <string>
#include <vector>

namespace ostrel::test {

/// The full path of `name` found on PATH; empty when it is not there.
std::string FindProgram(const std::string& name);

/// Runs a program (argv[0] looked up on PATH) with its output discarded and
/// waits for it; its exit status, or -1 when it could not be run or was
/// killed by a signal.
int RunProgram(const std::vector<std::string>& argv);

}  // namespace ostrel::test

/// Skips the calling test, naming the Debian package to install, when the
/// program `name` is not on PATH.
#define OSTREL_REQUIRE_PROGRAM(name, package)                                                  \
    do {                                                                                       \
        if (::ostrel::test::FindProgram(name).empty()) {                                       \
            GTEST_SKIP() << name " (Debian package " package ") is not installed";             \
        }                                                                                      \
    } while (0)
