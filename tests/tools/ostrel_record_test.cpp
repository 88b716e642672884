// ostrel-record against a private PulseAudio server whose null sink's
// monitor is the capture device: what paplay plays into the sink must end
// up in the file, and the file is finished however the recording ends.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

#include "support/pulse_server.h"
#include "support/recording_checks.h"
#include "support/scenario.h"
#include "support/signal_analysis.h"
#include "support/wav_file.h"
#include "tools/pty_session.h"
#include "tools/silent_server.h"
#include "tools/tool_process.h"

namespace ostrel::test {
namespace {

// Runs the recorder as a child process and judges it by its exit status, its output and the files
// it leaves. Tests that need sound mostly share a fixture that owns a temporary folder and builds
// command lines aimed at the fixture's server. They start the tool, wait until its pending file
// has grown, disturb it with a signal, a stall or a limit, then wait for the end and measure the
// finished file. Waiting for growth comes first, since a disturbance before capture runs would
// test start-up instead. The later tests set up their own environment, because they need the
// server to vanish, to hang or to offer no capture at all.
const std::string RecorderTool = BuiltProgram("tools/ostrel-record");
// Seconds of sound in a finished recording (both size fields filled in and
// matching the file), or -1.
double FinishedSeconds(const std::string& path) {
    // Set by IsCompleteRecording to the bytes of sound. Samples are mono and take two bytes, so 6
    // * CaptureRate bytes come out as 3.0 seconds.
    std::uint32_t data = 0;
    const ::testing::AssertionResult complete = IsCompleteRecording(path, &data);
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value. The -1.0
    // returned on failure then also fails the caller's check of the length.
    EXPECT_TRUE(complete);
    return complete ? static_cast<double>(data) / (2.0 * CaptureRate) : -1.0;
}

// Tests hand the tool either `base` or `path`; both must end up as take.wav in `dir`. The server
// comes from the base class.
class OstrelRecord : public PulseServerTest {
protected:
    // Puts the tool's path in front of the arguments and points its environment at the test's
    // server, so the null sink's monitor is what it captures.
    ToolCommand Command(std::vector<std::string> args) const {
        ToolCommand command;
        command.args = {RecorderTool};
        command.args.insert(command.args.end(), args.begin(), args.end());
        command.environment = server->ClientEnvironment();
        return command;
    }

    // Waits until the recording holds data: the capture loop runs. Until it
    // is complete the recording grows in a private folder beside take.wav.
    bool RecordingUnderWay() const {
        // 46 is the size of the header, so this asks for more than 4410 bytes of sound, or 2205
        // samples. A header alone does not count as under way. Looking at the pending file also
        // means a take.wav from an earlier take cannot satisfy the wait.
        return WaitFor([&] { return FileSize(PendingRecording(dir, "take.wav")) > 46 + 4410; },
                       std::chrono::seconds(10));
    }

