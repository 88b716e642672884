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
