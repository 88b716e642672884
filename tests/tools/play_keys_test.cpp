// ostrel-play on a terminal, through a pseudo-terminal: its keys change what
// OpenAL renders, its status line fits the terminal, and the terminal is
// given back however it ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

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

constexpr int Rate = 44100;
const std::string Player = BuiltProgram("tools/ostrel-play");
const std::string Right = "\033[C";
const std::string Left = "\033[D";

// What the status line showed at each redraw: the text between carriage
// returns, without the erase code.
std::vector<std::string> Redraws(const std::string& screen) {
    std::vector<std::string> shown;
    std::string::size_type at = screen.find('\r');
    while (at != std::string::npos) {
        const std::string::size_type next = screen.find_first_of("\r\n", at + 1);
        std::string text = screen.substr(at + 1, next == std::string::npos ? std::string::npos
                                                                           : next - at - 1);
        if (const auto erase = text.find("\033[K"); erase != std::string::npos) text.erase(erase);
        if (!text.empty()) shown.push_back(text);
        at = screen.find('\r', at + 1);
    }
    return shown;
}

// The playing time of the last status shown ("m:ss.s" at its start); -1
// before the first.
double LastStatusTime(const std::string& screen) {
    const std::vector<std::string> shown = Redraws(screen);
    for (auto line = shown.rbegin(); line != shown.rend(); ++line) {
        unsigned minutes = 0;
        double seconds = 0.0;
        if (std::sscanf(line->c_str(), "%u:%lf", &minutes, &seconds) == 2)
            return minutes * 60.0 + seconds;
    }
    return -1.0;
}

class OstrelPlayKeys : public ::testing::Test {
protected:
    std::string Tone(const std::string& name, double seconds, double amplitude = 0.2) {
        const std::string path = dir_.File(name);
        WriteWav(path, Sine(440.0, seconds, Rate, 1, amplitude), 1, Rate);
        return path;
    }

    ToolCommand RenderCommand(const std::vector<std::string>& args) const {
        ToolCommand command;
        // Keys act as the sound plays only in a real-time render.
        command.args = {Player, "--realtime", "--render", out_};
        command.args.insert(command.args.end(), args.begin(), args.end());
        command.environment["TERM"] = "xterm";
        return command;
    }

    // Waits until the status shows `seconds` of playing or more.
    static bool PlayedFor(PtySession& session, double seconds) {
        return session.WaitForScreen([&](const std::string& screen) {
            return LastStatusTime(screen) >= seconds;
        });
    }

    TempDir dir_;
    std::string out_ = dir_.File("out.wav");
};

// Seconds of channel 0, in 10 ms windows, that hold sound above `threshold`.
double ToneSecondsAbove(const Pcm& pcm, double threshold) {
    const double window = 0.01;
    double seconds = 0.0;
    for (double at = 0.0; at + window <= pcm.Seconds(); at += window) {
        if (Rms(pcm, 0, {at, at + window}) > threshold) seconds += window;
    }
    return seconds;
}

// The level of channel `channel` from `from` to `to` seconds after the first
// sound of the render.
double LevelAfterOnset(const Pcm& pcm, int channel, double from, double to) {
    const long first = FirstAbove(pcm, 0.005);
    const double onset = first < 0 ? 0.0 : static_cast<double>(first) / pcm.rate;
    return Rms(pcm, channel, {onset + from, onset + to});
}

TEST_F(OstrelPlayKeys, QQuitsAtOnceAndKeepsWhatWasRendered) {
    PtySession session(RenderCommand({Tone("long.wav", 8.0)}));
    ASSERT_TRUE(PlayedFor(session, 0.5)) << session.Screen();
    session.Type("q");
    const ToolResult result = session.Wait(std::chrono::seconds(20));
    // A render ended with q is no whole render; where there was no file,
    // what was rendered is kept, and the tool says so.
    EXPECT_EQ(result.exitCode, 1) << Transcript(result);
    EXPECT_NE(result.out.find("Rendered into " + out_), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(out_ + ": the render was cut short after 0:0"), std::string::npos)
        << result.out;
    const Pcm pcm = ReadWav(out_);
    EXPECT_GT(Rms(pcm, 0), 0.02);
    EXPECT_LT(pcm.Seconds(), 6.0) << "q did not stop the playback";
}