    // Must stay declared before `base`, and `base` before `path`: members are initialised in order
    // of declaration and each uses the one above.
    TempDir dir;
    std::string base = dir.File("take");
    std::string path = base + ".wav";
};

TEST_F(OstrelRecord, RecordsForTheGivenTimeWithALevelMeter) {
    const std::string tone = dir.File("tone.wav");
    WriteWav(tone, Sine(1000.0, 1.5, 44100, 2, 0.5), 2, 44100);
    // "take.wav" names the same file as "take": no take.wav.wav.
    ToolProcess process(Command({path, "3"}));
    // The player starts only after this, so the tone's beginning falls inside the take and 1.5 s
    // of tone has room in the 3 s asked for.
    ASSERT_TRUE(RecordingUnderWay()) << process.OutSoFar();
    const pid_t player = server->StartClient({"paplay", tone});
    const ToolResult result = process.Wait(std::chrono::seconds(30));
    EXPECT_TRUE(PulseServer::WaitClient(player));
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    EXPECT_NE(result.out.find("Wrote " + path), std::string::npos) << result.out;
    EXPECT_EQ(FileSize(path + ".wav"), 0u) << "take.wav.wav was made";

    const double seconds = FinishedSeconds(path);
    EXPECT_NEAR(seconds, 3.0, 0.05);
    const Pcm pcm = ReadWav(path);
    ASSERT_EQ(pcm.rate, CaptureRate);
    // The tone starts at no fixed time, since paplay needs a moment to connect. The onset is
    // therefore searched for, and a negative index means that no sample was loud enough.
    const long first = FirstAbove(pcm, 0.05);
    ASSERT_GE(first, 0) << "the tone was not recorded";
    const double start = static_cast<double>(first) / CaptureRate;
    // The window skips the first 0.2 s after the onset and stops 0.3 s before the 1.5 s tone ends,
    // so neither edge lowers the level measured.
    EXPECT_GT(ToneLevel(pcm, 0, 1000.0, {start + 0.2, start + 1.2}), 0.1);

    // Piped, the meter is a plain line a second; one of them saw the tone.
    bool heard = false;
    std::size_t lines = 0;
    // Takes the output apart at each "REC ", and each piece runs to the end of its line.
    for (std::size_t at = result.out.find("REC "); at != std::string::npos;
         at = result.out.find("REC ", at + 1)) {
        ++lines;
        const std::string line = result.out.substr(at, result.out.find('\n', at) - at);
        EXPECT_NE(line.find(" / 0:03.0"), std::string::npos) << line;
        // The level stands after the last "] " on the line. std::stod reads the number at its
        // start and ignores what follows: -12 counts as the tone heard, -35 does not.
        const auto db = line.rfind("] ");
        ASSERT_NE(db, std::string::npos) << line;
        const std::string level = line.substr(db + 2);
        if (level.find("-inf") == std::string::npos && std::stod(level) > -20.0) heard = true;
    }
    EXPECT_GE(lines, 2u) << result.out;
    EXPECT_TRUE(heard) << "the meter never showed the tone\n" << result.out;
}

// The length asked for is counted in samples: the file holds it to within
// 50 ms (in fact to the frame), also for a take shorter than the capture
// device's buffer.
TEST_F(OstrelRecord, TakesHoldTheLengthAskedFor) {
    for (const double seconds : {0.5, 1.0, 3.0}) {
        SCOPED_TRACE(seconds);
        // std::to_string writes six decimals, so 0.5 gives take-0.500000. The dot in that name
        // must not be taken for an extension: the file is still expected with .wav added.
        const std::string name = dir.File("take-" + std::to_string(seconds));
        // A stream writes the number without trailing zeros, so the tool is given 0.5, 1 and 3.
        std::ostringstream asked;
        asked << seconds;
        const ToolResult result = RunTool(Command({name, asked.str()}), std::chrono::seconds(30));
        ASSERT_EQ(result.exitCode, 0) << Transcript(result);
        EXPECT_NEAR(FinishedSeconds(name + ".wav"), seconds, 0.05);
        // The status counts what is in the file, never past the length.
        const auto last = result.out.rfind("REC ");
        ASSERT_NE(last, std::string::npos) << result.out;
        // Cuts the elapsed time out of the last status line, from behind "REC " to the next space.
        // From 0:02.9 the part after the colon is read as 2.9; the minutes are dropped, which
        // works because these takes are all shorter than one.
        const std::string shown = result.out.substr(last + 4,
                                                    result.out.find(' ', last + 4) - last - 4);
        EXPECT_LE(std::stod(shown.substr(shown.find(':') + 1)), seconds) << result.out;
    }
}

// Keeps a server stopped (SIGSTOP) until it goes, whatever the test does.
class ServerStop {
public:
    explicit ServerStop(pid_t pid) : pid_(pid) { kill(pid_, SIGSTOP); }
    ~ServerStop() { Continue(); }
    // A copy would resume the server when it went, while the original still meant to hold it.
    ServerStop(const ServerStop&) = delete;
    ServerStop& operator=(const ServerStop&) = delete;
    void Continue() {
        // The guard keeps a second call, such as the destructor's after an explicit one, from
        // reaching kill() with -1, which would signal every process the user may signal.
        if (pid_ > 0) kill(pid_, SIGCONT);
        pid_ = -1;
    }

private:
    pid_t pid_;
};

// A sound server that stalls during a take delivers late; the take still
// ends with the length asked for, and a stall longer than a second is told.
TEST_F(OstrelRecord, AServerThatStallsStillGivesTheLengthAskedFor) {
    // `told` marks the stall that must be reported. For the shorter one just the length is
    // checked, and the message is neither demanded nor forbidden.
    struct Stall {
        double seconds;
        bool told;
    };
    // Both rounds record to the same name, so the second also replaces the first one's finished
    // file.
    for (const Stall stall : {Stall{1.2, false}, Stall{2.5, true}}) {
        SCOPED_TRACE(stall.seconds);
        ToolProcess process(Command({base, "3"}));
        ASSERT_TRUE(RecordingUnderWay()) << process.OutSoFar();
        {
            // The inner block ends the stall: the server runs again before the wait below, without
            // which the take could not get the rest of its sound.
            ServerStop stopped(server->Pid());
            // The stall itself: how long the server is held, not a wait for
            // anything to happen.
            std::this_thread::sleep_for(std::chrono::duration<double>(stall.seconds));
        }
        const ToolResult result = process.Wait(std::chrono::seconds(30));
        ASSERT_EQ(result.exitCode, 0) << Transcript(result);
        EXPECT_NEAR(FinishedSeconds(path), 3.0, 0.05);
        if (stall.told) {
            EXPECT_NE(result.out.find("waiting for the capture device..."), std::string::npos)
                << result.out;
        }
    }
}

TEST_F(OstrelRecord, EnterEndsTheRecording) {
    const std::string fifo = dir.File("keyboard");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // No SECONDS is given, so the take has no length of its own and goes on until the key arrives.
    ToolCommand command = Command({base});
    // A named pipe stands in for the keyboard: it stays silent until the test writes to it,
    // whereas a plain file would give its content or its end at once.
    command.input = fifo;
    ToolProcess process(command);
    // Opening our end waits until the child has opened its end.
    const int keyboard = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(keyboard, 0);
    ASSERT_TRUE(RecordingUnderWay()) << process.OutSoFar();
    EXPECT_NE(process.OutSoFar().find("press Enter"), std::string::npos) << process.OutSoFar();
    ASSERT_EQ(write(keyboard, "\n", 1), 1);
    const ToolResult result = process.Wait(std::chrono::seconds(10));
    // Closed only after the tool has ended. Closing earlier would give it an end of input, and the
    // newline would no longer be the one thing that could have stopped it.
    close(keyboard);
    EXPECT_EQ(result.exitCode, 0) << Transcript(result);
    EXPECT_GT(FinishedSeconds(path), 0.1);
}

TEST_F(OstrelRecord, InterruptFinishesTheFile) {
    OSTREL_SKIP_SIGNALS_UNDER_TSAN();
    // 60 seconds is far beyond the 10 allowed below, so the take can end in time only through the
    // signal.
    ToolProcess process(Command({base, "60"}));
    ASSERT_TRUE(RecordingUnderWay()) << process.OutSoFar();
    process.Signal(SIGINT);
    const ToolResult result = process.Wait(std::chrono::seconds(10));
    // The shell's convention of 128 plus the signal's number: SIGINT is 2, which gives 130.
    EXPECT_EQ(result.exitCode, 130) << Transcript(result);
    EXPECT_GT(FinishedSeconds(path), 0.1);
    EXPECT_NE(result.out.find("Wrote " + path), std::string::npos) << result.out;
}

TEST_F(OstrelRecord, AnExistingFileIsReplacedOnlyOnceTheRecordingIsComplete) {
    const std::vector<std::uint8_t> old = {'o', 'l', 'd', '\n'};
    WriteFile(path, old);
    ToolProcess process(Command({base, "2"}));
    ASSERT_TRUE(RecordingUnderWay()) << process.OutSoFar();
    // Read while samples are still arriving: the old content must survive until the finished
    // recording takes its place.
    EXPECT_EQ(ReadFile(path), old) << "take.wav changed while the recording was still going";
    const ToolResult result = process.Wait(std::chrono::seconds(30));
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    EXPECT_NEAR(FinishedSeconds(path), 2.0, 0.05);
    // Also shows that the private folder the take grew in is gone.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"take.wav"});
}

TEST_F(OstrelRecord, TheMeterFitsANarrowTerminal) {
    ToolCommand command = Command({base, "1.5"});
    command.environment["TERM"] = "xterm";
    // The terminal is 40 columns wide, and the checks on each redraw below depend on that number.
    PtySession session(command, 40);
    const ToolResult result = session.Wait(std::chrono::seconds(30));
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    std::size_t redraws = 0;
    // Each carriage return begins a redraw, which lasts until the next return or newline.
    for (std::string::size_type at = result.out.find('\r'); at != std::string::npos;
         at = result.out.find('\r', at + 1)) {
        std::string line = result.out.substr(at + 1,
                                             result.out.find_first_of("\r\n", at + 1) - at - 1);
        // Drops the sequence that clears the rest of the line and whatever follows it, since its
        // bytes take up no column and would make the line seem longer than it looks.
        if (const auto erase = line.find("\033[K"); erase != std::string::npos) line.erase(erase);
        // A return directly before a newline leaves an empty piece, which is no redraw.
        if (line.empty()) continue;
        ++redraws;
        // Strictly below 40, so the last column stays free and the line does not reach the
        // terminal's edge.
        EXPECT_LT(line.size(), 40u) << line;
        // Searching backwards from position 0 is a test for a prefix. A take of 1.5 s never gets
        // past 0:0x, so each redraw must begin this way.
        EXPECT_EQ(line.rfind("REC 0:0", 0), 0u) << line;
    }
    // More than the one line a second a pipe gets: on a terminal the meter has to move several
    // times within 1.5 s.
    EXPECT_GE(redraws, 5u) << result.out;
}

TEST_F(OstrelRecord, TwoInterruptsInARowStillLeaveAValidWave) {
    OSTREL_SKIP_SIGNALS_UNDER_TSAN();
    ToolProcess process(Command({base, "60"}));
    ASSERT_TRUE(RecordingUnderWay()) << process.OutSoFar();
    process.Signal(SIGINT);
    // Sent without waiting for the first to be taken. Pending signals of one kind merge, so the
    // tool may see one interrupt or two, and the outcome must be the same either way.
    process.Signal(SIGINT);
    const ToolResult result = process.Wait(std::chrono::seconds(10));
    EXPECT_EQ(result.exitCode, 130) << Transcript(result);
    EXPECT_GT(FinishedSeconds(path), 0.1);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"take.wav"});
}

