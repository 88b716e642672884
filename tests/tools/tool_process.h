#pragma once

// Runs the built programs (tools, examples) as child processes, the way a
// user meets them: their own environment, standard output and error caught
// in files, a deadline instead of a hope.

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/external_program.h"
#include "support/scenario.h"
#include "support/wav_file.h"

// Signals a test sends a tool are delivered to whichever of its threads the
// kernel picks. ThreadSanitizer holds a signal back while that thread runs
// inside a library whose calls it is told to ignore (OpenAL's mixer, see
// tests/tsan.supp) until the thread comes out, which the mixer never does:
// under ThreadSanitizer such a test waits on chance, so it is left to the
// other builds.
#if defined(__SANITIZE_THREAD__)
#define OSTREL_SKIP_SIGNALS_UNDER_TSAN() \
    GTEST_SKIP() << "signals to the tool may wait for ever inside OpenAL under ThreadSanitizer"
#else
#define OSTREL_SKIP_SIGNALS_UNDER_TSAN() static_cast<void>(0)
#endif

namespace ostrel::test {

/// A program of this build, by its path below the build folder.
inline std::string BuiltProgram(const std::string& relative) {
    return std::string(OSTREL_TEST_BINARY_DIR) + "/" + relative;
}

struct ToolCommand {
    std::vector<std::string> args;                   ///< args[0] is the program
    std::map<std::string, std::string> environment;  ///< set in the child
    std::vector<std::string> unset = {"ALSOFT_DRIVERS", "ALSOFT_CONF", "ALSOFT_LOGLEVEL"};
    std::string input = "/dev/null";  ///< the child's standard input
};

struct ToolResult {
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    std::string out;
    std::string err;

    /// Lines of standard error, without their newlines.
    std::vector<std::string> ErrLines() const {
        std::vector<std::string> lines;
        std::string::size_type start = 0;
        while (start < err.size()) {
            std::string::size_type end = err.find('\n', start);
            if (end == std::string::npos) end = err.size();
            lines.push_back(err.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
};

/// The names in a folder, hidden ones too (not "." and ".."), sorted; empty
/// for a folder that is not there.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// The file a tool is still writing for `target` (a name in `folder`): the
/// tools write into a private folder ".TARGET.ostrel-XXXXXX" beside the
/// target until the file is complete. Empty when there is none.
inline std::string PendingFile(const std::string& folder, const std::string& target,
                               const std::string& file) {
    const std::string prefix = "." + target + ".ostrel-";
    for (const std::string& name : FolderEntries(folder)) {
        if (name.rfind(prefix, 0) == 0) return folder + "/" + name + "/" + file;
    }
    return {};
}

/// A recording ostrel-record is still making for `target` in the folder.
inline std::string PendingRecording(const TempDir& dir, const std::string& target) {
    return PendingFile(dir.Path(), target, "recording.wav");
}

/// Whether `signal` sent to `pid` has been taken (is no longer pending).
/// A second signal sent before the first is taken merges with it.
inline bool SignalTaken(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const unsigned long long bit = 1ull << (signal - 1);
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
            if (std::stoull(line.substr(7), nullptr, 16) & bit) return false;
        }
    }
    return true;
}

/// Sends `signal` and waits until the process has taken it.
inline bool SignalAndWaitTaken(pid_t pid, int signal) {
    if (pid <= 0 || kill(pid, signal) != 0) return false;
    return WaitFor([&] { return SignalTaken(pid, signal); }, std::chrono::seconds(10));
}

inline std::string FileText(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

class ToolProcess {
public:
    explicit ToolProcess(const ToolCommand& command)
        : pid_(StartProgram({command.args, command.environment, command.unset, command.input,
                             outPath_, errPath_})) {
        EXPECT_GT(pid_, 0) << "cannot start " << command.args.at(0);
    }

    ~ToolProcess() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Never with a pid of -1 from a failed start: kill(-1) signals every
    // process the user owns.
    void Signal(int signal) {
        if (pid_ > 0) kill(pid_, signal);
    }
    std::string OutSoFar() const { return FileText(outPath_); }
    std::string ErrSoFar() const { return FileText(errPath_); }
    pid_t Pid() const { return pid_; }

    /// Waits for the end; kills the child and fails the test at the deadline.
    ToolResult Wait(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        ToolResult result;
        int status = 0;
        if (!WaitForExit(pid_, timeout, status)) {
            ADD_FAILURE() << "the program did not end within " << timeout.count() << " s";
        }
        reaped_ = true;
        result.exited = WIFEXITED(status);
        result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        result.out = FileText(outPath_);
        result.err = FileText(errPath_);
        return result;
    }

private:
    TempDir dir_;
    std::string outPath_ = dir_.File("stdout");
    std::string errPath_ = dir_.File("stderr");
    pid_t pid_ = -1;
    bool reaped_ = false;
};

inline ToolResult RunTool(const ToolCommand& command,
                          std::chrono::seconds timeout = std::chrono::seconds(60)) {
    ToolProcess process(command);
    return process.Wait(timeout);
}

/// Prints what a program said, for a failing assertion's message.
inline std::string Transcript(const ToolResult& result) {
    return "exit " + std::to_string(result.exitCode) + " signal " + std::to_string(result.signal) +
           "\n--- stdout ---\n" + result.out + "--- stderr ---\n" + result.err;
}

/// What a `--render` run of a tool gave: how it ended, and the render when
/// it ended well.
struct Played {
    ToolResult result;
    Pcm render;
};

/// Runs `program --render out args...` and reads the render when it exits 0.
inline Played RenderWith(const std::string& program, const std::string& out,
                         const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& environment = {}) {
    ToolCommand command;
    command.args = {program, "--render", out};
    command.args.insert(command.args.end(), args.begin(), args.end());
    command.environment = environment;
    Played played;
    played.result = RunTool(command);
    if (played.result.exitCode == 0) played.render = ReadWav(out);
    return played;
}

}  // namespace ostrel::test
