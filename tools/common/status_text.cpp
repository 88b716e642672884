/*
 * Turns playback figures and word lists into text for a terminal, without printing or keeping
 * state. PlayStatusText builds candidate lines with the small formatting helpers, from the richest
 * to the barest, and returns the first one that fits, so the order in which they are pushed is the
 * order of preference. Widths are compared with string sizes, so they count bytes.
 */
#include "common/status_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace ostrel::tools {
namespace {

constexpr int MinBar = 10;
constexpr int MaxBar = 40;

// Adding 0.0 turns -0.0 into 0.0, which prints without a minus.
double Shown(float value, double scale) {
    // Rounding comes before printing because printf would keep the sign of a tiny negative: -0.04
    // at scale 10 becomes -0.4, rounds to -0.0 and ends as 0.0, shown as "+0.0".
    return std::round(static_cast<double>(value) * scale) / scale + 0.0;
}

std::string Position(const PlayStatus& status, bool compact) {
    if (!status.placed) return compact ? "unplaced" : "not placed";
    char text[96];
    if (compact) {
        std::snprintf(text, sizeof text, "(%+.0f,%+.0f,%+.0f)", Shown(status.at.x, 1.0),
                      Shown(status.at.y, 1.0), Shown(status.at.z, 1.0));
    } else {
        std::snprintf(text, sizeof text, "pos (%+.1f, %+.1f, %+.1f)", Shown(status.at.x, 10.0),
                      Shown(status.at.y, 10.0), Shown(status.at.z, 10.0));
    }
    return text;
}

std::string Gain(float gain, bool compact) {
    char text[32];
    // The compact form keeps two significant digits and drops trailing zeros: 0.333 gives "g0.33"
    // and 1 gives "g1", against "gain 0.33" and "gain 1.00".
    std::snprintf(text, sizeof text, compact ? "g%.2g" : "gain %.2f", static_cast<double>(gain));
    return text;
}

std::string Bar(double fraction, int width) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int done = static_cast<int>(fraction * width);
    std::string bar = "[";
    // At width 10 a fraction of 0.35 gives done = 3: three "=", the ">" and six spaces.
    for (int i = 0; i < width; ++i) bar += i < done ? '=' : (i == done ? '>' : ' ');
    if (done >= width) bar.back() = '=';
    return bar + "]";
}

int Length(const std::string& text) { return static_cast<int>(text.size()); }

}  // namespace

std::string Joined(const std::vector<std::string>& items, const char* last) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // With `last` set to " or ", the items a, b, c become "a, b or c"; a single item gets no
        // separator.
        if (i > 0) text += i + 1 == items.size() ? last : ", ";
        text += items[i];
    }
    return text;
}

std::string Wrapped(const std::string& head, const std::vector<std::string>& words,
                    const std::string& indent, std::size_t width) {
    std::string text;
    std::string line = head;
    for (const std::string& word : words) {
        // A word longer than `width` is not split: after the break it goes on the new line without
        // a second check. An empty `line` skips the test, so an empty indent yields no blank line.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            text += line + "\n";
            line = indent;
        }
        if (!line.empty()) line += " ";
        line += word;
    }
    return text + line;
}

std::string FormatTime(double seconds) {
    // The negated comparison also turns NaN into 0, which `seconds < 0.0` would let through.
    if (!(seconds >= 0.0)) seconds = 0.0;
    // Rounding once to whole tenths lets the carry reach the minutes: 59.96 gives 600 tenths and
    // "1:00.0", not "0:60.0".
    const long tenths = std::lround(seconds * 10.0);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, (tenths / 10) % 60,
                  tenths % 10);
    return text;
}

std::string PlayStatusText(const PlayStatus& status, int width) {
    width = std::max(width, 1);
    const std::string duration = status.duration > 0.0 ? FormatTime(status.duration)
                                                       : std::string("?:??.?");
    const std::string wide = FormatTime(status.elapsed) + " / " + duration;
    const std::string narrow = FormatTime(status.elapsed) + "/" + duration;
    const bool paused = status.state == "paused";

    std::vector<std::string> forms;
    if (!status.note.empty()) {
        forms = {wide + "  " + status.note, narrow + " " + status.note};
    } else {
        const std::string hrtf = status.hrtf.empty() ? std::string() : "hrtf " + status.hrtf;
        const std::string tail = "  " + status.state + "  " + Gain(status.gain, false) + "  " +
                                 Position(status, false) + (hrtf.empty() ? "" : "  " + hrtf);
        // The bar takes the room that is left, within its limits.
        const int room = width - Length(wide) - Length(tail) - 2 - 2;
        // Of the two 2s subtracted, one is the spaces before the bar and one its brackets: width
        // 80, times of 15 and a tail of 40 leave 21.
        if (room >= MinBar) {
            const double fraction = status.duration > 0.0 ? status.elapsed / status.duration : 0.0;
            forms.push_back(wide + "  " + Bar(fraction, std::min(room, MaxBar)) + tail);
        }
        forms.push_back(wide + tail);
        forms.push_back(narrow + " " + status.state + " " + Gain(status.gain, false) + " " +
                        Position(status, true) + (hrtf.empty() ? "" : " " + hrtf));
        forms.push_back(narrow + " " + status.state + " " + Gain(status.gain, false) + " " +
                        Position(status, true));
        forms.push_back(narrow + " " + status.state + " " + Gain(status.gain, true) + " " +
                        Position(status, true));
        // The state word goes here, but a pause still shows, as "||".
        forms.push_back(narrow + (paused ? " || " : " ") + Gain(status.gain, true) + " " +
                        Position(status, true));
    }
    // On a terminal narrower than all of that, the time alone, then nothing:
    // a line cut in the middle of a word says less than none.
    forms.push_back(narrow);
    forms.push_back(FormatTime(status.elapsed));
    for (const std::string& form : forms) {
        if (Length(form) <= width) return form;
    }
    // StatusLine::Show draws nothing for an empty text.
    return {};
}

}  // namespace ostrel::tools
