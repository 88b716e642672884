#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::tools {

/// A handler's answer: nothing when it took the word, else what is wrong
/// with it, for the user (the parser adds the program's name and the hint).
using Refusal = std::optional<std::string>;

/// One row of a tool's option table: what the parser accepts and what
/// --help shows.
struct OptionRow {
    std::string name;     ///< "--gain"
    std::string metavar;  ///< "G" in the help; empty for an option that takes no value
    std::string help;     ///< the help column; each '\n' starts a line under the column
    /// Takes the value ("" for an option without one).
    std::function<Refusal(const std::string& value)> take;
};

/// Which words of a command line are operands rather than options.
enum class Operands {
    /// None: every word is an option, so anything else is an unknown option.
    None,
    /// "-", "" and words not starting with '-'; after "--", every word.
    Words,
    /// As Words, and negative numbers ("-5"), so that the tool's own check
    /// of the number answers rather than "unknown option".
    WordsAndNumbers,
};

/// A tool's whole command line: the table, the help around it, and the
/// rules for what is not in the table. -h and --help are always known.
struct CommandLine {
    std::string program;      ///< the first word of every message: "ostrel-play"
    std::string synopsis;     ///< after the program's name on the usage line; may be empty
    std::string description;  ///< lines between the usage line and the options
    std::vector<OptionRow> options;
    std::string helpRow;  ///< the help column of "-h, --help"; empty leaves the row out
    std::string footer;   ///< lines after the options (the exit statuses)
    Operands operands = Operands::Words;
    /// "--name=value" as well as "--name value". Without it "--name=value"
    /// is one word that no row has.
    bool valueAfterEquals = true;
    /// Takes each operand, in order; may be empty when operands is None.
    std::function<Refusal(const std::string& word)> operand;
    /// Checks the line as a whole once every word is taken (not for --help).
    std::function<Refusal()> finish;
};

/// What ParseWords() made of a command line.
struct ParseOutcome {
    enum class Kind {
        Run,    ///< every word was taken: go on
        Help,   ///< -h or --help, met before anything was wrong
        Usage,  ///< something was wrong: `message` says what
    };
    Kind kind = Kind::Run;
    std::string message;
};

/// Walks `words` (without the program's name) through the table, stopping
/// at the first --help or the first thing wrong. An option that takes a
/// value takes the next word whatever it looks like.
ParseOutcome ParseWords(const CommandLine& line, const std::vector<std::string>& words);

/// The --help text: usage line, description, one row per option with the
/// help column lined up after the widest name, the help row, the footer.
std::string HelpText(const CommandLine& line);

/// ParseWords() on argv, then: prints the help on standard output (status
/// ExitOk) or "PROGRAM: MESSAGE (try --help)" on standard error (status
/// ExitUsage). Returns -1 when the tool should go on, else the status.
int ParseCommandLine(const CommandLine& line, int argc, char** argv);

}  // namespace ostrel::tools
