#pragma once

// Runs a tool on a pseudo-terminal, as an interactive shell runs a command:
// the terminal is the tool's standard input, output and error, and the tool
// is the foreground process group of the terminal's session, with a parent
// (a small stand-in for the shell) in another group of that session, so
// that Ctrl-C, Ctrl-Z and job control behave as they do for a user.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tools/tool_process.h"

extern char** environ;

namespace ostrel::test {

class PtySession {
public:
    PtySession(const ToolCommand& command, int columns = 80, int rows = 24) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return;
        }
        const std::string slave = ptsname(master_);
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &size);

        // Everything the children need is built before fork: a child of a
        // threaded process may only make system calls.
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const std::string variable = text.substr(0, text.find('='));
            bool unset = command.environment.count(variable) != 0;
            for (const std::string& name : command.unset) unset = unset || name == variable;
            if (!unset) environment.push_back(text);
        }
        for (const auto& [variable, value] : command.environment)
            environment.push_back(variable + "=" + value);
        std::vector<char*> argv;
        for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);

        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        std::fflush(nullptr);
        shell_ = fork();
        if (shell_ == 0) RunShell(slave.c_str(), argv.data(), envp.data(), report[1]);
        close(report[1]);
        if (shell_ < 0 ||
            read(report[0], &tool_, sizeof tool_) != static_cast<ssize_t>(sizeof tool_))
            tool_ = -1;
        close(report[0]);
        EXPECT_GT(tool_, 0) << "cannot start " << command.args.at(0);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    ~PtySession() {
        if (shell_ > 0 && !reaped_) {
            if (tool_ > 0) kill(tool_, SIGKILL);
            kill(shell_, SIGKILL);
            waitpid(shell_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    pid_t Tool() const { return tool_; }

    /// Types on the keyboard: Ctrl-C is "\x03", Ctrl-Z "\x1a", arrow right "\033[C".
    void Type(const std::string& keys) {
        if (master_ >= 0) {
            EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        }
    }

    /// Everything the tool has written to the terminal so far.
    const std::string& Screen() {
        Drain();
        return screen_;
    }

    /// Polls the screen until `condition` holds; false at the deadline.
    bool WaitForScreen(const std::function<bool(const std::string&)>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return WaitFor([&] { return condition(Screen()); }, timeout);
    }
    bool WaitForText(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return WaitForScreen(
            [&](const std::string& screen) { return screen.find(text) != std::string::npos; },
            timeout);
    }

    /// The terminal's settings now (the master shares the slave's).
    termios Settings() const {
        termios settings{};
        tcgetattr(master_, &settings);
        return settings;
    }
    /// Whether the terminal echoes and waits for lines, as a shell leaves it.
    bool Cooked() const {
        const termios settings = Settings();
        return (settings.c_lflag & ECHO) != 0 && (settings.c_lflag & ICANON) != 0;
    }

    /// Waits for the tool's end, reading the screen meanwhile so it never
    /// blocks on a full terminal; kills it and fails the test at the deadline.
    ToolResult Wait(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        ToolResult result;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        for (;;) {
            Drain();
            const pid_t done = waitpid(shell_, &status, WNOHANG);
            if (done == shell_ || done < 0) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "the program did not end within " << timeout.count() << " s\n"
                              << screen_;
                if (tool_ > 0) kill(tool_, SIGKILL);
                waitpid(shell_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        reaped_ = true;
        Drain();
        // The stand-in shell ends as the tool did.
        result.exited = WIFEXITED(status);
        result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        result.out = screen_;
        return result;
    }

private:
    // The child: a session on the terminal, then the tool in a process group
    // of its own in the foreground, as a shell with job control runs it. Only
    // system calls from here on.
    [[noreturn]] static void RunShell(const char* slave, char** argv, char** envp, int report) {
        setsid();
        const int terminal = open(slave, O_RDWR);
        if (terminal < 0) _exit(126);
        ioctl(terminal, TIOCSCTTY, 0);
        const pid_t tool = fork();
        if (tool == 0) {
            setpgid(0, 0);
            // Taking the foreground from the background: SIGTTOU ignored meanwhile.
            signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(terminal, getpid());
            signal(SIGTTOU, SIG_DFL);
            dup2(terminal, STDIN_FILENO);
            dup2(terminal, STDOUT_FILENO);
            dup2(terminal, STDERR_FILENO);
            if (terminal > STDERR_FILENO) close(terminal);
            execve(argv[0], argv, envp);
            _exit(127);
        }
        setpgid(tool, tool);
        (void)write(report, &tool, sizeof tool);
        close(report);
        int status = 0;
        // A stopped tool is waited for on: the test continues it.
        while (waitpid(tool, &status, 0) < 0) {
        }
        if (WIFSIGNALED(status)) {
            signal(WTERMSIG(status), SIG_DFL);
            kill(getpid(), WTERMSIG(status));
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
    }

    void Drain() {
        if (master_ < 0) return;
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0) return;
            screen_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    int master_ = -1;
    pid_t shell_ = -1;
    pid_t tool_ = -1;
    bool reaped_ = false;
    std::string screen_;
};

}  // namespace ostrel::test
