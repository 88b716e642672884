// The bash completion, as bash runs it: sourced, then the function that
// `complete -p TOOL` names called with the words typed so far. Its words are
// the ones each tool's --help lists.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <ostream>

#include "support/scenario.h"
#include "support/wav_file.h"
#include "tools/help_text.h"
#include "tools/tool_process.h"

namespace ostrel::test {
namespace {

// Each test hands Complete a half-typed command line, and Complete has a child bash source the
// script, look up the function registered for the tool, call it and print COMPREPLY one entry per
// line. The expected options and most expected values are parsed from the tool's own --help, so
// script and help are held against each other. Complete sorts what it returns, so expected lists
// have to be in byte order too. Tests about file names pass a TempDir, because the script
// completes names relative to the working directory.
const std::string Completion = std::string(OSTREL_TEST_SOURCE_DIR) +
                               "/tools/completion/ostrel-tools.bash";

// What bash offers for the last of `words` (words[0] is the tool), in `folder`.
std::vector<std::string> Complete(const std::vector<std::string>& words,
                                  const std::string& folder = "/") {
    ToolCommand command;
    // After -c and the program text, bash takes the next argument as $0, here the script, and then
    // $1, the folder; after the shift only the typed words remain. A registration such as
    // "complete -F _f tool" is cut to "_f tool" and then to "_f". Exit codes 3, 4 and 5 tell apart
    // a failed source or cd, a tool with no completion, and a function that returned non-zero.
    command.args = {"bash",
                    "--norc",
                    "--noprofile",
                    "-c",
                    "source \"$0\" || exit 3\n"
                    "cd \"$1\" || exit 3\n"
                    "shift\n"
                    "COMP_WORDS=(\"$@\")\n"
                    "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                    "registered=$(complete -p \"$1\") || exit 4\n"
                    "function=${registered#*-F }\n"
                    "\"${function%% *}\" \"$1\" \"${COMP_WORDS[COMP_CWORD]}\" || exit 5\n"
                    "printf '%s\\n' \"${COMPREPLY[@]}\"\n",
                    Completion,
                    folder};
    command.args.insert(command.args.end(), words.begin(), words.end());
    const ToolResult result = RunTool(command);
    // These are EXPECTs because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(result.exitCode, 0) << Transcript(result);
    EXPECT_EQ(result.err, "");
    std::vector<std::string> offered;
    for (const std::string& line : Lines(result.out)) {
        // With an empty COMPREPLY, printf still writes one blank line; without this check "nothing
        // offered" would come back as one empty word.
        if (!line.empty()) offered.push_back(line);
    }
    std::sort(offered.begin(), offered.end());
    return offered;
}

std::vector<std::string> Sorted(std::vector<std::string> words) {
    std::sort(words.begin(), words.end());
    return words;
}

class ToolCompletion : public ::testing::TestWithParam<std::string> {};

TEST_P(ToolCompletion, OffersTheOptionsOfTheHelp) {
    EXPECT_EQ(Complete({GetParam(), "-"}), HelpOptionWords(HelpOf(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolCompletion,
                         ::testing::Values("ostrel-play", "ostrel-record", "ostrel-info"),
                         [](const auto& named) {
                             // gtest allows no dashes in a parameter name, so "ostrel-play"
                             // becomes "ostrelplay".
                             std::string name = named.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// The names the help's row for an option lists: "a, b or c".
std::vector<std::string> RowNames(const std::string& help, const std::string& row) {
    // The newline, indent and trailing space pin the match to a whole row name at the start of a
    // line; the 3 below skips the newline and the two indent spaces.
    const auto at = help.find("\n  " + row + " ");
    if (at == std::string::npos) return {};
    std::string text = help.substr(at + 3 + row.size());
    text = text.substr(text.find_first_not_of(' '));
    text = text.substr(0, text.find('\n'));
    if (const auto on = text.find(" on "); on != std::string::npos) text.erase(on);
    // The tail from " on " is already gone, so the last " or " is the one before the final name:
    // "a, b or c" becomes "a, b, c". A row without " or " makes replace throw.
    text.replace(text.rfind(" or "), 4, ", ");
    std::vector<std::string> names;
    for (std::string::size_type start = 0; start < text.size();) {
        const auto comma = text.find(", ", start);
        names.push_back(text.substr(start, comma == std::string::npos ? std::string::npos
                                                                      : comma - start));
        start = comma == std::string::npos ? text.size() : comma + 2;
    }
    return Sorted(names);
}

TEST(OstrelPlayCompletion, OffersTheValuesTheHelpLists) {
    const std::string help = HelpOf("ostrel-play");
    const std::vector<std::string> effects = RowNames(help, "--effect KIND[:P=V]");
    // A row that is not found gives an empty list, which would equal an empty completion; the
    // count rules that out.
    ASSERT_EQ(effects.size(), 6u) << help;
    EXPECT_EQ(Complete({"ostrel-play", "--effect", ""}), effects);
    EXPECT_EQ(Complete({"ostrel-play", "--filter", ""}), RowNames(help, "--filter KIND"));
    EXPECT_EQ(Complete({"ostrel-play", "--distance-model", ""}),
              (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
    // bash splits "--effect=ec" at the "=".
    EXPECT_EQ(Complete({"ostrel-play", "--effect", "=", "ec"}), std::vector<std::string>{"echo"});
    // Only inclusion is checked here, so the script may offer further extensions.
    const std::vector<std::string> as = Complete({"ostrel-play", "--as", ""});
    for (const char* extension : {"wav", "ogg", "mp3", "xm", "it", "mod", "s3m"}) {
        EXPECT_NE(std::find(as.begin(), as.end(), extension), as.end()) << extension;
    }
    EXPECT_EQ(Complete({"ostrel-play", "--gain", ""}), std::vector<std::string>{})
        << "a number is no file";
}

TEST(OstrelPlayCompletion, OffersFilesToPlayAndWaveFilesToRenderInto) {
    TempDir dir;
    WriteFile(dir.File("song.ogg"), {'x'});
    WriteFile(dir.File("take.wav"), {'x'});
    WriteFile(dir.File("notes.txt"), {'x'});
    // The directory is expected among the sound files and the WAVE files alike, so that a path can
    // be completed through it.
    ASSERT_EQ(mkdir(dir.File("renders").c_str(), 0700), 0);
    EXPECT_EQ(Complete({"ostrel-play", ""}, dir.Path()),
              (std::vector<std::string>{"notes.txt", "renders", "song.ogg", "take.wav"}));
    EXPECT_EQ(Complete({"ostrel-play", "--loop", "so"}, dir.Path()),
              std::vector<std::string>{"song.ogg"});
    EXPECT_EQ(Complete({"ostrel-play", "--render", ""}, dir.Path()),
              (std::vector<std::string>{"renders", "take.wav"}));
}

TEST(OstrelRecordCompletion, OffersANameAndThenNothing) {
    TempDir dir;
    WriteFile(dir.File("take.wav"), {'x'});
    WriteFile(dir.File("notes.txt"), {'x'});
    EXPECT_EQ(Complete({"ostrel-record", ""}, dir.Path()), std::vector<std::string>{"take.wav"});
    EXPECT_EQ(Complete({"ostrel-record", "take", ""}, dir.Path()), std::vector<std::string>{})
        << "SECONDS is no file";
}

}  // namespace
}  // namespace ostrel::test
