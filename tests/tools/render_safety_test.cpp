// ostrel-play --render with a user's own files: it never writes over the
// file it plays, an existing output changes only when a render is complete,
// and a run that fails leaves every file as it was and nothing beside them.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include "support/recording_checks.h"
#include "support/scenario.h"
#include "support/signal_analysis.h"
#include "support/wav_file.h"
#include "tools/pty_session.h"
#include "tools/tool_process.h"

namespace ostrel::test {
namespace {

// The sample rate of the tones the tests write. The limits further down that measure a second of
// render spell out 44100 themselves, so changing this value does not carry over to them.
constexpr int Rate = 44100;
const std::string Player = BuiltProgram("tools/ostrel-play");

// GoogleTest builds a new fixture object for each test, so each starts with its own `dir_`. The
// tests rely on this when they compare the folder's whole listing with an exact list: a file left
// by another test would fail them.
class RenderSafety : public ::testing::Test {
protected:
    // Writes a playable mono 440 Hz tone into the test's folder and returns its path. The file
    // counts in later folder listings, so a test that compares listings either takes its snapshot
    // after this call or names the tone in the expected list.
    std::string Tone(const std::string& name, double seconds) {
        const std::string path = dir_.File(name);
        WriteWav(path, Sine(440.0, seconds, Rate, 1, 0.3), 1, Rate);
        return path;
    }

    // Passes `args` to the player as they stand, after the program itself as the first argument.
    // The result is that of a finished run, so files can be checked as soon as this returns.
    ToolResult Play(const std::vector<std::string>& args) {
        ToolCommand command;
        command.args = {Player};
        command.args.insert(command.args.end(), args.begin(), args.end());
        return RunTool(command);
    }

    // An output a user already has: a file no render could make.
    std::string Existing(const std::string& name) {
        const std::string path = dir_.File(name);
        WriteFile(path, OldBytes());
        return path;
    }
    // Eight bytes with no RIFF header, so neither a complete render nor the start of one can equal
    // them. Comparing the whole file with them shows any write to it.
    static std::vector<std::uint8_t> OldBytes() {
        return {'k', 'e', 'e', 'p', ' ', 'm', 'e', '\n'};
    }

