// The tools' shared option parser and --help generator, on a small table of
// their own: a flag, two options with values, operands and a check of the
// whole line, under each of the rules the tools use.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/option_table.h"

namespace ostrel::tools {
namespace {

// What the test table's handlers were given.
struct Parsed {
    bool flag = false;
    std::optional<int> number;
    std::optional<std::string> name;
    std::vector<std::string> operands;
};

// Flattens the fields into one line in a fixed order, so one EXPECT_EQ also catches a field that
// should have stayed untouched. The quotes keep empty text visible: --name= gives "name ''", while
// no --name at all gives "no name".
std::string Describe(const Parsed& parsed) {
    std::string text = parsed.flag ? "flag" : "no flag";
    text += parsed.number ? ", number " + std::to_string(*parsed.number) : ", no number";
    text += parsed.name ? ", name '" + *parsed.name + "'" : ", no name";
    for (const std::string& operand : parsed.operands) text += ", operand '" + operand + "'";
    return text;
}

std::string Describe(const ParseOutcome& outcome) {
    switch (outcome.kind) {
    case ParseOutcome::Kind::Run: return "run";
    case ParseOutcome::Kind::Help: return "help";
    case ParseOutcome::Kind::Usage: break;
    }
    return "usage: " + outcome.message;
}

// Builds the table under test around the caller's Parsed. The handlers hold references to it, so
// it must outlive the returned CommandLine.
CommandLine TestLine(Parsed& parsed, Operands operands = Operands::Words,
                     bool valueAfterEquals = true) {
    CommandLine line;
    line.program = "tool";
    line.synopsis = "[options] FILE...";
    line.description = "Does things.\n";
    line.options = {
        {"--flag", "", "sets the flag",
         [&](const std::string& value) -> Refusal {
             // A flag is a row with an empty value name. Its handler still receives a string,
             // which has to be empty; --flag=yes and --flag= are refused with a message that is
             // not this handler's.
             EXPECT_EQ(value, "") << "a flag is handed no value";
             parsed.flag = true;
             return {};
         }},
        {"--number", "N", "a whole number\nover two lines",
         [&](const std::string& value) -> Refusal {
             // Stored before it is checked, so a refused value leaves number empty. The message
             // quotes the text as given, hence "not ''" for --number= and "not '--help'" when
             // --help stands where the value belongs.
             parsed.number = ParseInt(value);
             if (!parsed.number) return "--number takes a whole number, not '" + value + "'";
             return {};
         }},
        {"--name", "TEXT", "any text",
         [&](const std::string& value) -> Refusal {
             parsed.name = value;
             return {};
         }},
    };
    line.helpRow = "show this help";
    line.footer = "Exit status: 0 done.\n";
    line.operands = operands;
    line.valueAfterEquals = valueAfterEquals;
    line.operand = [&](const std::string& word) -> Refusal {
        // Tested before the word is stored: with a and b held, size() is 2 and c is refused by
        // name, leaving the first two in place.
        if (parsed.operands.size() == 2) return "at most two operands, not '" + word + "' too";
        parsed.operands.push_back(word);
        return {};
    };
    line.finish = [&]() -> Refusal {
        // The rule concerns two options, so neither handler could check it without depending on
        // their order. Run after the words, it sees both fields whichever came first.
        if (parsed.flag && parsed.name) return std::string("--flag and --name cannot be combined");
        return {};
    };
    return line;
}

struct Case {
    std::vector<std::string> words;
    std::string outcome;  // as Describe() writes it
    std::string parsed;   // checked when the outcome is "run"
};

// Parses each row afresh and compares the outcome, then the fields. The two rules hold for the
// whole table, so one call tests one way of setting up the parser.
void ExpectCases(const std::vector<Case>& cases, Operands operands, bool valueAfterEquals) {
    for (const Case& expected : cases) {
        std::string command = "tool";
        for (const std::string& word : expected.words) command += " '" + word + "'";
        SCOPED_TRACE(command);
        // A new Parsed for each row, or the flags and operands of one would show up in the next.
        Parsed parsed;
        const ParseOutcome outcome = ParseWords(TestLine(parsed, operands, valueAfterEquals),
                                                expected.words);
        EXPECT_EQ(Describe(outcome), expected.outcome);
        // After help or a usage error the handlers of earlier words have already run: a and b are
        // stored by the time c is refused. Such rows therefore leave `parsed` empty and the fields
        // are not compared.
        if (outcome.kind == ParseOutcome::Kind::Run) {
            EXPECT_EQ(Describe(parsed), expected.parsed);
        }
    }
}

const std::string Nothing = "no flag, no number, no name";

// Plain operands and the = form are both on here. The split is at the first =, so --name=a=b gives
// 'a=b'; --help=x still counts as help, but -h=x is looked up whole and is unknown. Words are
// handled left to right, so the first fault or the first help decides.
TEST(OptionTable, ParsesWordsThroughTheTable) {
    ExpectCases(
        {
            {{}, "run", Nothing},
            {{"a", "b"}, "run", Nothing + ", operand 'a', operand 'b'"},
            {{"--flag"}, "run", "flag, no number, no name"},
            {{"--number", "5", "a"}, "run", "no flag, number 5, no name, operand 'a'"},
            {{"--number=5"}, "run", "no flag, number 5, no name"},
            {{"--number=-5"}, "run", "no flag, number -5, no name"},
            // A value is the next word, whatever it looks like.
            {{"--number", "-5"}, "run", "no flag, number -5, no name"},
            {{"--name", "--"}, "run", "no flag, no number, name '--'"},
            {{"--name", "--flag"}, "run", "no flag, no number, name '--flag'"},
            {{"--number", "--help"}, "usage: --number takes a whole number, not '--help'", ""},
            {{"--name=a=b"}, "run", "no flag, no number, name 'a=b'"},
            {{"--name="}, "run", "no flag, no number, name ''"},
            {{"--name", ""}, "run", "no flag, no number, name ''"},
            // "-", "" and anything after "--" are operands.
            {{"-"}, "run", Nothing + ", operand '-'"},
            {{""}, "run", Nothing + ", operand ''"},
            {{"--", "--flag", "-x"}, "run", Nothing + ", operand '--flag', operand '-x'"},
            {{"--", "a", "--"}, "run", Nothing + ", operand 'a', operand '--'"},
            {{"a", "--flag", "b"}, "run", "flag, no number, no name, operand 'a', operand 'b'"},
            // Each fault in its own words.
            {{"--bogus"}, "usage: unknown option '--bogus'", ""},
            {{"--bogus=1"}, "usage: unknown option '--bogus=1'", ""},
            {{"-x"}, "usage: unknown option '-x'", ""},
            {{"-5"}, "usage: unknown option '-5'", ""},
            {{"-flag"}, "usage: unknown option '-flag'", ""},
            {{"--flag=yes"}, "usage: --flag takes no value", ""},
            {{"--flag="}, "usage: --flag takes no value", ""},
            {{"a", "--number"}, "usage: --number needs a value", ""},
            {{"--number="}, "usage: --number takes a whole number, not ''", ""},
            {{"--number", "five"}, "usage: --number takes a whole number, not 'five'", ""},
            {{"a", "b", "c"}, "usage: at most two operands, not 'c' too", ""},
            {{"--flag", "--name", "x"}, "usage: --flag and --name cannot be combined", ""},
            // Help, unless something was wrong before it; the line's own
            // check does not run for it.
            {{"--help"}, "help", ""},
            {{"-h"}, "help", ""},
            {{"--help=x"}, "help", ""},
            {{"-h=x"}, "usage: unknown option '-h=x'", ""},
            {{"--help", "--bogus"}, "help", ""},
            {{"a", "b", "--help", "c"}, "help", ""},
            {{"--flag", "--name", "x", "--help"}, "help", ""},
            {{"--bogus", "--help"}, "usage: unknown option '--bogus'", ""},
            {{"a", "b", "c", "--help"}, "usage: at most two operands, not 'c' too", ""},
            {{"--", "--help"}, "run", Nothing + ", operand '--help'"},
        },
        Operands::Words, true);
}

// A word with a leading dash is an operand when all of it reads as a number in digits: -5, -1e3
// and -.5 pass, -5x and -inf do not. With valueAfterEquals false, --number=5 is one unknown name
// and the value must be the next word.
TEST(OptionTable, NegativeNumbersCanBeOperands) {
    // As ostrel-record takes its SECONDS, without "--name=value".
    ExpectCases(
        {
            {{"-5"}, "run", Nothing + ", operand '-5'"},
            {{"a", "-1e3"}, "run", Nothing + ", operand 'a', operand '-1e3'"},
            {{"-.5"}, "run", Nothing + ", operand '-.5'"},
            {{"-inf"}, "usage: unknown option '-inf'", ""},
            {{"-5x"}, "usage: unknown option '-5x'", ""},
            {{"--number", "5"}, "run", "no flag, number 5, no name"},
            {{"--number=5"}, "usage: unknown option '--number=5'", ""},
            {{"--help=x"}, "usage: unknown option '--help=x'", ""},
            {{"--help"}, "help", ""},
            {{"--", "-h"}, "run", Nothing + ", operand '-h'"},
        },
        Operands::WordsAndNumbers, false);
}

// Operands::None takes away the special meaning of "--", "-" and the empty word, which are looked
// up as options and refused. Order still matters: -h before a gives help, a before -h the usage
// error.
TEST(OptionTable, WithoutOperandsEveryWordIsAnOption) {
    // As ostrel-info takes its words.
    ExpectCases(
        {
            {{}, "run", Nothing},
            {{"--flag"}, "run", "flag, no number, no name"},
            {{"a"}, "usage: unknown option 'a'", ""},
            {{"--"}, "usage: unknown option '--'", ""},
            {{""}, "usage: unknown option ''", ""},
            {{"-"}, "usage: unknown option '-'", ""},
            {{"-h", "a"}, "help", ""},
            {{"a", "-h"}, "usage: unknown option 'a'", ""},
        },
        Operands::None, false);
}

// The text column is the indent of 2, the widest name with its value name, and a gap of 3. Here
// --name TEXT has 11 characters, so texts start at 2 + 11 + 3 = 16, and the second line of
// --number's text is indented by 16 spaces.
TEST(OptionTable, HelpLinesTheColumnUpAfterTheWidestName) {
    Parsed parsed;
    EXPECT_EQ(HelpText(TestLine(parsed)),
              "usage: tool [options] FILE...\n"
              "Does things.\n"
              "  --flag        sets the flag\n"
              "  --number N    a whole number\n"
              "                over two lines\n"
              "  --name TEXT   any text\n"
              "  -h, --help    show this help\n"
              "Exit status: 0 done.\n");
}

// An empty synopsis leaves no trailing space after the program name, and an empty helpRow drops
// the row for -h.
TEST(OptionTable, HelpRowCountsForTheColumnAndCanBeLeftOut) {
    CommandLine line;
    line.program = "tool";
    line.description = "Does one thing.\n";
    EXPECT_EQ(HelpText(line), "usage: tool\nDoes one thing.\n");

    line.options = {{"-q", "", "quiet", [](const std::string&) -> Refusal { return {}; }}};
    EXPECT_EQ(HelpText(line), "usage: tool\nDoes one thing.\n  -q   quiet\n");
    // The ten characters of "-h, --help" now set the width, which moves the text of -q from column
    // 2 + 2 + 3 = 7 to 2 + 10 + 3 = 15.
    line.helpRow = "show this help";
    EXPECT_EQ(
        HelpText(line),
        "usage: tool\nDoes one thing.\n  -q           quiet\n  -h, --help   show this help\n");
}

}  // namespace
}  // namespace ostrel::tools