TEST_F(OstrelPlayKeys, PlusAndMinusChangeTheGainAsItPlays) {
    PtySession session(RenderCommand({Tone("long.wav", 12.0, 0.1)}));
    ASSERT_TRUE(PlayedFor(session, 0.8)) << session.Screen();
    session.Type(std::string(10, '+'));
    ASSERT_TRUE(session.WaitForText("gain 2.00")) << session.Screen();
    const double louder = LastStatusTime(session.Screen());
    ASSERT_TRUE(PlayedFor(session, louder + 1.0)) << session.Screen();
    session.Type(std::string(15, '-'));
    ASSERT_TRUE(session.WaitForText("gain 0.50")) << session.Screen();
    const double softer = LastStatusTime(session.Screen());
    ASSERT_TRUE(PlayedFor(session, softer + 1.0)) << session.Screen();
    session.Type("q");
    const ToolResult result = session.Wait();
    ASSERT_EQ(result.exitCode, 1) << Transcript(result);

    const Pcm pcm = ReadWav(out_);
    const double start = LevelAfterOnset(pcm, 0, 0.1, 0.6);
    ASSERT_GT(start, 0.005);
    // Gain above 1 is heard too: the maximum gain rises with it.
    EXPECT_NEAR(Decibels(LevelAfterOnset(pcm, 0, louder + 0.3, louder + 0.8) / start),
                Decibels(2.0), 1.5);
    EXPECT_NEAR(Decibels(LevelAfterOnset(pcm, 0, softer + 0.3, softer + 0.8) / start),
                Decibels(0.5), 1.5);
}

TEST_F(OstrelPlayKeys, ArrowsMoveTheSource) {
    PtySession session(RenderCommand({"--pos", "0,0,-1", Tone("long.wav", 12.0)}));
    ASSERT_TRUE(PlayedFor(session, 0.8)) << session.Screen();
    session.Type(Right + Right + Right);
    ASSERT_TRUE(session.WaitForText("pos (+3.0, +0.0, -1.0)")) << session.Screen();
    const double right = LastStatusTime(session.Screen());
    ASSERT_TRUE(PlayedFor(session, right + 1.0)) << session.Screen();
    session.Type(Left + Left + Left + Left + Left + Left + "\033[A\033[A");
    ASSERT_TRUE(session.WaitForText("pos (-3.0, +0.0, -3.0)")) << session.Screen();
    const double left = LastStatusTime(session.Screen());
    ASSERT_TRUE(PlayedFor(session, left + 1.0)) << session.Screen();
    session.Type("q");
    const ToolResult result = session.Wait();
    ASSERT_EQ(result.exitCode, 1) << Transcript(result);

    const Pcm pcm = ReadWav(out_);
    const auto balance = [&](double from) {
        return Decibels(LevelAfterOnset(pcm, 1, from, from + 0.5) /
                        std::max(LevelAfterOnset(pcm, 0, from, from + 0.5), 1e-9));
    };
    EXPECT_NEAR(balance(0.1), 0.0, 3.0) << "in front at first";
    EXPECT_GT(balance(right + 0.3), 10.0)
        << "not on the right after three presses of the right arrow";
    EXPECT_LT(balance(left + 0.3), -6.0) << "not on the left after six presses of the left arrow";
}

TEST_F(OstrelPlayKeys, SpaceWhileRenderingSaysThatARenderDoesNotPause) {
    PtySession session(RenderCommand({Tone("long.wav", 8.0)}));
    ASSERT_TRUE(PlayedFor(session, 0.3)) << session.Screen();
    session.Type(" ");
    EXPECT_TRUE(session.WaitForText("no pause while rendering")) << session.Screen();
    session.Type("q");
    const ToolResult result = session.Wait();
    EXPECT_EQ(result.exitCode, 1) << Transcript(result);
    EXPECT_EQ(result.out.find("paused"), std::string::npos) << result.out;
}

struct Width {
    int columns;
};

void PrintTo(const Width& width, std::ostream* out) { *out << width.columns << " columns"; }

class OstrelPlayStatusWidth : public OstrelPlayKeys, public ::testing::WithParamInterface<Width> {};

