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

const std::string Completion = std::string(OSTREL_TEST_SOURCE_DIR) +
                               "/tools/completion/ostrel-tools.bash";

// What bash offers for the last of `words` (words[0] is the tool), in `folder`.
std::vector<std::string> Complete(const std::vector<std::string>& words,
                                  const std::string& folder = "/") {
    ToolCommand command;
    // After -c and its script, bash takes the next argument as $0 and the one after as $1: the
    // completion file and the folder. The shift then leaves just the typed words, and COMP_CWORD
    // is the index of the last: 2 for {"ostrel-play", "--effect", ""}. The function's name is cut
    // from the output of complete -p, between "-F " and the next space. Exit status 3 means the
    // file or folder failed, 4 that nothing is registered for the tool, 5 that the function itself
    // failed.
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
    EXPECT_EQ(result.exitCode, 0) << Transcript(result);
    // Bash can report an error on stderr and still exit with 0, so the text is checked as well as
    // the status.
    EXPECT_EQ(result.err, "");
    std::vector<std::string> offered;
    for (const std::string& line : Lines(result.out)) {
        // With an empty COMPREPLY printf still writes one newline. Dropping empty lines turns that
        // into an empty list, which the tests read as "nothing offered".
        if (!line.empty()) offered.push_back(line);
    }
    std::sort(offered.begin(), offered.end());
    return offered;
}

// Expected lists need the same order that Complete gives its result, as the tests compare whole
// vectors.
std::vector<std::string> Sorted(std::vector<std::string> words) {
    std::sort(words.begin(), words.end());
    return words;
}

class ToolCompletion : public ::testing::TestWithParam<std::string> {};

