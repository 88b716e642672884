#pragma once

#include <termios.h>

#include <string>
#include <vector>

#include "common/interrupts.h"

namespace ostrel::tools {

/// What a key press asks the player for.
enum class Key {
    PauseResume,  ///< space, p
    Quit,         ///< q
    GainUp,       ///< + (or = and *, on the same keys of most layouts)
    GainDown,     ///< - (or _ and /)
    Left,         ///< arrow left
    Right,        ///< arrow right
    Forward,      ///< arrow up: away from the listener, along -z
    Back,         ///< arrow down
};

/// Turns the bytes a terminal sends into keys. Arrow keys arrive as escape
/// sequences (ESC [ A, ESC O A, ESC [ 1 ; 5 A with a modifier); a sequence
/// cut at the end of what has arrived is kept for the next bytes.
class KeyDecoder {
public:
    /// The keys in `bytes` and in what was kept from before.
    std::vector<Key> Decode(const std::string& bytes);

private:
    std::string pending_;
    bool loneEscape_ = false;
};

/// The keys of a player, from the terminal on standard input: in character
/// mode (no echo, no waiting for Enter; Ctrl-C still interrupts) while the
/// object lives, and only when standard input is a terminal this process
/// has in the foreground. The terminal is given back as it was on
/// destruction, on a second interrupt, and while the tool is suspended
/// (Ctrl-Z; `fg` puts it in character mode again).
class Keyboard {
public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    bool Active() const { return active_; }
    /// The keys pressed since the last call, without waiting.
    std::vector<Key> Pressed();

private:
    bool active_ = false;
    termios saved_{};
    KeyDecoder decoder_;
    LastResort restore_;
};

}  // namespace ostrel::tools
