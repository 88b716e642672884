/*
 * Keeps a list of registered options, each with a setter that converts text and writes through a
 * reference to the caller's variable, and drives both parsing and usage from that list.
 * Registration must come before Parse, and the referenced variables must still be alive when it
 * runs. Parse walks the words once from left to right, so values set before a bad word stay set,
 * and a repeated option leaves its last value.
 */
#include "support/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace ostrel::bench {

namespace {

// Whole words only: "5x" or " 5" is a mistake to report, not a 5.
std::optional<long> ParseWhole(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    char* end = nullptr;
    // strtol sets errno when the value overflows but does not clear it on success, so an old error
    // must be wiped first.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseNumber(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan" without an error, so the finite check is what turns them
    // away.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

Options::Options(std::string program) : program_(std::move(program)) {}

void Options::Whole(std::string name, std::string value, int& target, std::string help) {
    options_.push_back({std::move(name), std::move(value), std::move(help), "a whole number",
                        [&target](const std::string& text) {
                            const std::optional<long> parsed = ParseWhole(text);
                            // Where long has 64 bits, 3000000000 parses without error; this range
                            // check keeps the cast to int from changing it.
                            if (!parsed || *parsed < INT_MIN || *parsed > INT_MAX) return false;
                            target = static_cast<int>(*parsed);
                            return true;
                        }});
}

void Options::Number(std::string name, std::string value, double& target, std::string help) {
    options_.push_back({std::move(name), std::move(value), std::move(help), "a number",
                        [&target](const std::string& text) {
                            const std::optional<double> parsed = ParseNumber(text);
                            if (!parsed) return false;
                            target = *parsed;
                            return true;
                        }});
}

void Options::Text(std::string name, std::string value, std::string& target, std::string help) {
    options_.push_back({std::move(name), std::move(value), std::move(help), "some text",
                        [&target](const std::string& text) {
                            target = text;
                            return true;
                        }});
}

void Options::Flag(std::string name, bool& target, std::string help) {
    options_.push_back(
        {std::move(name), {}, std::move(help), "nothing", [&target](const std::string&) {
             target = true;
             return true;
         }});
}

// A second call replaces the first, since only one set of operand fields is kept.
void Options::Operands(std::string name, std::size_t most, std::vector<std::string>& target,
                       std::string help) {
    operandName_ = std::move(name);
    operandHelp_ = std::move(help);
    mostOperands_ = most;
    operands_ = &target;
}

// Returns the exit status so that Parse can report and leave in one statement.
std::optional<int> Options::Fail(const std::string& why) const {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), why.c_str());
    return 2;
}

std::optional<int> Options::Parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "-h" || word == "--help") {
            PrintUsage(stdout);
            return 0;
        }
        const auto option = std::find_if(options_.begin(), options_.end(),
                                         [&](const Option& o) { return o.name == word; });
        if (option != options_.end()) {
            // An empty value name marks a flag: its setter gets an empty string it ignores, and no
            // following word is consumed.
            if (option->value.empty()) {
                option->set({});
                continue;
            }
            if (i + 1 >= argc) return Fail(word + " needs a value (" + option->value + ")");
            // The next word is taken whatever it looks like, so "--repeat -5" hands -5 to the
            // setter and not to the unknown-option check below.
            const std::string value = argv[++i];
            if (!option->set(value)) {
                return Fail(word + " wants " + option->wants + ", not '" + value + "'");
            }
            continue;
        }
        if (!word.empty() && word[0] == '-') return Fail("unknown option '" + word + "'");
        if (operands_ == nullptr) return Fail("unexpected argument '" + word + "'");
        // Zero means no limit. The size also counts whatever the caller's vector held before
        // parsing.
        if (mostOperands_ != 0 && operands_->size() >= mostOperands_) {
            return Fail(mostOperands_ == 1 ? "one " + operandName_ + " at most"
                                           : "at most " + std::to_string(mostOperands_) + " " +
                                                 operandName_ + " arguments");
        }
        operands_->push_back(word);
    }
    return std::nullopt;
}

void Options::PrintUsage(std::FILE* out) const {
    std::string line = "usage: " + program_;
    std::vector<std::pair<std::string, std::string>> entries;
    for (const Option& option : options_) {
        const std::string shown = option.value.empty() ? option.name
                                                       : option.name + " " + option.value;
        line += " [" + shown + "]";
        entries.emplace_back(shown, option.help);
    }
    if (operands_ != nullptr) {
        // A limit of one shows the bare name; otherwise "..." follows it to show that it repeats.
        const std::string shown = operandName_ + (mostOperands_ == 1 ? "" : "...");
        line += " [" + shown + "]";
        entries.emplace_back(shown, operandHelp_);
    }
    std::fprintf(out, "%s\n", line.c_str());
    std::size_t width = 0;
    // The longest entry sets where the help starts: if that is "--repeat N", 10 characters,
    // shorter ones are padded to 10.
    for (const auto& entry : entries) width = std::max(width, entry.first.size());
    for (const auto& entry : entries) {
        if (entry.second.empty()) continue;
        std::fprintf(out, "  %-*s %s\n", static_cast<int>(width), entry.first.c_str(),
                     entry.second.c_str());
    }
}

}  // namespace ostrel::bench