TEST_F(OstrelRecord, SigtermEndsItWithTheShellsStatusAndAFinishedFile) {
    OSTREL_SKIP_SIGNALS_UNDER_TSAN();
    ToolProcess process(Command({base, "60"}));
    ASSERT_TRUE(RecordingUnderWay()) << process.OutSoFar();
    process.Signal(SIGTERM);
    const ToolResult result = process.Wait(std::chrono::seconds(10));
    // SIGTERM is 15, so the status is 143.
    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << Transcript(result);
    EXPECT_GT(FinishedSeconds(path), 0.1);
}

TEST_F(OstrelRecord, AFileSizeLimitCutsItShortAndKeepsWhatWasCaptured) {
    OSTREL_REQUIRE_PROGRAM("prlimit", "util-linux");
    // A limit fails the writes as a full disk would.
    constexpr std::uint64_t Limit = 60000;
    ToolCommand command = Command({base, "30"});
    // Goes in front of the recorder's path, so prlimit sets the limit and then runs the recorder
    // under it with its arguments unchanged.
    command.args.insert(command.args.begin(),
                        {FindProgram("prlimit"), "--fsize=" + std::to_string(Limit)});
    const ToolResult result = RunTool(command, std::chrono::seconds(30));
    EXPECT_EQ(result.exitCode, 1) << Transcript(result);
    ASSERT_EQ(result.ErrLines().size(), 1u) << Transcript(result);
    // The message is checked in two parts, because the time between them depends on how much was
    // captured.
    EXPECT_NE(result.err.find(path + ": the recording stopped after "), std::string::npos)
        << result.err;
    EXPECT_NE(
        result.err.find(
            ": the file size limit (ulimit -f) is reached (the file holds what was captured)"),
        std::string::npos)
        << result.err;
    // Every whole frame that fitted is there, and the header says so.
    EXPECT_NEAR(FinishedSeconds(path), static_cast<double>(Limit - 46) / (2.0 * CaptureRate), 0.01);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"take.wav"});
}