TEST_P(OstrelPlayStatusWidth, FitsTheTerminalAndShowsTimeGainAndPosition) {
    const int columns = GetParam().columns;
    PtySession session(RenderCommand({"--loop", "--time", "1.2", "--gain", "0.5", "--pos", "1,0,-2",
                                      Tone("tone.wav", 3.0)}),
                       columns);
    const ToolResult result = session.Wait();
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    const std::vector<std::string> shown = Redraws(result.out);
    ASSERT_GE(shown.size(), 5u) << result.out;
    // The closing message is a line of its own, after the status.
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
        const std::string& line = shown[i];
        SCOPED_TRACE(line);
        EXPECT_LT(static_cast<int>(line.size()), columns) << "the status line wraps";
        EXPECT_NE(line.find("0:03.0"), std::string::npos) << "no duration";
        EXPECT_TRUE(line.find("gain 0.50") != std::string::npos ||
                    line.find("g0.5") != std::string::npos)
            << "no gain";
        EXPECT_TRUE(line.find("pos (+1.0, +0.0, -2.0)") != std::string::npos ||
                    line.find("(+1,+0,-2)") != std::string::npos)
            << "no position";
    }
    // Only the end of the status and the closing message end lines: the
    // status never wrapped onto a new line.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Terminals, OstrelPlayStatusWidth,
                         ::testing::Values(Width{32}, Width{40}, Width{60}, Width{80}, Width{132}),
                         [](const auto& named) {
                             return std::to_string(named.param.columns) + "Columns";
                         });

// Below twenty columns the status shrinks to what fits, down to the time
// alone, and on a terminal too narrow even for that it is not drawn: it
// never wraps into a scroll of lines.
TEST_F(OstrelPlayKeys, ANarrowTerminalShrinksTheStatusOrStopsIt) {
    for (const int columns : {19, 12, 8, 5}) {
        SCOPED_TRACE(columns);
        PtySession session(RenderCommand({"--time", "1.0", Tone("tone.wav", 3.0)}), columns);
        const ToolResult result = session.Wait();
        ASSERT_EQ(result.exitCode, 0) << Transcript(result);
        const std::vector<std::string> shown = Redraws(result.out);
        for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
            EXPECT_LT(static_cast<int>(shown[i].size()), columns) << shown[i];
            EXPECT_EQ(shown[i].rfind("0:0", 0), 0u) << shown[i];
        }
        if (columns > 6) {
            EXPECT_GE(shown.size(), 3u) << result.out;
        } else {
            // Only the closing message, a line of its own.
            EXPECT_LE(shown.size(), 1u) << result.out;
        }
    }
}

TEST_F(OstrelPlayKeys, CtrlCGivesTheTerminalBack) {
    OSTREL_SKIP_SIGNALS_UNDER_TSAN();
    PtySession session(RenderCommand({Tone("long.wav", 8.0)}));
    ASSERT_TRUE(PlayedFor(session, 0.3)) << session.Screen();
    EXPECT_FALSE(session.Cooked()) << "keys are read one by one while it plays";
    session.Type("\x03");
    const ToolResult result = session.Wait(std::chrono::seconds(20));
    EXPECT_EQ(result.exitCode, 130) << Transcript(result);
    EXPECT_TRUE(session.Cooked()) << "the terminal is left without echo";
    // The interrupted render is kept, as with q.
    EXPECT_GT(Rms(ReadWav(out_), 0), 0.02);
}

TEST_F(OstrelPlayKeys, CtrlZGivesTheTerminalBackUntilItGoesOn) {
    OSTREL_SKIP_SIGNALS_UNDER_TSAN();
    PtySession session(RenderCommand({Tone("long.wav", 12.0)}));
    ASSERT_TRUE(PlayedFor(session, 0.3)) << session.Screen();
    ASSERT_FALSE(session.Cooked());
    session.Type("\x1a");
    EXPECT_TRUE(WaitFor([&] { return session.Cooked(); }, std::chrono::seconds(10)))
        << "suspended, the terminal is the shell's again";
    // `fg` continues it; it reads keys one by one again.
    kill(session.Tool(), SIGCONT);
    EXPECT_TRUE(WaitFor([&] { return !session.Cooked(); }, std::chrono::seconds(10)));
    session.Type("q");
    const ToolResult result = session.Wait();
    EXPECT_EQ(result.exitCode, 1) << Transcript(result);
    EXPECT_TRUE(session.Cooked());
}

