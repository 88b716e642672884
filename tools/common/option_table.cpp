/*
 * Turns a command line into handler calls through a table of options, and builds the help from the
 * same table. ParseCommandLine() hands argv to ParseWords(), which walks the words from left to
 * right and calls a row's take or the operand handler at once; finish comes last. Handlers that
 * ran before a bad word or --help have therefore already taken effect when parsing stops.
 */
#include "common/option_table.h"

#include <algorithm>
#include <cstdio>

#include "common/command_line.h"
#include "common/exit_status.h"

namespace ostrel::tools {
namespace {

constexpr const char* HelpName = "--help";
constexpr const char* HelpShortName = "-h";
constexpr const char* HelpRowName = "-h, --help";
// Between the widest name and the help column.
constexpr std::size_t ColumnGap = 3;

bool IsOperand(const CommandLine& line, const std::string& word) {
    if (line.operands == Operands::None) return false;
    // A lone "-" is an operand. "-5" becomes one only under WordsAndNumbers; under Words it goes
    // on to the option lookup, as "-x" does in both.
    if (word.empty() || word[0] != '-' || word == "-") return true;
    return line.operands == Operands::WordsAndNumbers && ParseFloat(word).has_value();
}

const OptionRow* FindRow(const CommandLine& line, const std::string& name) {
    for (const OptionRow& row : line.options) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

ParseOutcome Usage(std::string message) { return {ParseOutcome::Kind::Usage, std::move(message)}; }

std::string RowName(const OptionRow& row) {
    return row.metavar.empty() ? row.name : row.name + " " + row.metavar;
}

// "  NAME   text", with the text's later lines indented to the same column.
void AppendRow(std::string& text, const std::string& name, const std::string& help,
               std::size_t column) {
    std::string line = "  " + name;
    // The subtraction is unsigned, so column must not be less than the indented name; HelpText()
    // ensures this by measuring the widest row first.
    line.append(column - line.size(), ' ');
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = help.find('\n', start);
        text += line +
                help.substr(start, end == std::string::npos ? std::string::npos : end - start) +
                "\n";
        if (end == std::string::npos) break;
        start = end + 1;
        line.assign(column, ' ');
    }
}

}  // namespace

ParseOutcome ParseWords(const CommandLine& line, const std::vector<std::string>& words) {
    bool operandsOnly = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // The first "--" is dropped and makes operands of all that follows, a second "--"
        // included. Under Operands::None it has no special meaning.
        if (!operandsOnly && line.operands != Operands::None && word == "--") {
            operandsOnly = true;
            continue;
        }
        if (operandsOnly || IsOperand(line, word)) {
            // The operand handler must be set unless operands is None, since calling an empty
            // std::function throws.
            if (Refusal refusal = line.operand(word)) return Usage(std::move(*refusal));
            continue;
        }
        std::string name = word;
        std::optional<std::string> value;
        // Splits at the first '=': "--set=a=b" gives "--set" and "a=b". "--set=" gives an empty
        // value, which still counts as a value.
        if (const std::string::size_type equals = word.find('=');
            line.valueAfterEquals && word.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        }
        if (name == HelpName || name == HelpShortName) return {ParseOutcome::Kind::Help, {}};
        const OptionRow* row = FindRow(line, name);
        if (row == nullptr) return Usage("unknown option '" + word + "'");
        if (row->metavar.empty()) {
            if (value) return Usage(name + " takes no value");
            // An empty value rather than none, so that *value below is valid for options without a
            // metavar too.
            value.emplace();
        } else if (!value) {
            if (i + 1 == words.size()) return Usage(name + " needs a value");
            // Stepping i here keeps the loop from reading the value again as a word of its own:
            // "--gain -5" passes "-5" to the row.
            value = words[++i];
        }
        if (Refusal refusal = row->take(*value)) return Usage(std::move(*refusal));
    }
    if (line.finish) {
        if (Refusal refusal = line.finish()) return Usage(std::move(*refusal));
    }
    return {};
}

std::string HelpText(const CommandLine& line) {
    std::string text = "usage: " + line.program +
                       (line.synopsis.empty() ? "" : " " + line.synopsis) + "\n" + line.description;
    std::size_t widest = line.helpRow.empty() ? 0 : std::string(HelpRowName).size();
    for (const OptionRow& row : line.options) widest = std::max(widest, RowName(row).size());
    // With "--gain G" (8) and "-h, --help" (10) as the only rows, widest is 10 and column is 2 +
    // 10 + 3 = 15, so "--gain G" is followed by 5 spaces.
    const std::size_t column = 2 + widest + ColumnGap;
    for (const OptionRow& row : line.options) AppendRow(text, RowName(row), row.help, column);
    if (!line.helpRow.empty()) AppendRow(text, HelpRowName, line.helpRow, column);
    return text + line.footer;
}

int ParseCommandLine(const CommandLine& line, int argc, char** argv) {
    // With argc 0 this gives an empty range, where a fixed argv + 1 would start past the end.
    const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
    const ParseOutcome outcome = ParseWords(line, words);
    switch (outcome.kind) {
    case ParseOutcome::Kind::Run: return -1;
    case ParseOutcome::Kind::Help: std::fputs(HelpText(line).c_str(), stdout); return ExitOk;
    case ParseOutcome::Kind::Usage: break;
    }
    std::fprintf(stderr, "%s: %s (try --help)\n", line.program.c_str(), outcome.message.c_str());
    return ExitUsage;
}

}  // namespace ostrel::tools