TEST(OstrelRecordCaptureLost, AServerThatGoesAwayCutsItShortAndKeepsWhatWasCaptured) {
    if (!PulseServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed: no capture device";
    // Held by pointer rather than taken from the fixture, because the test has to destroy the
    // server in the middle of the take.
    auto server = std::make_unique<PulseServer>();
    ASSERT_TRUE(server->Running()) << server->Problem();
    TempDir dir;
    const std::string path = dir.File("take.wav");
    ToolCommand command;
    command.args = {RecorderTool, path, "60"};
    command.environment = server->ClientEnvironment();
    ToolProcess process(command);
    // Waits for four times the sound the fixture's check asks for, 17640 bytes, so that a good
    // stretch has been captured before the server goes.
    ASSERT_TRUE(WaitFor([&] { return FileSize(PendingRecording(dir, "take.wav")) > 46 + 4 * 4410; },
                        std::chrono::seconds(10)))
        << process.OutSoFar();
    // Ends the server while the recorder is still connected. With 60 seconds asked for, the loss
    // of the device is what stops the take.
    server.reset();
    const ToolResult result = process.Wait(std::chrono::seconds(30));
    EXPECT_EQ(result.exitCode, 1) << Transcript(result);
    EXPECT_NE(
        result.err.find(
            ": the capture device stopped delivering sound (the file holds what was captured)"),
        std::string::npos)
        << Transcript(result);
    EXPECT_GT(FinishedSeconds(path), 0.3);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"take.wav"});
}

