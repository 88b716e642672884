#include "common/keyboard.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace ostrel::tools {
namespace {

constexpr char Escape = '\033';

// For the suspend and continue handlers, which can reach nothing else.
termios suspendSaved{};
termios suspendRaw{};

extern "C" void OnSuspend(int) {
    const int saved = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &suspendSaved);
    // The stop itself is the default action; SIGTSTP is blocked while this
    // handler runs, so the raised one is taken as soon as it returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGTSTP, &fallback, nullptr);
    raise(SIGTSTP);
    errno = saved;
}

void CatchSuspend() {
    struct sigaction action {};
    action.sa_handler = OnSuspend;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
}

extern "C" void OnContinue(int) {
    const int saved = errno;
    // Back in the foreground: character mode again. Continued into the
    // background instead, the change would stop us with SIGTTOU.
    if (tcgetpgrp(STDIN_FILENO) == getpgrp()) tcsetattr(STDIN_FILENO, TCSANOW, &suspendRaw);
    CatchSuspend();
    errno = saved;
}

void CatchContinue(bool catchIt) {
    struct sigaction action {};
    action.sa_handler = catchIt ? OnContinue : SIG_DFL;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &action, nullptr);
}

void ReleaseSuspend() {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGTSTP, &fallback, nullptr);
    CatchContinue(false);
}

bool IsArrowFinal(char c) { return c == 'A' || c == 'B' || c == 'C' || c == 'D'; }

Key ArrowKey(char c) {
    switch (c) {
    case 'A': return Key::Forward;
    case 'B': return Key::Back;
    case 'C': return Key::Right;
    default: return Key::Left;
    }
}

}  // namespace

std::vector<Key> KeyDecoder::Decode(const std::string& bytes) {
    pending_ += bytes;
    std::vector<Key> keys;
    std::size_t i = 0;
    while (i < pending_.size()) {
        const char c = pending_[i];
        if (c != Escape) {
            switch (c) {
            case ' ':
            case 'p':
            case 'P': keys.push_back(Key::PauseResume); break;
            case 'q':
            case 'Q': keys.push_back(Key::Quit); break;
            case '+':
            case '=':
            case '*': keys.push_back(Key::GainUp); break;
            case '-':
            case '_':
            case '/': keys.push_back(Key::GainDown); break;
            default: break;
            }
            ++i;
            continue;
        }
        // ESC [ params final, or ESC O final.
        if (i + 1 >= pending_.size()) break;
        const char kind = pending_[i + 1];
        if (kind == 'O') {
            if (i + 2 >= pending_.size()) break;
            if (IsArrowFinal(pending_[i + 2])) keys.push_back(ArrowKey(pending_[i + 2]));
            i += 3;
            continue;
        }
        if (kind != '[') {
            // Alt and a key, or a lone ESC before another key: the key counts.
            ++i;
            continue;
        }
        std::size_t end = i + 2;
        while (end < pending_.size() &&
               ((pending_[end] >= '0' && pending_[end] <= '9') || pending_[end] == ';')) {
            ++end;
        }
        if (end >= pending_.size()) break;
        if (IsArrowFinal(pending_[end])) keys.push_back(ArrowKey(pending_[end]));
        i = end + 1;
    }
    pending_.erase(0, i);
    // A lone ESC that no sequence has followed for a whole call is the Esc
    // key itself, which does nothing here.
    if (pending_ == std::string(1, Escape)) {
        if (loneEscape_) pending_.clear();
        loneEscape_ = !loneEscape_;
    } else {
        loneEscape_ = false;
    }
    // A sequence that never ends is no key; do not let it grow.
    if (pending_.size() > 16) pending_.clear();
    return keys;
}

Keyboard::Keyboard() {
    if (isatty(STDIN_FILENO) != 1 || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    suspendSaved = saved_;
    suspendRaw = raw;
    // Armed before the change, so no moment has the terminal changed and
    // no way back.
    restore_ = LastResort::RestoreTerminal(STDIN_FILENO, saved_);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        restore_.Disarm();
        return;
    }
    CatchSuspend();
    CatchContinue(true);
    active_ = true;
}

Keyboard::~Keyboard() {
    if (!active_) return;
    ReleaseSuspend();
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    restore_.Disarm();
}

std::vector<Key> Keyboard::Pressed() {
    if (!active_) return {};
    std::string bytes;
    char buffer[64];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    return decoder_.Decode(bytes);
}

}  // namespace ostrel::tools
