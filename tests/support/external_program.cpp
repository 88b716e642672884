#include "support/external_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace ostrel::test {
namespace {

// Runs in the forked child, so it only makes system calls.
bool Redirect(const std::string& path, int stream, int flags) {
    if (path.empty()) return true;
    const int fd = open(path.c_str(), flags, 0600);
    if (fd < 0) return false;
    dup2(fd, stream);
    close(fd);
    return true;
}

}  // namespace

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
}

pid_t StartProgram(const ProgramLaunch& launch) {
    if (launch.args.empty()) return -1;
    const std::string& name = launch.args[0];
    const std::string program = name.find('/') == std::string::npos ? FindProgram(name) : name;
    if (program.empty()) return -1;

    // Everything the child needs is built here: between fork and exec a
    // child of a threaded process may only make system calls.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string variable = text.substr(0, text.find('='));
        const bool unset = std::find(launch.unset.begin(), launch.unset.end(), variable) !=
                           launch.unset.end();
        if (!unset && launch.environment.count(variable) == 0) environment.push_back(text);
    }
    for (const auto& [variable, value] : launch.environment)
        environment.push_back(variable + "=" + value);
    std::vector<char*> argv;
    for (const std::string& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!Redirect(launch.input, STDIN_FILENO, O_RDONLY) ||
            !Redirect(launch.output, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC) ||
            !Redirect(launch.error, STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC)) {
            _exit(126);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid > 0 ? pid : -1;
}

bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout, int& status) {
    // 0 or -1 would wait for, and then kill, other processes than the child.
    if (pid <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return true;
        // Not ours to wait for (or already reaped): never signal a process id
        // that may have been handed to someone else.
        if (done < 0) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int RunProgram(const std::vector<std::string>& argv) {
    const pid_t pid = StartProgram({argv, {}, {}, "/dev/null", "/dev/null", "/dev/null"});
    int status = 0;
    if (pid < 0 || !WaitForExit(pid, std::chrono::minutes(2), status)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ostrel::test