TEST(OstrelRecordWithoutCapture, SaysSoAndLeavesNoFile) {
    // OpenAL Soft's null backend plays but cannot capture.
    TempDir dir;
    ToolCommand command;
    command.args = {RecorderTool, dir.File("silence"), "10"};
    command.environment = {{"ALSOFT_DRIVERS", "null"}, {"ALSOFT_CONF", "/dev/null"}};
    const ToolResult result = RunTool(command, std::chrono::seconds(30));
    EXPECT_EQ(result.exitCode, 1) << Transcript(result);
    ASSERT_EQ(result.ErrLines().size(), 1u) << result.err;
    EXPECT_EQ(result.err, "ostrel-record: no capture device (microphone) found\n");
    EXPECT_EQ(result.out.find("Wrote"), std::string::npos) << result.out;
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{})
        << "nothing recorded, nothing left";
}

// One reason why nothing can be recorded. `name` becomes part of the test's name, so it may hold
// only letters, digits and underscores and must be unique; `says` need only occur somewhere in the
// error.
struct NoRecording {
    const char* name;
    std::map<std::string, std::string> environment;
    int exitCode;
    std::string says;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// NoRecording. Without it a failure would print the struct as raw bytes.
void PrintTo(const NoRecording& failed, std::ostream* out) { *out << failed.name; }

class OstrelRecordFails : public ::testing::TestWithParam<NoRecording> {};

TEST_P(OstrelRecordFails, LeavesAnExistingFileAsItWasAndNothingBesideIt) {
    TempDir dir;
    const std::string path = dir.File("take.wav");
    const std::vector<std::uint8_t> old = {'o', 'l', 'd', '\n'};
    WriteFile(path, old);
    ToolCommand command;
    command.args = {RecorderTool, path, "5"};
    command.environment = GetParam().environment;
    // Added here for every case, so a new entry in the list need only name its drivers.
    command.environment["ALSOFT_CONF"] = "/dev/null";
    const ToolResult result = RunTool(command, std::chrono::seconds(30));
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << Transcript(result);
    ASSERT_EQ(result.ErrLines().size(), 1u) << Transcript(result);
    EXPECT_NE(result.err.find(GetParam().says), std::string::npos) << result.err;
    // A take that never starts must not touch the old file, neither emptying it nor replacing it.
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"take.wav"});
}