    TempDir dir_;
};

// The output path comes from a function because GoogleTest builds the parameters before any
// fixture, and so before any test's folder, exists. Calling it may also make a folder or a link on
// disk.
struct SelfRender {
    const char* name;
    // The output path that names the input, made in the folder.
    std::function<std::string(const TempDir&, const std::string& input)> output;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Failure reports then show the case's name instead of the raw bytes of the struct.
void PrintTo(const SelfRender& self, std::ostream* out) {
    *out << "--render through " << self.name;
}

class RenderOverItsInput : public RenderSafety, public ::testing::WithParamInterface<SelfRender> {};

TEST_P(RenderOverItsInput, IsRefusedAndTheInputStaysAsItWas) {
    const std::string input = Tone("song.wav", 0.5);
    const std::vector<std::uint8_t> before = ReadFile(input);
    const std::string output = GetParam().output(dir_, input);
    // Taken after `output()` has run, since that call may itself add `sub`, `hard.wav` or
    // `soft.wav`. A snapshot taken earlier would blame the player for them.
    const std::vector<std::string> entries = FolderEntries(dir_.Path());

    const ToolResult result = Play({"--render", output, input});
    // Exit code 2 marks a command line that is refused before any render; the renders that fail in
    // `RenderThatFails` end with 1.
    EXPECT_EQ(result.exitCode, 2) << Transcript(result);
    // The message quotes the output as it was given, not the input it turns out to be: for the
    // hard link it names `hard.wav`, not `song.wav`.
    EXPECT_EQ(result.err, "ostrel-play: " + output +
                              ": is the file being played; --render must name another file\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadFile(input), before) << "the input was written over";
    EXPECT_EQ(FolderEntries(dir_.Path()), entries) << "something was left beside it";
}

// The last argument turns each `name` into the end of the test's name, as in
// `Ways/RenderOverItsInput.IsRefusedAndTheInputStaysAsItWas/AHardLink`. GoogleTest takes only
// letters, digits and underscores there, and each name must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Ways, RenderOverItsInput,
    ::testing::Values(
        SelfRender{"TheSamePath", [](const TempDir&, const std::string& input) { return input; }},
        SelfRender{"AnotherPathToIt",
                   [](const TempDir& dir, const std::string&) {
                       // The folder must exist for the path to work: the system looks up `sub`
                       // before it goes back through `..`. The result names `song.wav` with a
                       // different string, so comparing the two paths as text would not find the
                       // match.
                       mkdir(dir.File("sub").c_str(), 0700);
                       return dir.File("sub/../song.wav");
                   }},
        SelfRender{"AHardLink",
                   [](const TempDir& dir, const std::string& input) {
                       // Both names lead to one inode and neither is a link to the other, so
                       // resolving paths does not show that they are the same file; device and
                       // inode numbers do. EXPECT is used because ASSERT cannot stand in a
                       // function that returns a value.
                       EXPECT_EQ(link(input.c_str(), dir.File("hard.wav").c_str()), 0);
                       return dir.File("hard.wav");
                   }},
        SelfRender{"ASymbolicLink",
                   [](const TempDir& dir, const std::string& input) {
                       EXPECT_EQ(symlink(input.c_str(), dir.File("soft.wav").c_str()), 0);
                       return dir.File("soft.wav");
                   }}),
    [](const auto& named) { return std::string(named.param.name); });

struct FailedRender {
    const char* name;
    std::vector<std::string> options;  // before the input
    // Makes the input in the test's folder and returns its path; the `MissingFile` case returns a
    // path without making anything there.
    std::function<std::string(const TempDir&)> input;
    std::string says;  // in the one line on standard error
};

void PrintTo(const FailedRender& failed, std::ostream* out) { *out << failed.name; }

class RenderThatFails : public RenderSafety, public ::testing::WithParamInterface<FailedRender> {};

TEST_P(RenderThatFails, LeavesTheOutputAsItWasAndNothingBesideIt) {
    const std::string input = GetParam().input(dir_);
    const std::string output = Existing("out.wav");
    // Input and output are both in place by now, so the listing after the run must match this one
    // exactly: a leftover partial render would be an extra entry.
    const std::vector<std::string> entries = FolderEntries(dir_.Path());

    std::vector<std::string> args = {"--render", output};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    args.push_back(input);
    const ToolResult result = Play(args);
    EXPECT_EQ(result.exitCode, 1) << Transcript(result);
    // An ASSERT, so that the search below is known to look at a single line of error output and
    // not at a match buried among others.
    ASSERT_EQ(result.ErrLines().size(), 1u) << Transcript(result);
    EXPECT_NE(result.err.find(GetParam().says), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(output), OldBytes()) << "a failed render replaced the output";
    EXPECT_EQ(FolderEntries(dir_.Path()), entries) << "something was left beside the output";
}

// The same ten bytes serve for both extensions. What the player says it expected follows the name:
// MPEG audio for `notes.mp3`, WAVE for `notes.wav`.
std::string TextFile(const TempDir& dir, const std::string& name) {
    const std::string path = dir.File(name);
    WriteFile(path, {'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd', '\n'});
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RenderThatFails,
    ::testing::Values(
        // The MP3 decoder may take text for a stream with no frames: no
        // sound came of it, so the render is no success.
        FailedRender{"TextNamedMp3",
                     {},
                     [](const TempDir& dir) { return TextFile(dir, "notes.mp3"); },
                     "notes.mp3 holds text, not MPEG audio"},
        FailedRender{"TextNamedWav",
                     {},
                     [](const TempDir& dir) { return TextFile(dir, "notes.wav"); },
                     "notes.wav holds text, not WAVE"},
        FailedRender{"WaveNamedOgg",
                     {},
                     [](const TempDir& dir) {
                         // The sound itself is valid WAVE and only the extension is wrong, so the
                         // message has to come from comparing the content with the name.
                         WriteWav(dir.File("intro.ogg"), Sine(440.0, 0.3, Rate, 1), 1, Rate);
                         return dir.File("intro.ogg");
                     },
                     "intro.ogg holds RIFF/WAVE data, not Ogg Vorbis; rename it"},
        FailedRender{"EmptyFile",
                     {},
                     [](const TempDir& dir) {
                         WriteFile(dir.File("empty.ogg"), {});
                         return dir.File("empty.ogg");
                     },
                     "empty.ogg: is empty"},
        FailedRender{"MissingFile",
                     {},
                     [](const TempDir& dir) { return dir.File("missing.wav"); },
                     "missing.wav: No such file or directory"},
        FailedRender{"AnEffectValueOutOfRange",
                     {"--effect", "reverb:decay=30"},
                     [](const TempDir& dir) {
                         // The input is playable here, so the failure can come only from the
                         // option: a decay of 30 lies outside 0.1 to 20. It ends with exit code 1
                         // like the other cases, not with the 2 of a refused `--render`.
                         WriteWav(dir.File("tone.wav"), Sine(440.0, 0.3, Rate, 1), 1, Rate);
                         return dir.File("tone.wav");
                     },
                     "reverb decay takes 0.1 to 20 s, not '30'"}),
    [](const auto& named) { return std::string(named.param.name); });

TEST_F(RenderSafety, ACompleteRenderReplacesTheOutputAndKeepsItsPermissions) {
    const std::string output = Existing("out.wav");
    // A mode that a newly made file would seldom get by itself: 0666 under the common umask 022
    // gives 0644. Finding 0640 afterwards means that the old file's mode was kept.
    ASSERT_EQ(chmod(output.c_str(), 0640), 0);
    const ToolResult result = Play({"--render", output, Tone("tone.wav", 0.4)});
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    const Pcm pcm = ReadWav(output);
    EXPECT_GT(Rms(pcm, 0), 0.05);
    struct stat info {};
    ASSERT_EQ(stat(output.c_str(), &info), 0);
    // The mask drops the file type bits that `st_mode` also holds and leaves the permission,
    // set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderEntries(dir_.Path()), (std::vector<std::string>{"out.wav", "tone.wav"}));
}

TEST_F(RenderSafety, ARenderIntoALinkWritesWhereTheLinkPoints) {
    ASSERT_EQ(mkdir(dir_.File("renders").c_str(), 0700), 0);
    const std::string real = Existing("renders/real.wav");
    const std::string link = dir_.File("out.wav");
    // The target is relative, and the system resolves it from the folder that holds the link, not
    // from the working directory. It therefore leads to `real.wav` inside `renders`.
    ASSERT_EQ(symlink("renders/real.wav", link.c_str()), 0);
    const ToolResult result = Play({"--render", link, Tone("tone.wav", 0.4)});
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    struct stat info {};
    // `lstat` looks at the link itself. `stat` would follow it and report a regular file whether
    // or not the link had survived.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
    EXPECT_GT(Rms(ReadWav(real), 0), 0.05)
        << "the render did not reach the file the link points to";
    // Lists the folder of the real file, where a partial render made beside the link's target
    // would show.
    EXPECT_EQ(FolderEntries(dir_.File("renders")), std::vector<std::string>{"real.wav"});
}

TEST_F(RenderSafety, TheOutputChangesOnlyOnceTheRenderIsComplete) {
    const std::string output = Existing("out.wav");
    ToolCommand command;
    // In real time, so that the render is seen under way.
    command.args = {Player, "--realtime", "--render", output, Tone("tone.wav", 2.0)};
    ToolProcess process(command);
    // Piped, a status line a second: one shown means the render is under
    // way, growing beside the output.
    ASSERT_TRUE(
        WaitFor([&] { return FileSize(PendingFile(dir_.Path(), "out.wav", "render.wav")) > 44; },
                std::chrono::seconds(20)))
        << process.OutSoFar();
    // Has to be read before `Wait()`. The tone lasts two seconds and is rendered in real time,
    // which leaves room to look at the output while the render is still growing.
    EXPECT_EQ(ReadFile(output), OldBytes()) << "the output changed before the render was complete";
    const ToolResult result = process.Wait();
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    // The half second either way allows for a render that starts or stops a little off the tone's
    // own length.
    EXPECT_NEAR(ReadWav(output).Seconds(), 2.0, 0.5);
    EXPECT_EQ(FolderEntries(dir_.Path()), (std::vector<std::string>{"out.wav", "tone.wav"}));
}

TEST_F(RenderSafety, ARenderThatCannotBeWrittenToItsEndLeavesTheOutputAsItWas) {
    OSTREL_REQUIRE_PROGRAM("prlimit", "util-linux");
    const std::string output = Existing("out.wav");
    // A file size limit fails the writes as a full disk would.
    ToolCommand command;
    // The limit binds only the process that `prlimit` starts, so the test can still write its
    // longer tone. At 44100 * 4 = 176400 bytes a second, 200000 bytes are reached after about 1.1
    // of the 5 seconds.
    command.args = {FindProgram("prlimit"), "--fsize=200000", Player, "--render", output,
                    Tone("tone.wav", 5.0)};
    const ToolResult result = RunTool(command);
    // Going past the limit raises SIGXFSZ, which ends a process by default. An ordinary exit code
    // of 1 with a message thus needs the signal to be ignored or handled and the failed write to
    // be noticed.
    EXPECT_EQ(result.exitCode, 1) << Transcript(result);
    EXPECT_EQ(
        result.err,
        "ostrel-play: " + output +
            ": OpenAL could not write the render to its end: the file size limit (ulimit -f) is "
            "reached\n");
    EXPECT_EQ(ReadFile(output), OldBytes());
    EXPECT_EQ(FolderEntries(dir_.Path()), (std::vector<std::string>{"out.wav", "tone.wav"}));
}

// The md5 sum of a file, by md5sum.
std::string Md5(const std::string& path) {
    ToolCommand command;
    command.args = {FindProgram("md5sum"), path};
    const ToolResult result = RunTool(command);
    EXPECT_EQ(result.exitCode, 0) << Transcript(result);
    // `md5sum` prints the sum, then a space and the path, so the text before the first space is
    // the sum.
    return result.out.substr(0, result.out.find(' '));
}

// One way to cut a render short: signals in a row, or a key on a terminal.
struct CutShort {
    const char* name;
    std::vector<int> signals;
    // A key that is not empty selects the run on a terminal, and `signals` is then not used.
    std::string key;
    // For a signal this is 128 plus its number, as shells report it: SIGINT is 2, giving 130. The
    // key `q` is an orderly stop of an unfinished render and gives 1.
    int exitCode;
};

void PrintTo(const CutShort& cut, std::ostream* out) { *out << cut.name; }

class RenderCutShort : public RenderSafety, public ::testing::WithParamInterface<CutShort> {
protected:
    // Starts the render into out.wav, waits until a second of it is
    // rendered beside it, cuts it short and gives what came of it.
    ToolResult RenderAndCut(const std::string& output) {
        // `--loop` keeps the half-second tone going without end. Without it the render would
        // finish before reaching the second that `underWay` waits for, and there would be nothing
        // to cut short.
        std::vector<std::string> args = {Player, "--render", output, "--loop",
                                         Tone("tone.wav", 0.5)};
        const auto underWay = [&] {
            return WaitFor(
                [&] {
                    // The name `out.wav` is fixed here, so callers must pass that file in `dir_`
                    // as `output`. The pending file is looked up again at each poll because it
                    // appears only some time after the tool starts.
                    return FileSize(PendingFile(dir_.Path(), "out.wav", "render.wav")) > 44100 * 4;
                },
                std::chrono::seconds(20));
        };
        if (!GetParam().key.empty()) {
            ToolCommand command;
            command.args = args;
            // `PtySession` drops an inherited variable that is also set here, so the tool sees
            // this TERM whatever terminal, if any, the tests run from.
            command.environment["TERM"] = "xterm";
            PtySession session(command);
            // On failure the run goes on: the key is still typed and `Wait` still collects the
            // tool, so the caller gets a transcript to report.
            EXPECT_TRUE(underWay()) << session.Screen();
            session.Type(GetParam().key);
            return session.Wait(std::chrono::seconds(20));
        }
        ToolCommand command;
        command.args = args;
        ToolProcess process(command);
        EXPECT_TRUE(underWay()) << process.OutSoFar();
        // Sent back to back, without waiting for the tool to react. A second SIGINT may arrive
        // during the stop or after it, and it merges with the first if that is still pending, so
        // the tests check no closing line for that case.
        for (const int signal : GetParam().signals) process.Signal(signal);
        return process.Wait(std::chrono::seconds(20));
    }
};

TEST_P(RenderCutShort, LeavesAnExistingOutputByteForByteAsItWas) {
    if (!GetParam().signals.empty()) OSTREL_SKIP_SIGNALS_UNDER_TSAN();
    // An earlier render of the user's, say.
    const std::string output = dir_.File("out.wav");
    // A valid stereo file at 880 Hz, unlike the 440 Hz tone being rendered, so that even a
    // complete new render would change the sum.
    WriteWav(output, Sine(880.0, 0.3, Rate, 2, 0.2), 2, Rate);
    const std::string before = Md5(output);
    // Stops the test if no sum was read. Otherwise two failed `md5sum` runs would give two equal
    // empty strings and the comparison below would pass.
    ASSERT_EQ(before.size(), 32u);

    const ToolResult result = RenderAndCut(output);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << Transcript(result);
    EXPECT_EQ(Md5(output), before) << "an interrupted render changed the output";
    EXPECT_EQ(FolderEntries(dir_.Path()), (std::vector<std::string>{"out.wav", "tone.wav"}));
    // A second interrupt ends the tool at once, before the line.
    if (GetParam().signals.size() < 2) {
        // Both streams are searched because on a terminal they arrive together in `out`, while
        // with pipes they are kept apart.
        EXPECT_NE((result.out + result.err)
                      .find(output + ": the render was cut short; " + output +
                            " is left as it was"),
                  std::string::npos)
            << Transcript(result);
        EXPECT_EQ(result.out.find("Rendered into"), std::string::npos) << result.out;
    }
}

TEST_P(RenderCutShort, WithNoOutputThereKeepsWhatWasRenderedAndSaysSo) {
    if (!GetParam().signals.empty()) OSTREL_SKIP_SIGNALS_UNDER_TSAN();
    const std::string output = dir_.File("out.wav");
    const ToolResult result = RenderAndCut(output);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << Transcript(result);
    const std::vector<std::uint8_t> bytes = ReadFile(output);
    // Also makes sure that the four bytes at offset 4, read below, exist.
    ASSERT_GT(bytes.size(), 68u);
    // However a second interrupt falls (during the orderly stop or after
    // it), the header is made right before the tool ends; OpenAL's mixer may
    // still append a block or two before the process is gone (on a slow
    // machine, or under a sanitizer), which a reader passes over as bytes
    // after the declared chunks.
    EXPECT_LE(ReadLe32(bytes, 4) + 8u, bytes.size())
        << "the RIFF size claims more than the file holds";
    // The RIFF size at offset 4 leaves out the first eight bytes of the file. It must exceed 36 +
    // 176400 = 176436. A size never filled in, such as 0, would pass the check above but fails
    // here.
    EXPECT_GT(ReadLe32(bytes, 4), 36u + 44100u * 4u) << "the header counts less than was rendered";
    EXPECT_GT(Rms(ReadWav(output), 0), 0.05);
    EXPECT_EQ(FolderEntries(dir_.Path()), (std::vector<std::string>{"out.wav", "tone.wav"}));
    if (GetParam().signals.size() < 2) {
        // The text stops at `0:0` because the moment of the cut varies: any time from 0:00 to 0:09
        // matches.
        EXPECT_NE((result.out + result.err).find(output + ": the render was cut short after 0:0"),
                  std::string::npos)
            << Transcript(result);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, RenderCutShort,
                         ::testing::Values(CutShort{"CtrlC", {SIGINT}, "", 130},
                                           CutShort{"TwoCtrlCs", {SIGINT, SIGINT}, "", 130},
                                           CutShort{"Sigterm", {SIGTERM}, "", 128 + SIGTERM},
                                           CutShort{"QOnTheTerminal", {}, "q", 1}),
                         [](const auto& named) { return std::string(named.param.name); });

TEST_F(RenderSafety, TheRenderNamesAWaveFileOnceOnly) {
    const std::string tone = Tone("tone.wav", 0.3);
    const std::string existing = Existing("out.ogg");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // The cases are an existing file with another extension, a name with no extension, and two
    // outputs that would each be valid alone.
    const std::vector<Case> cases = {
        {{"--render", existing, tone},
         "ostrel-play: --render writes WAVE: '" + existing + "' must end in .wav (try --help)\n"},
        {{"--render", dir_.File("out"), tone},
         "ostrel-play: --render writes WAVE: '" + dir_.File("out") +
             "' must end in .wav (try --help)\n"},
        {{"--render", dir_.File("a.wav"), "--render", dir_.File("b.wav"), tone},
         "ostrel-play: --render given twice ('" + dir_.File("a.wav") + "' and '" +
             dir_.File("b.wav") + "'): one render a run (try --help)\n"},
    };
    for (const Case& bad : cases) {
        // All cases share one loop, so the expected message is added to each failure to tell which
        // case it came from.
        SCOPED_TRACE(bad.says);
        const ToolResult result = Play(bad.args);
        EXPECT_EQ(result.exitCode, 2) << Transcript(result);
        EXPECT_EQ(result.err, bad.says);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(ReadFile(existing), OldBytes());
    // None of `out`, `a.wav` and `b.wav` may have been made. This has to come before the last
    // render, which adds `LOUD.WAV` to the folder.
    EXPECT_EQ(FolderEntries(dir_.Path()), (std::vector<std::string>{"out.ogg", "tone.wav"}));
    // The extension is read as the decoders read it, in any case.
    const ToolResult upper = Play({"--render", dir_.File("LOUD.WAV"), tone});
    EXPECT_EQ(upper.exitCode, 0) << Transcript(upper);
}

}  // namespace
}  // namespace ostrel::test
