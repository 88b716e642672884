#pragma once

#include <string>

namespace ostrel::tools {

/// Standard output is a terminal, so a status line may be redrawn in place.
bool StdoutIsTerminal();
/// Columns of the terminal on standard output, however few; 80 when it does
/// not say.
int TerminalColumns();

/// One status line: on a terminal it is redrawn in place ("\r", then the
/// text, then erase to the end of the line; on a terminal that TERM calls
/// dumb, spaces over what is left of the last line instead of the escape
/// code) at most ten times a second; otherwise every shown line is a plain
/// line of its own, at most one a second. A forced line is shown at once
/// either way.
class StatusLine {
public:
    explicit StatusLine(bool terminal);
    /// Whether an unforced Show() now would draw: callers whose text costs
    /// something to gather ask first.
    bool Due() const;
    /// Shows `text` when it is due or `force` is set; an empty text (a
    /// terminal too narrow for any) shows nothing.
    void Show(const std::string& text, bool force = false);
    /// Ends the line in place (a newline on a terminal), once.
    void Finish();

private:
    bool terminal_;
    bool dumb_;
    bool open_ = false;
    std::size_t lastLength_ = 0;
    double lastShown_ = -1.0e9;
};

/// Seconds on a clock that never jumps.
double MonotonicSeconds();
/// Sleeps about `seconds`; a signal may end it early.
void SleepSeconds(double seconds);

}  // namespace ostrel::tools