INSTANTIATE_TEST_SUITE_P(Causes, OstrelRecordFails,
                         ::testing::Values(
                             // OpenAL Soft's null backend plays but cannot capture.
                             NoRecording{"NoCaptureDevice",
                                         {{"ALSOFT_DRIVERS", "null"}},
                                         1,
                                         "ostrel-record: no capture device (microphone) found"},
                             // No backend at all: what a recorder lacks first
                             // is the microphone.
                             NoRecording{"NoOpenAL",
                                         {{"ALSOFT_DRIVERS", "nonexistent"}},
                                         1,
                                         "ostrel-record: no capture device (microphone) found"}),
                         [](const auto& named) { return std::string(named.param.name); });

// The same failure as the NoOpenAL case, but with no earlier file: here the folder has to end up
// empty.
TEST(OstrelRecordWithoutOpenAL, LeavesNoFile) {
    TempDir dir;
    ToolCommand command;
    command.args = {RecorderTool, dir.File("take")};
    command.environment = {{"ALSOFT_DRIVERS", "nonexistent"}, {"ALSOFT_CONF", "/dev/null"}};
    const ToolResult result = RunTool(command);
    EXPECT_EQ(result.exitCode, 1) << Transcript(result);
    EXPECT_EQ(result.err, "ostrel-record: no capture device (microphone) found\n");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{})
        << "a file no program can open was left";
}

TEST(OstrelRecordHanging, ASecondInterruptEndsItAtOnceAndLeavesNoFile) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds a signal back while its thread is inside a
    // library whose calls it is told to ignore (OpenAL, tests/tsan.supp),
    // until the thread comes out, which during this hang it never does.
    GTEST_SKIP() << "signals wait for the hanging OpenAL call under ThreadSanitizer";
#endif
    TempDir dir;
    const std::string path = dir.File("take.wav");
    const std::vector<std::uint8_t> old = {'o', 'l', 'd', '\n'};
    WriteFile(path, old);
    // A folder of its own for the server's files, as the last check demands that `dir` hold
    // nothing but take.wav.
    const TempDir home;
    // Takes the connection but never answers, which leaves the recorder hanging inside OpenAL's
    // attempt to open the device.
    SilentServer server(home.File("pulse"));
    ToolCommand command;
    command.args = {RecorderTool, path, "5"};
    command.environment = server.ClientEnvironment(home.Path());
    ToolProcess process(command);
    ASSERT_TRUE(server.Connected()) << process.OutSoFar();
    // About two seconds on, the user is told what the tool waits for.
    const std::string waiting = "ostrel-record: waiting for the sound server...\n";
    // Compares everything on standard error so far, so a second message or a repeated one fails as
    // well.
    EXPECT_TRUE(WaitFor([&] { return process.ErrSoFar() == waiting; }, std::chrono::seconds(10)))
        << process.ErrSoFar();
    // The first asks for an orderly stop that the hanging call never lets
    // come; sent before it is taken, a second one would merge with it.
    ASSERT_TRUE(SignalAndWaitTaken(process.Pid(), SIGINT));
    process.Signal(SIGINT);
    const ToolResult result = process.Wait(std::chrono::seconds(10));
    EXPECT_EQ(result.exitCode, 130) << Transcript(result);
    EXPECT_EQ(result.err, waiting + "ostrel-record: interrupted again: stopping at once\n");
    // A stop at once skips the orderly finish, yet the old file must still be whole and the folder
    // tidy.
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"take.wav"});
}

