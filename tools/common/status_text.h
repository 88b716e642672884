#pragma once

#include <string>

#include "common/command_line.h"

namespace ostrel::tools {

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
