#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace ostrel::test {

// A sound server that takes the connection and never answers: OpenAL Soft's
// PulseAudio backend then waits for it in InitAudioDevice(), a library call
// that does not return.
class SilentServer {
public:
    explicit SilentServer(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        EXPECT_EQ(listen(fd_, 8), 0);
    }
    ~SilentServer() {
        for (const int client : clients_) close(client);
        if (fd_ >= 0) close(fd_);
        unlink(path_.c_str());
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    /// Waits for a client and takes it (and says nothing to it).
    bool Connected(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return WaitFor(
            [&] {
                pollfd pending{fd_, POLLIN, 0};
                if (poll(&pending, 1, 0) != 1) return false;
                clients_.push_back(accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
                return true;
            },
            timeout);
    }

    /// What a client needs to be sent here.
    std::map<std::string, std::string> ClientEnvironment(const std::string& home) const {
        return {{"ALSOFT_DRIVERS", "pulse"},
                {"ALSOFT_CONF", "/dev/null"},
                {"PULSE_SERVER", "unix:" + path_},
                {"HOME", home},
                {"XDG_RUNTIME_DIR", home}};
    }

private:
    std::string path_;
    int fd_ = -1;
    std::vector<int> clients_;
};

}  // namespace ostrel::test