TEST(OstrelRecordCommandLine, BadInputGivesOneLineAndAFailingStatus) {
    TempDir dir;
    // `says` is looked for within the single error line. Status 2 stands for a faulty command
    // line, and 1 for a sound one that the system could not carry out.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    };
    // The folder does not exist, and the null driver set below has no capture device either. The
    // error expected is the folder's, so the output's place has to be checked before the device.
    const std::string nowhere = dir.File("no-such-folder/take");
    // Bad arguments are reported in the order they stand: --bogus before --help is an error, while
    // the reverse order, tested further down, shows the help. A lone -- ends the options and
    // leaves no name.
    const std::vector<Case> cases = {
        {{}, 2, "no file name given"},
        {{"--"}, 2, "no file name given"},
        {{dir.File("folder.wav/")}, 2, "no file name given"},
        {{"--bogus", dir.File("a")}, 2, "unknown option '--bogus'"},
        {{"--bogus", "--help"}, 2, "unknown option '--bogus'"},
        // No option of ostrel-record takes a value, so this is no --help.
        {{"--help=x"}, 2, "unknown option '--help=x'"},
        {{dir.File("a"), "-inf"}, 2, "unknown option '-inf'"},
        {{dir.File("a"), "soon"}, 2, "SECONDS must be a number above 0, not 'soon'"},
        {{dir.File("a"), "0"}, 2, "SECONDS"},
        // A negative number is no option: it reaches the check of SECONDS.
        {{dir.File("a"), "-1"}, 2, "SECONDS must be a number above 0, not '-1'"},
        {{dir.File("a"), "1", "2"}, 2, "too many arguments"},
        {{std::string(260, 'x')}, 2, "too long"},
        {{nowhere}, 1, nowhere + ".wav: No such file or directory"},
    };
    for (const Case& bad : cases) {
        ToolCommand command;
        command.args = {RecorderTool};
        command.args.insert(command.args.end(), bad.args.begin(), bad.args.end());
        command.environment = {{"ALSOFT_DRIVERS", "null"}, {"ALSOFT_CONF", "/dev/null"}};
        const ToolResult result = RunTool(command);
        SCOPED_TRACE(bad.says);
        EXPECT_EQ(result.exitCode, bad.exitCode) << Transcript(result);
        ASSERT_EQ(result.ErrLines().size(), 1u) << result.err;
        EXPECT_NE(result.err.find(bad.says), std::string::npos) << result.err;
        // Standard output stays empty, so a script reading it never takes an error for a result.
        EXPECT_EQ(result.out, "");
    }
}

TEST(OstrelRecordCommandLine, HelpWinsOverWhateverFollowsIt) {
    // Help wins even after three plain arguments, which without it would be too many, and an
    // unknown option behind it is not looked at.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"a", "b", "c", "--help"}, {"-h", "--bogus"}}) {
        ToolCommand command;
        command.args = {RecorderTool};
        command.args.insert(command.args.end(), args.begin(), args.end());
        const ToolResult result = RunTool(command);
        SCOPED_TRACE(args.back());
        EXPECT_EQ(result.exitCode, 0) << Transcript(result);
        // Position 0 makes this a test for a prefix: the usage line must come first, with nothing
        // printed before it.
        EXPECT_EQ(result.out.rfind("usage: ostrel-record [options] NAME [SECONDS]\n", 0), 0u)
            << result.out;
        EXPECT_NE(result.out.find("\n  -h, --help   show this help\n"), std::string::npos)
            << result.out;
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
}  // namespace ostrel::test
