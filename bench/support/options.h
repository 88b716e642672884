#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::bench {

// The command line of a benchmark. Each option writes straight into the
// caller's variable, which holds the default until then; the usage is made
// from the same list, so the two cannot drift apart.
//
//   Options options("ostrel-bench-latency");
//   options.Whole("--repeat", "R", repeat, "repetitions (default 200)");
//   if (const auto exit = options.Parse(argc, argv)) return *exit;
class Options {
public:
    explicit Options(std::string program);

    // An option followed by its value: a whole number, a finite number or
    // any text. `value` names it in the usage ("--repeat N").
    void Whole(std::string name, std::string value, int& target, std::string help);
    void Number(std::string name, std::string value, double& target, std::string help);
    void Text(std::string name, std::string value, std::string& target, std::string help);
    // An option on its own, which sets `target`.
    void Flag(std::string name, bool& target, std::string help);
    // The words that are not options (file names), at most `most` of them;
    // 0 takes any number. Without this call the program takes none.
    void Operands(std::string name, std::size_t most, std::vector<std::string>& target,
                  std::string help);

    // Nothing when the program should go on; otherwise the status to exit
    // with: 0 once the usage is printed for -h or --help, 2 once one line on
    // standard error has said what was wrong.
    std::optional<int> Parse(int argc, char** argv);

    void PrintUsage(std::FILE* out) const;

private:
    struct Option {
        std::string name;
        std::string value;  // empty for a flag
        std::string help;
        const char* wants;  // what the value must be, for the error
        std::function<bool(const std::string&)> set;
    };

    std::optional<int> Fail(const std::string& why) const;

    std::string program_;
    std::vector<Option> options_;
    std::string operandName_;
    std::string operandHelp_;
    std::size_t mostOperands_ = 0;
    std::vector<std::string>* operands_ = nullptr;
};

}  // namespace ostrel::bench
