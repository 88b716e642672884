#pragma once

namespace ostrel::tools {

// The exit statuses every tool's --help lists; scripts tell the cases apart
// by them, so one number means the same in every tool.
constexpr int ExitOk = 0;
/// The work itself could not be done (a file unreadable, nothing recorded).
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
/// OpenAL could not be opened.
constexpr int ExitNoDevice = 3;
/// Ended by SIGINT or SIGTERM, the shell's 128 + SIGINT.
constexpr int ExitInterrupted = 130;

}  // namespace ostrel::tools
