#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace ostrel::test {

/// A private PulseAudio server with one null sink, "nullsink", whose monitor
/// is the default source: what is played into the sink can be captured.
///
/// OpenAL Soft's wave and null backends cannot capture, its PulseAudio
/// backend can, so capture tests run against this server. It lives in its
/// own state folder, talks over its own socket, and is stopped by its own
/// process id.
class PulseServer {
public:
    /// Starts the server and waits until it answers `pactl info`.
    PulseServer();
    /// Stops the server (SIGTERM, then SIGKILL if it does not go) and removes
    /// its folder; does nothing in any other process (a forked child).
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    /// Whether this machine has the server program at all. When it has,
    /// a server that does not come up is a failure, not a reason to skip.
    static bool Installed();

    bool Running() const { return pid_ > 0; }
    /// The server's process id (-1 when it is not running), for tests that
    /// kill it to see what its clients do. The process that started the
    /// server still reaps it when this object goes.
    pid_t Pid() const { return pid_; }
    /// Why the server is not running, with the end of its log.
    const std::string& Problem() const { return problem_; }

    /// What a client process needs to use this server (OpenAL Soft through
    /// its PulseAudio backend, paplay, pactl).
    std::map<std::string, std::string> ClientEnvironment() const;
    /// A scenario whose OpenAL plays and captures through this server.
    ScenarioOptions Scenario() const;

    /// Starts a client program with the client environment; its process id,
    /// or -1. Stops it on its own: WaitClient.
    pid_t StartClient(const std::vector<std::string>& arguments) const;
    /// Waits for a client from StartClient; true when it exited with 0. One
    /// that outlives `timeout` is killed and counts as failed.
    static bool WaitClient(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    /// Runs a client program to its end; true when it exited with 0.
    bool RunClient(const std::vector<std::string>& arguments,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

private:
    void Stop();
    std::string LogTail() const;

    std::string File(const std::string& name) const { return dir_ + "/" + name; }

    // Scenario children inherit this object; only the process that started
    // the server stops it and removes its folder, whatever exits first.
    pid_t owner_;
    std::string dir_;
    std::string socket_;
    std::string runtimeDir_;
    pid_t pid_ = -1;
    std::string problem_;
};

/// A fixture whose tests share one server per test suite. Tests skip only
/// when the machine has no PulseAudio at all; a server that is installed
/// but does not come up fails them.
class PulseServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static std::unique_ptr<PulseServer> server;
};

}  // namespace ostrel::test