TEST_F(OstrelPlayKeys, ASecondCtrlCEndsItWhileTheLibraryHangsAndGivesTheTerminalBack) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds a signal back while its thread is inside a
    // library whose calls it is told to ignore (OpenAL, tests/tsan.supp),
    // until the thread comes out, which during this hang it never does.
    GTEST_SKIP() << "signals wait for the hanging OpenAL call under ThreadSanitizer";
#endif
    SilentServer server(dir_.File("pulse"));
    ToolCommand command;
    command.args = {Player, Tone("tone.wav", 1.0)};
    command.environment = server.ClientEnvironment(dir_.Path());
    command.environment["TERM"] = "xterm";
    PtySession session(command);
    ASSERT_TRUE(server.Connected()) << session.Screen();
    ASSERT_FALSE(session.Cooked()) << "keys are taken from the start";
    // About two seconds on, the user is told what the tool waits for.
    EXPECT_TRUE(session.WaitForText("ostrel-play: waiting for the sound server..."))
        << session.Screen();
    // The first asks for an orderly stop, which the hanging call never lets
    // come; the second ends the tool at once. Sent before the first is taken,
    // the second would merge with it, and a typed Ctrl-C cannot be watched
    // until it is: the first is sent as the terminal would send it.
    ASSERT_TRUE(SignalAndWaitTaken(session.Tool(), SIGINT));
    session.Type("\x03");
    const ToolResult result = session.Wait(std::chrono::seconds(10));
    EXPECT_EQ(result.exitCode, 130) << Transcript(result);
    EXPECT_NE(result.out.find("ostrel-play: interrupted again: stopping at once"),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(session.Cooked()) << "the terminal is left without echo";
}

// Pausing is heard: played through a sound server whose output is captured,
// the tone stops while paused and goes on from where it was.
class OstrelPlayPause : public PulseServerTest {};

TEST_F(OstrelPlayPause, SpacePausesAndResumesWhatIsHeard) {
    OSTREL_SKIP_SIGNALS_UNDER_TSAN();
    TempDir dir;
    const std::string tone = dir.File("tone.wav");
    WriteWav(tone, Sine(1000.0, 2.0, Rate, 1, 0.5), 1, Rate);
    const std::string captured = dir.File("captured.wav");
    const pid_t recorder = server->StartClient({"parecord", "--file-format=wav", "--channels=1",
                                                "--rate=44100", "--device=nullsink.monitor",
                                                captured});
    ASSERT_GT(recorder, 0);
    ASSERT_TRUE(WaitFor([&] { return FileSize(captured) > 44100; }, std::chrono::seconds(10)))
        << "parecord records nothing";

    ToolCommand command;
    command.args = {Player, tone};
    command.environment = server->ClientEnvironment();
    command.environment["TERM"] = "xterm";
    PtySession session(command);
    ASSERT_TRUE(session.WaitForScreen([](const std::string& screen) {
        return LastStatusTime(screen) >= 0.6;
    })) << session.Screen();
    session.Type(" ");
    ASSERT_TRUE(session.WaitForText("paused")) << session.Screen();
    const double pausedAt = LastStatusTime(session.Screen());
    // Held a second and a half, by the clock: the pause is what is tested.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    WaitFor([&] { return std::chrono::steady_clock::now() >= until; }, std::chrono::seconds(5));
    EXPECT_NEAR(LastStatusTime(session.Screen()), pausedAt, 0.05)
        << "the clock ran on while paused";
    session.Type(" ");
    const ToolResult result = session.Wait(std::chrono::seconds(20));
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    kill(recorder, SIGINT);
    ASSERT_TRUE(PulseServer::WaitClient(recorder));

    const Pcm pcm = ReadWav(captured);
    const long first = FirstAbove(pcm, 0.05);
    const long last = LastAbove(pcm, 0.05);
    ASSERT_GE(first, 0) << "nothing was heard";
    const double heard = static_cast<double>(last - first) / pcm.rate;
    // Two seconds of tone, and the pause in between.
    EXPECT_NEAR(heard, 3.5, 0.4);
    EXPECT_GT(LongestGap(pcm, 0.02,
                         {static_cast<double>(first) / pcm.rate,
                          static_cast<double>(last) / pcm.rate}),
              1.2)
        << "no pause was heard";
    // Resumed, not restarted: the tone sounds two seconds in all.
    EXPECT_NEAR(ToneSecondsAbove(pcm, 0.05), 2.0, 0.3);
}

}  // namespace
}  // namespace ostrel::test
