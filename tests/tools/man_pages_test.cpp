// Each tool's man page says what its --help says, so the two cannot drift:
// the same usage, the same options, the same exit statuses and, for
// ostrel-play, the same keys, effect parameters and filter gains. And groff
// reads them without a warning.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>

#include "support/scenario.h"
#include "tools/help_text.h"
#include "tools/tool_process.h"

namespace ostrel::test {
namespace {

// Compares the manual pages under tools/man with the text HelpOf returns for each tool, after
// reducing both to plain strings. Section cuts a page at its .SH requests, Plain strips the roff
// markup from a line, and Tags and Paragraphs collect the .TP entries to hold against what the
// help parsers return. One parameterised suite runs for each tool and another for two sections of
// ostrel-play's page; the keys and the README have tests of their own. The roff reading knows only
// a few requests and escapes, so a page using others needs Plain extended first.
const std::string Tools[] = {"ostrel-play", "ostrel-record", "ostrel-info"};

std::string PageOf(const std::string& tool) {
    return FileText(std::string(OSTREL_TEST_SOURCE_DIR) + "/tools/man/" + tool + ".1");
}

// The words of a request's arguments: quoted ones whole.
std::vector<std::string> Arguments(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // Records that a word has begun, which an empty `word` cannot tell. That way "" yields an
    // empty word while a run of spaces yields none: a "b c" "" gives three words, a, b c and an
    // empty one.
    bool any = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

// A line of roff as it reads on the page, without fonts or requests.
std::string Plain(const std::string& line) {
    std::string text = line;
    if (!text.empty() && text[0] == '.') {
        const auto space = text.find(' ');
        // A request without arguments has no space, so the rest of the line is its name and the
        // text comes out empty. For ".B foo" the space is at 2 and the name is the one character
        // after the dot.
        const std::string request = text.substr(1, space == std::string::npos ? std::string::npos
                                                                              : space - 1);
        const std::vector<std::string> words = space == std::string::npos
                                                   ? std::vector<std::string>{}
                                                   : Arguments(text.substr(space + 1));
        text.clear();
        // .BI, .BR, .IR and the like alternate fonts between words that
        // touch; .B and .I join their words with spaces.
        const bool alternating = request.size() == 2 && request != "SH" && request != "TP" &&
                                 request != "TH";
        // ".BR ostrel-play (1)" reads "ostrel-play(1)", while ".SH EXIT STATUS" reads "EXIT
        // STATUS". SH has to be exempt from the two-letter rule, or unquoted headings of two words
        // would never match in Section.
        for (std::size_t i = 0; i < words.size(); ++i)
            text += (i > 0 && !alternating ? " " : "") + words[i];
    }
    // Each of these escapes is three characters long, hence the erase of 3. The search restarts
    // from the front after every erase and ends because the text keeps shrinking.
    for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"}) {
        for (auto at = text.find(font); at != std::string::npos; at = text.find(font))
            text.erase(at, 3);
    }
    // Removes the backslash alone and keeps the hyphen, so "\-\-help" becomes "--help" as the help
    // prints it.
    for (auto at = text.find("\\-"); at != std::string::npos; at = text.find("\\-"))
        text.erase(at, 1);
    return text;
}

// A section's lines, from its .SH to the next.
std::vector<std::string> Section(const std::string& page, const std::string& name) {
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& line : Lines(page)) {
        // The heading line itself is never returned. Reading stops at the next heading, and a
        // section the page lacks gives an empty vector, so callers need a check that an empty
        // result would fail.
        if (line.rfind(".SH", 0) == 0) {
            if (inside) break;
            inside = Plain(line) == name;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

// The tags of a section's .TP paragraphs, as they read.
std::vector<std::string> Tags(const std::vector<std::string>& section) {
    std::vector<std::string> tags;
    // Written as i + 1 < size() because size() - 1 would wrap around for an empty section. A .TP
    // on the last line has no tag and is ignored.
    for (std::size_t i = 0; i + 1 < section.size(); ++i) {
        if (section[i] == ".TP") tags.push_back(Plain(section[i + 1]));
    }
    return tags;
}

// Each .TP paragraph's body, joined into one line, by its tag.
std::map<std::string, std::string> Paragraphs(const std::vector<std::string>& section) {
    std::map<std::string, std::string> bodies;
    std::string tag;
    for (std::size_t i = 0; i < section.size(); ++i) {
        if (section[i] == ".TP" && i + 1 < section.size()) {
            // Steps over the tag line so that it is not read again as part of the body.
            tag = Plain(section[++i]);
            // Creates the entry even if no body follows, so a tag without text still counts in the
            // map's size. Lines before the first tag are dropped by the branch below.
            bodies[tag];
        } else if (!tag.empty()) {
            bodies[tag] += (bodies[tag].empty() ? "" : " ") + Plain(section[i]);
        }
    }
    return bodies;
}

class ManPages : public ::testing::TestWithParam<std::string> {};

TEST_P(ManPages, ShowsTheUsageOfTheHelp) {
    const std::string help = HelpOf(GetParam());
    const std::string usage = Lines(help).at(0);
    ASSERT_EQ(usage.rfind("usage: ", 0), 0u) << help;
    std::string synopsis;
    for (const std::string& line : Section(PageOf(GetParam()), "SYNOPSIS")) {
        synopsis += (synopsis.empty() ? "" : " ") + Plain(line);
    }
    // 7 is the length of "usage: ". The synopsis may be spread over several lines, joined by
    // single spaces: ".B ostrel-info" and "[--json]" read "ostrel-info [--json]".
    EXPECT_EQ(synopsis, usage.substr(7));
    const std::vector<std::string> name = Section(PageOf(GetParam()), "NAME");
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(Plain(name[0]).rfind(GetParam() + " - ", 0), 0u) << name[0];
}

TEST_P(ManPages, DescribesEveryOptionOfTheHelpAndNoOther) {
    std::vector<std::string> help = HelpOptionRows(HelpOf(GetParam()));
    std::vector<std::string> page = Tags(Section(PageOf(GetParam()), "OPTIONS"));
    // Sorting both sides lets the page order its options differently from the help. Duplicates
    // still count, since the vectors must match in length.
    std::sort(help.begin(), help.end());
    std::sort(page.begin(), page.end());
    EXPECT_EQ(page, help);
}

TEST_P(ManPages, ListsTheExitStatusesOfTheHelp) {
    const std::vector<std::string> help = HelpExitStatuses(HelpOf(GetParam()));
    // Without this floor, a help and a page that both yielded no statuses would compare equal. The
    // order matters in the comparison below, unlike for the options.
    ASSERT_GE(help.size(), 3u) << HelpOf(GetParam());
    EXPECT_EQ(Tags(Section(PageOf(GetParam()), "EXIT STATUS")), help);
}

TEST_P(ManPages, HaveAHelpThatFitsEightyColumns) {
    // The longest line allowed is 79 bytes, so it stays clear of the last column.
    for (const std::string& line : Lines(HelpOf(GetParam()))) EXPECT_LT(line.size(), 80u) << line;
}

TEST_P(ManPages, ReadsWithoutAWarning) {
    OSTREL_REQUIRE_PROGRAM("groff", "groff-base");
    TempDir dir;
    ToolCommand command;
    // -ww turns on all warnings and -z suppresses the formatted page. A warning need not change
    // groff's exit status, so standard error is checked as well.
    command.args = {"groff", "-man", "-ww", "-z",
                    std::string(OSTREL_TEST_SOURCE_DIR) + "/tools/man/" + GetParam() + ".1"};
    const ToolResult result = RunTool(command);
    EXPECT_EQ(result.exitCode, 0) << Transcript(result);
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Tools, ManPages, ::testing::ValuesIn(Tools), [](const auto& named) {
    std::string name = named.param;
    // GoogleTest does not accept hyphens in test names: "ostrel-play" becomes "ostrelplay".
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name;
});

// Pairs a paragraph of the help with the page section that must repeat it. The expected number of
// kinds is fixed here, so adding a kind to the help means changing the count too.
struct ParameterSection {
    const char* heading;  // of the help's paragraph
    const char* section;  // of the page
    std::size_t kinds;
};

// GoogleTest finds this by argument-dependent lookup and prints the section name for a parameter,
// where it would otherwise dump the struct's bytes.
void PrintTo(const ParameterSection& section, std::ostream* out) { *out << section.section; }

class OstrelPlayManPageParameters : public ::testing::TestWithParam<ParameterSection> {};

TEST_P(OstrelPlayManPageParameters, AreTheOnesOfTheHelp) {
    const std::map<std::string, std::vector<std::string>> help =
        HelpEffectParameters(HelpOf("ostrel-play"), GetParam().heading);
    ASSERT_EQ(help.size(), GetParam().kinds) << HelpOf("ostrel-play");
    const std::map<std::string, std::string> page =
        Paragraphs(Section(PageOf("ostrel-play"), GetParam().section));
    for (const auto& [kind, items] : help) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(page.count(kind), 1u);
        std::string listed;
        // The page has to give the items in the help's order, separated by a comma and a space. A
        // line break in the page's source is harmless, since Paragraphs joins lines with one
        // space.
        for (const std::string& item : items) listed += (listed.empty() ? "" : ", ") + item;
        EXPECT_EQ(page.at(kind), listed);
    }
    // The loop proves that each kind in the help is on the page; equal sizes then rule out extra
    // ones on the page.
    EXPECT_EQ(page.size(), help.size());
}

INSTANTIATE_TEST_SUITE_P(Sections, OstrelPlayManPageParameters,
                         ::testing::Values(ParameterSection{"Effect parameters",
                                                            "EFFECT PARAMETERS", 13},
                                           ParameterSection{"Filter gains", "FILTER GAINS", 3}),
                         [](const auto& named) {
                             std::string name = named.param.heading;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

TEST(OstrelPlayManPage, HasTheKeysOfTheHelp) {
    const std::string help = HelpOf("ostrel-play");
    const auto keys = help.find("Keys, on a terminal: ");
    ASSERT_NE(keys, std::string::npos) << help;
    // Takes the text up to the first full stop that ends a line. If there is none, the huge length
    // makes substr take the rest of the help.
    const std::string said = help.substr(keys, help.find(".\n", keys) - keys);
    const std::vector<std::string> tags = Tags(Section(PageOf("ostrel-play"), "KEYS"));
    // A key counts as tagged when it is the whole tag, its first word, or the start of a later
    // word. The last form lets "arrow" match a tag such as "up arrows", and lets one tag "+ -"
    // serve both keys.
    const auto tagged = [&](const std::string& key) {
        return std::any_of(tags.begin(), tags.end(), [&](const std::string& tag) {
            return tag == key || tag.rfind(key + " ", 0) == 0 ||
                   tag.find(" " + key) != std::string::npos;
        });
    };
    for (const char* key : {"space", "q", "+", "-", "arrow"}) {
        EXPECT_NE(said.find(key), std::string::npos) << key << " is not in the help";
        EXPECT_TRUE(tagged(key)) << key << " has no paragraph in KEYS";
    }
}

TEST(ReadmeTools, NamesTheManPagesAndTheCompletion) {
    const std::string readme = FileText(std::string(OSTREL_TEST_SOURCE_DIR) + "/README.md");
    for (const std::string& tool : Tools) {
        EXPECT_NE(readme.find("tools/man/" + tool + ".1"), std::string::npos) << tool;
    }
    EXPECT_NE(readme.find("tools/completion/ostrel-tools.bash"), std::string::npos);
    EXPECT_NE(readme.find("share/man/man1"), std::string::npos);
    EXPECT_NE(readme.find("share/bash-completion/completions"), std::string::npos);
}

}  // namespace
}  // namespace ostrel::test
