#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/command_line.h"

namespace ostrel::tools {

/// The items joined with ", ", and `last` before the last one.
std::string Joined(const std::vector<std::string>& items, const char* last = ", ");

/// `head` and the words after it, one space before each word but where it
/// begins an empty line, broken before a word that would take a line that
/// holds anything past `width` characters; each further line begins with
/// `indent`. Every line but the last ends with "\n".
std::string Wrapped(const std::string& head, const std::vector<std::string>& words,
                    const std::string& indent, std::size_t width);

/// "m:ss.s".
std::string FormatTime(double seconds);

/// What ostrel-play's status line shows.
struct PlayStatus {
    double elapsed = 0.0;
    double duration = 0.0;  ///< 0 or less: not known
    std::string state;      ///< "once", "loop 2", "paused"
    float gain = 1.0f;
    bool placed = true;  ///< false for a sound OpenAL does not position
    Vector3 at;
    std::string hrtf;  ///< "on" or "off" when HRTF was asked about; empty otherwise
    std::string note;  ///< a passing remark that replaces the gauges while it lasts
};

/// The status line in at most `width` characters: as much of it as fits,
/// dropping the progress bar first, then spacing and words, then all but the
/// times; empty when not even the time played fits.
std::string PlayStatusText(const PlayStatus& status, int width);

}  // namespace ostrel::tools
