#pragma once

// Reads a tool's --help the way the man page and completion tests compare
// it: the option rows, the exit statuses, ostrel-play's effect parameters.

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tools/tool_process.h"

namespace ostrel::test {

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline std::string HelpOf(const std::string& tool) {
    ToolCommand command;
    command.args = {BuiltProgram("tools/" + tool), "--help"};
    return RunTool(command).out;
}

/// "--gain G", "-h, --help": the name and value of each option row.
inline std::vector<std::string> HelpOptionRows(const std::string& help) {
    std::vector<std::string> rows;
    for (const std::string& line : Lines(help)) {
        if (line.rfind("  -", 0) != 0) continue;
        // The help column starts after three spaces or more.
        rows.push_back(line.substr(2, line.find("   ", 2) - 2));
    }
    return rows;
}

/// Every option word of the rows: "--gain", "-h", "--help".
inline std::vector<std::string> HelpOptionWords(const std::string& help) {
    std::vector<std::string> words;
    for (std::string row : HelpOptionRows(help)) {
        if (row.rfind("-h, ", 0) == 0) {
            words.push_back("-h");
            row = row.substr(4);
        }
        words.push_back(row.substr(0, row.find(' ')));
    }
    std::sort(words.begin(), words.end());
    return words;
}

/// The statuses the "Exit status:" paragraph lists: "0", "1", ..., "128+N".
inline std::vector<std::string> HelpExitStatuses(const std::string& help) {
    const auto at = help.find("Exit status:");
    if (at == std::string::npos) return {};
    std::string paragraph = help.substr(at + 12);
    std::replace(paragraph.begin(), paragraph.end(), '\n', ' ');
    std::vector<std::string> statuses;
    const std::regex status(R"((?:^|, ) ?(\d+(?:\+N)?) )");
    for (auto match = std::sregex_iterator(paragraph.begin(), paragraph.end(), status);
         match != std::sregex_iterator(); ++match) {
        statuses.push_back((*match)[1]);
    }
    return statuses;
}

/// ostrel-play's effect parameters (or, with "Filter gains", its filter
/// gains): for each kind, its items as the help writes them
/// ("decay 0.1..20 s [1.49]").
inline std::map<std::string, std::vector<std::string>> HelpEffectParameters(
    const std::string& help, const std::string& heading = "Effect parameters") {
    std::map<std::string, std::vector<std::string>> kinds;
    std::string kind;
    std::string items;
    const auto flush = [&] {
        if (kind.empty()) return;
        std::vector<std::string>& list = kinds[kind];
        for (std::string::size_type at = 0; at < items.size();) {
            const auto comma = items.find(", ", at);
            list.push_back(items.substr(at, comma == std::string::npos ? std::string::npos
                                                                       : comma - at));
            at = comma == std::string::npos ? items.size() : comma + 2;
        }
        kind.clear();
        items.clear();
    };
    bool inBlock = false;
    for (const std::string& line : Lines(help)) {
        if (line.rfind(heading, 0) == 0) {
            inBlock = true;
            continue;
        }
        if (!inBlock) continue;
        static const std::regex kindLine(R"(^  ([a-z]+): (.*)$)");
        std::smatch match;
        if (std::regex_match(line, match, kindLine)) {
            flush();
            kind = match[1];
            items = match[2];
        } else if (line.rfind("    ", 0) == 0 && !kind.empty()) {
            items += " " + line.substr(4);
        } else if (line.rfind("  ", 0) != 0) {
            flush();
            if (!kinds.empty()) break;
        }
    }
    flush();
    return kinds;
}

}  // namespace ostrel::test
