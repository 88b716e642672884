#pragma once

// Runs the built programs (tools, examples) as child processes, the way a
// user meets them: their own environment, standard output and error caught
// in files, a deadline instead of a hope.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/scenario.h"
#include "support/wav_file.h"

extern char** environ;

namespace ostrel::test {

/// A program of this build, by its path below the build folder.
inline std::string BuiltProgram(const std::string& relative) {
    return std::string(OSTREL_TEST_BINARY_DIR) + "/" + relative;
}

struct ToolCommand {
    std::vector<std::string> args;  ///< args[0] is the program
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

inline std::string FileText(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

class ToolProcess {
public:
    explicit ToolProcess(const ToolCommand& command) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('='));
            bool drop = command.environment.count(name) > 0;
            for (const std::string& unset : command.unset) drop = drop || name == unset;
            if (!drop) environment.push_back(text);
        }
        for (const auto& [name, value] : command.environment) environment.push_back(name + "=" + value);
        std::vector<char*> argv;
        for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);

        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int in = open(command.input.c_str(), O_RDONLY);
            const int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0) _exit(126);
            dup2(in, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        EXPECT_GT(pid_, 0) << "fork failed";
    }

    ~ToolProcess() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    void Signal(int signal) { kill(pid_, signal); }
    std::string OutSoFar() const { return FileText(outPath_); }

    /// Waits for the end; kills the child and fails the test at the deadline.
    ToolResult Wait(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        ToolResult result;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                ADD_FAILURE() << "the program did not end within " << timeout.count() << " s";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

}  // namespace ostrel::test