// The comparison is exact in both directions: an option added to the help but not to the
// completion fails here, and so does one the completion alone knows.
TEST_P(ToolCompletion, OffersTheOptionsOfTheHelp) {
    EXPECT_EQ(Complete({GetParam(), "-"}), HelpOptionWords(HelpOf(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolCompletion,
                         ::testing::Values("ostrel-play", "ostrel-record", "ostrel-info"),
                         [](const auto& named) {
                             // GoogleTest allows no dash in a test's name, so "ostrel-play"
                             // becomes "ostrelplay".
                             std::string name = named.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// The names the help's row for an option lists, "a, b or c", over as many
// lines as it takes; a first line ending in ':' says what they are.
std::vector<std::string> RowNames(const std::string& help, const std::string& row) {
    // The newline and two spaces tie the match to the start of a row, so the same words inside a
    // sentence are passed over. They are also the 3 added below, which puts the start on the space
    // after the row's words.
    const auto at = help.find("\n  " + row + " ");
    if (at == std::string::npos) return {};
    std::vector<std::string> lines;
    std::string::size_type start = at + 3 + row.size();
    // Lines indented by at least four spaces continue the row; the next option, indented by two,
    // ends it.
    do {
        const auto end = help.find('\n', start);
        const std::string line = help.substr(start, end - start);
        lines.push_back(line.substr(line.find_first_not_of(' ')));
        start = end + 1;
    } while (help.compare(start, 4, "    ") == 0);
    if (lines.front().back() == ':') lines.erase(lines.begin());
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
    // What follows " on " is no name. It has to go before the search for the last " or ", which
    // could otherwise be found in that tail.
    if (const auto on = text.find(" on "); on != std::string::npos) text.erase(on);
    // Makes "a, b or c" into "a, b, c", so that one separator is left to split at. The row must
    // hold an " or ": without it the position is npos and replace throws.
    text.replace(text.rfind(" or "), 4, ", ");
    std::vector<std::string> names;
    for (std::string::size_type from = 0; from < text.size();) {
        const auto comma = text.find(", ", from);
        names.push_back(text.substr(from,
                                    comma == std::string::npos ? std::string::npos : comma - from));
        from = comma == std::string::npos ? text.size() : comma + 2;
    }
    return Sorted(names);
}

TEST(OstrelPlayCompletion, OffersTheValuesTheHelpLists) {
    const std::string help = HelpOf("ostrel-play");
    const std::vector<std::string> effects = RowNames(help, "--effect KIND[:P=V]");
    // The count guards the reading of the help: two empty or equally shortened lists would
    // otherwise agree. It changes when an effect is added or removed.
    ASSERT_EQ(effects.size(), 13u) << help;
    EXPECT_EQ(Complete({"ostrel-play", "--effect", ""}), effects);
    const std::vector<std::string> filters = RowNames(help, "--filter KIND[:G=V]");
    ASSERT_EQ(filters.size(), 3u) << help;
    EXPECT_EQ(Complete({"ostrel-play", "--filter", ""}), filters);
    EXPECT_EQ(Complete({"ostrel-play", "--distance-model", ""}),
              (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
    // bash splits "--effect=ec" at the "=".
    EXPECT_EQ(Complete({"ostrel-play", "--effect", "=", "ec"}), std::vector<std::string>{"echo"});
    const std::vector<std::string> as = Complete({"ostrel-play", "--as", ""});
    // Only the presence of these extensions is required, so the completion may offer others too.
    for (const char* extension : {"wav", "ogg", "mp3", "xm", "it", "mod", "s3m"}) {
        EXPECT_NE(std::find(as.begin(), as.end(), extension), as.end()) << extension;
    }
    EXPECT_EQ(Complete({"ostrel-play", "--gain", ""}), std::vector<std::string>{})
        << "a number is no file";
}

// What the help lists for each kind, as completion offers it: "decay=".
std::vector<std::string> NamesOffered(const std::vector<std::string>& items, bool presets) {
    std::vector<std::string> names;
    // Cuts each item at its first space: "decay 0.1..20 s [1.49]" gives "decay=".
    for (const std::string& item : items) names.push_back(item.substr(0, item.find(' ')) + "=");
    if (presets) names.push_back("preset=");
    return Sorted(names);
}

struct Heading {
    const char* option;
    const char* heading;  // of the help's paragraph
};

// GoogleTest finds this by argument-dependent lookup and shows the option in its messages instead
// of the raw bytes of the struct.
void PrintTo(const Heading& heading, std::ostream* out) { *out << heading.option; }

class KindCompletion : public ::testing::TestWithParam<Heading> {};

// After "KIND:" (which bash splits at the colon) and after each comma, the
// names the help lists for the kind; the reverbs take preset= as well.
TEST_P(KindCompletion, OffersTheNamesTheHelpListsAfterTheColon) {
    const auto kinds = HelpEffectParameters(HelpOf("ostrel-play"), GetParam().heading);
    // Without this an unrecognised heading would give an empty map, and the loop would pass having
    // checked nothing.
    ASSERT_FALSE(kinds.empty());
    const std::string option = GetParam().option;
    for (const auto& [kind, items] : kinds) {
        SCOPED_TRACE(kind);
        const bool presets = kind == "reverb" || kind == "eaxreverb";
        EXPECT_EQ(Complete({"ostrel-play", option, kind, ":", ""}), NamesOffered(items, presets));
        // "--effect=KIND:" is split at both.
        EXPECT_EQ(Complete({"ostrel-play", option, "=", kind, ":", ""}),
                  NamesOffered(items, presets));
    }
}

// The + 2 skips the leading dashes, so the instances are named "effect" and "filter".
INSTANTIATE_TEST_SUITE_P(Options, KindCompletion,
                         ::testing::Values(Heading{"--effect", "Effect parameters"},
                                           Heading{"--filter", "Filter gains"}),
                         [](const auto& named) { return std::string(named.param.option + 2); });

// The words are given as bash has already split them, with ":" and "=" standing alone. An offer
// replaces the whole last word, so it must repeat the "3," before the name. Without a comma the
// word is still the value of decay, and nothing is offered.
TEST(OstrelPlayCompletion, CompletesANameAfterACommaAndNoValue) {
    // bash completes the word after the last '=': "3,de" of "decay=3,de".
    EXPECT_EQ(Complete({"ostrel-play", "--effect", "reverb", ":", "decay", "=", "3,de"}),
              (std::vector<std::string>{
                  "3,decay-hf-limit=", "3,decay-hf-ratio=", "3,decay=", "3,density="}));
    EXPECT_EQ(Complete({"ostrel-play", "--effect", "reverb", ":", "decay", "=", ""}),
              std::vector<std::string>{})
        << "a number is no name";
    EXPECT_EQ(Complete({"ostrel-play", "--filter", "lowpass", ":", "gain-"}),
              std::vector<std::string>{"gain-hf="});
}

// The presets ostrel-info lists, one line of names after its heading.
std::vector<std::string> InfoPresets() {
    ToolCommand command;
    command.args = {BuiltProgram("tools/ostrel-info")};
    // The null driver and an empty configuration keep the output independent of the machine's
    // sound devices and settings.
    command.environment = {{"ALSOFT_DRIVERS", "null"}, {"ALSOFT_CONF", "/dev/null"}};
    const ToolResult result = RunTool(command);
    EXPECT_EQ(result.exitCode, 0) << Transcript(result);
    std::vector<std::string> names;
    bool inside = false;
    for (const std::string& line : Lines(result.out)) {
        if (line.rfind("Reverb presets", 0) == 0) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        // The names are indented by two spaces, so the first line without that indent ends the
        // list.
        if (line.rfind("  ", 0) != 0) break;
        std::string word;
        // The added space closes the last word of the line. A comma followed by a space closes a
        // word twice, and the second, empty one is skipped.
        for (const char c : line + " ") {
            if (c == ' ' || c == ',') {
                if (!word.empty()) names.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
    }
    return Sorted(names);
}

TEST(OstrelPlayCompletion, OffersThePresetsOstrelInfoListsAfterPreset) {
    const std::vector<std::string> presets = InfoPresets();
    // Fails if the listing was cut short or its heading not found, before the comparisons below
    // can agree on too few names.
    ASSERT_EQ(presets.size(), 113u);
    for (const char* kind : {"reverb", "eaxreverb"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(Complete({"ostrel-play", "--effect", kind, ":", "preset", "=", ""}), presets);
    }
    // Here the "=" stands between "2,preset" and the value, so the offered presets carry no "2,"
    // in front.
    EXPECT_EQ(Complete({"ostrel-play", "--effect", "reverb", ":", "decay", "=", "2,preset", "=",
                        "castle_s"}),
              (std::vector<std::string>{"castle_shortpassage", "castle_smallroom"}));
}

TEST(OstrelPlayCompletion, OffersFilesToPlayAndWaveFilesToRenderInto) {
    TempDir dir;
    // One byte is enough content, as these files are there to be offered by name and are never
    // played.
    WriteFile(dir.File("song.ogg"), {'x'});
    WriteFile(dir.File("take.wav"), {'x'});
    WriteFile(dir.File("notes.txt"), {'x'});
    ASSERT_EQ(mkdir(dir.File("renders").c_str(), 0700), 0);
    EXPECT_EQ(Complete({"ostrel-play", ""}, dir.Path()),
              (std::vector<std::string>{"notes.txt", "renders", "song.ogg", "take.wav"}));
    // The word after --loop is completed as a file to play, not as a value of the option.
    EXPECT_EQ(Complete({"ostrel-play", "--loop", "so"}, dir.Path()),
              std::vector<std::string>{"song.ogg"});
    // The folder is offered along with the WAVE file, while the other two files are left out.
    EXPECT_EQ(Complete({"ostrel-play", "--render", ""}, dir.Path()),
              (std::vector<std::string>{"renders", "take.wav"}));
}

TEST(OstrelRecordCompletion, OffersANameAndThenNothing) {
    TempDir dir;
    WriteFile(dir.File("take.wav"), {'x'});
    WriteFile(dir.File("notes.txt"), {'x'});
    // Only the WAVE file is offered for the first word; notes.txt shows that other files are held
    // back.
    EXPECT_EQ(Complete({"ostrel-record", ""}, dir.Path()), std::vector<std::string>{"take.wav"});
    EXPECT_EQ(Complete({"ostrel-record", "take", ""}, dir.Path()), std::vector<std::string>{})
        << "SECONDS is no file";
}

}  // namespace
}  // namespace ostrel::test
