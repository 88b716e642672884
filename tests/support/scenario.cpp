/*
 * Runs test bodies in forked children and turns the way each child ends into a pass or a failure
 * of the calling test. RunScenario makes a temporary folder for the OpenAL Soft configuration,
 * forks, and the child sets its environment before the body runs, so the parent's environment
 * stays as it was. Assertion results come back only as an exit status. The folder, polling and
 * descriptor helpers also work on their own.
 */
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "formats/wave_render_config.h"
#include "support/external_program.h"

namespace ostrel::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
    // Replaces the six X's in place, so `pattern` holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code, a failed removal is reported there instead of thrown out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

int OpenDescriptors() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(folder)) {
        // Skips "." and "..". With 0, 1 and 2 open, the listing adds 3, the count is 4 and the
        // result 3.
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(folder);
    // The listing's own descriptor was open while it was counted.
    return count - 1;
}

void WriteWaveConfig(const std::string& configPath, const std::string& renderPath) {
    // The path is written as it stands: it is a TempDir of ours, without the
    // '#' and '$' the tools route round for paths a user types.
    std::ofstream out(configPath, std::ios::trunc);
    out << formats::WaveRenderConfig(renderPath);
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // One last check, so a condition that came true during the final sleep still counts.
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

namespace {

void PrepareChildEnvironment(const ScenarioOptions& options, const std::string& configPath) {
    switch (options.output) {
    case Output::WaveFile:
        WriteWaveConfig(configPath, options.renderPath);
        setenv("ALSOFT_CONF", configPath.c_str(), 1);
        // An inherited driver list would take precedence over the one in the configuration file.
        unsetenv("ALSOFT_DRIVERS");
        break;
    case Output::NullDevice:
        setenv("ALSOFT_CONF", "/dev/null", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        break;
    case Output::Unavailable:
        setenv("ALSOFT_CONF", "/dev/null", 1);
        setenv("ALSOFT_DRIVERS", "nonexistent", 1);
        break;
    case Output::Inherit: break;
    }
    // Comes last so that a scenario's own variables override those set above.
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace

bool RunScenario(const ScenarioOptions& options, const std::function<void()>& body) {
    TempDir configDir;
    const std::string configPath = configDir.File("alsoft.conf");
    // Output still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return false;
    }
    if (child == 0) {
        PrepareChildEnvironment(options, configPath);
        body();
        std::fflush(nullptr);
        // exit(), not _exit(): the library's and the sanitizers' exit handlers
        // are part of what a scenario checks.
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
    }

    int status = 0;
    if (!WaitForExit(child, options.timeout, status)) {
        ADD_FAILURE() << "scenario timed out after " << options.timeout.count() << " s";
        return false;
    }
    // Checked first because WEXITSTATUS means something only for a child that exited normally.
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "scenario crashed with signal " << WTERMSIG(status);
        return false;
    }
    if (WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "scenario failed (exit status " << WEXITSTATUS(status)
                      << "); see its output above";
        return false;
    }
    return true;
}

}  // namespace ostrel::test
