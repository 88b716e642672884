/*
 * Launches a private PulseAudio process from a generated script, polls it until a client gets an
 * answer, and tears it down together with its state folder. A failed start leaves pid_ at -1 and
 * the reason in problem_, which the fixture's SetUp turns into a test failure. Clients go through
 * the same Spawn helper with the environment from ClientEnvironment, so they find this server's
 * socket. Stop and the destructor compare getpid() with owner_ before they touch the process or
 * the folder.
 */
#include "support/pulse_server.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/external_program.h"

namespace ostrel::test {

namespace {

constexpr const char* ServerProgram = "pulseaudio";

// Its standard output (pactl's reports) is dropped; errors stay visible in
// the test's log.
pid_t Spawn(const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& environment) {
    return StartProgram({arguments, environment, {}, {}, "/dev/null", {}});
}

// mkdtemp replaces the X's in place, so the pattern string itself becomes the real path. An empty
// result tells the constructor that no folder exists.
std::string MakeStateFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-pulse-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace

bool PulseServer::Installed() { return !FindProgram(ServerProgram).empty(); }

// Members initialise in declaration order, so dir_ has to stay declared before socket_ and
// runtimeDir_, whose File() calls read it.
PulseServer::PulseServer()
    : owner_(getpid()), dir_(MakeStateFolder()), socket_(File("native")), runtimeDir_(File("run")) {
    if (!Installed()) {
        problem_ = "pulseaudio is not installed";
        return;
    }
    if (dir_.empty()) {
        problem_ = "cannot create a state folder for pulseaudio";
        return;
    }
    mkdir(runtimeDir_.c_str(), 0700);
    const std::string config = File("default.pa");
    {
        // The inner block closes the stream before Spawn, so the server finds the whole script on
        // disk.
        std::ofstream out(config, std::ios::trunc);
        // norewinds=1: with rewinds the sink renders far ahead and the first
        // captured samples arrive up to seconds late.
        out << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_ << "\n"
            << "load-module module-null-sink sink_name=nullsink rate=44100 channels=2 norewinds=1\n"
            << "set-default-sink nullsink\n"
            << "set-default-source nullsink.monitor\n";
    }
    // With --daemonize=no the server stays our direct child, so pid_ is the process that waitpid
    // and kill must address. -n skips the default start-up script and -F loads this one.
    pid_ = Spawn({ServerProgram, "--daemonize=no", "--exit-idle-time=-1", "--system=false",
                  "--use-pid-file=no", "--realtime=no", "--high-priority=no", "-n", "-F", config,
                  "--log-target=file:" + File("pa.log")},
                 {{"XDG_RUNTIME_DIR", runtimeDir_}, {"HOME", dir_}});
    if (pid_ < 0) {
        problem_ = "cannot start pulseaudio";
        return;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        int status = 0;
        // WNOHANG makes this return 0 while the server lives. Once it is reaped its id may be
        // reused, so pid_ is cleared to keep Stop from signalling it.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            problem_ = "pulseaudio exited at start-up; its log:\n" + LogTail();
            return;
        }
        // pactl itself gives up quickly when the socket is not there yet.
        if (access(socket_.c_str(), F_OK) == 0 &&
            RunClient({"pactl", "info"}, std::chrono::seconds(5))) {
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Stop comes before LogTail so that the log can include what the server wrote while
            // shutting down.
            Stop();
            problem_ = "pulseaudio did not answer pactl info within 20 s; its log:\n" + LogTail();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

PulseServer::~PulseServer() {
    if (getpid() != owner_) return;
    Stop();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

void PulseServer::Stop() {
    // kill with -1 would signal every process this user may signal, so a server that never started
    // must not get past here.
    if (pid_ <= 0 || getpid() != owner_) return;
    kill(pid_, SIGTERM);
    // A server that ignores SIGTERM for 10 s is killed.
    int status = 0;
    WaitForExit(pid_, std::chrono::seconds(10), status);
    pid_ = -1;
}

std::string PulseServer::LogTail() const {
    std::ifstream in(File("pa.log"));
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
}

std::map<std::string, std::string> PulseServer::ClientEnvironment() const {
    return {
        {"PULSE_SERVER", "unix:" + socket_},
        {"XDG_RUNTIME_DIR", runtimeDir_},
        // libpulse writes a cookie under $HOME when it finds none; keep it
        // in the server's folder rather than the user's home.
        {"HOME", dir_},
        {"ALSOFT_DRIVERS", "pulse"},
        {"ALSOFT_CONF", "/dev/null"},
    };
}

ScenarioOptions PulseServer::Scenario() const {
    ScenarioOptions options = WithOutput(Output::Inherit);
    options.environment = ClientEnvironment();
    return options;
}

pid_t PulseServer::StartClient(const std::vector<std::string>& arguments) const {
    return Spawn(arguments, ClientEnvironment());
}

bool PulseServer::WaitClient(pid_t pid, std::chrono::milliseconds timeout) {
    int status = 0;
    // A pid of -1 from a failed StartClient counts as failure without waiting. WIFEXITED comes
    // first because WEXITSTATUS means nothing for a client ended by a signal.
    return pid > 0 && WaitForExit(pid, timeout, status) && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool PulseServer::RunClient(const std::vector<std::string>& arguments,
                            std::chrono::milliseconds timeout) const {
    return WaitClient(StartClient(arguments), timeout);
}

std::unique_ptr<PulseServer> PulseServerTest::server;

void PulseServerTest::SetUpTestSuite() {
    // Without the program, server stays null, and SetUp skips before it would dereference it.
    if (PulseServer::Installed()) server = std::make_unique<PulseServer>();
}

void PulseServerTest::TearDownTestSuite() { server.reset(); }

void PulseServerTest::SetUp() {
    if (!PulseServer::Installed()) {
        GTEST_SKIP() << "pulseaudio is not installed, so there is no capture device to record";
    }
    ASSERT_TRUE(server->Running()) << server->Problem();
}

}  // namespace ostrel::test
