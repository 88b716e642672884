#include "common/interrupts.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/exit_status.h"
#include "common/wave_file.h"

namespace ostrel::tools {
namespace {

enum class Action : int { None, FinishWave, Remove, RestoreTerminal };

// A cleanup's whole state lives here, written before the slot is armed, so
// the handler reads nothing that may be freed or half-written under it.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> armed{false};
    Action action = Action::None;
    char file[PATH_MAX] = {};
    char target[PATH_MAX] = {};
    char folder[PATH_MAX] = {};
    int fd = -1;
    termios settings{};
};

constexpr int SlotCount = 8;
Slot slots[SlotCount];
// The order slots were armed in, so the newest cleanup runs first: the
// terminal is given back before files are finished, say, whatever the slots.
std::atomic<unsigned> armedSerial{0};
unsigned slotSerial[SlotCount];

std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

char programName[64] = "";
char message[160] = "interrupted again: stopping at once\n";
std::size_t messageLength = std::strlen(message);
bool stdoutIsTerminal = false;
// Standard error as it was at the start: while the device opens, fd 2 may
// be pointed at /dev/null (QuietStderr), which is just when a tool hangs.
int messageFd = STDERR_FILENO;

void Say(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void RunSlot(Slot& slot) {
    switch (slot.action) {
    case Action::FinishWave:
        if (FinishWaveFile(slot.file) > 0) {
            rename(slot.file, slot.target);
        } else {
            unlink(slot.file);
        }
        rmdir(slot.folder);
        break;
    case Action::Remove:
        if (slot.file[0] != '\0') unlink(slot.file);
        if (slot.folder[0] != '\0') rmdir(slot.folder);
        break;
    case Action::RestoreTerminal: tcsetattr(slot.fd, TCSANOW, &slot.settings); break;
    case Action::None: break;
    }
}

void RunLastResorts() {
    bool ran[SlotCount] = {};
    for (;;) {
        int newest = -1;
        for (int i = 0; i < SlotCount; ++i) {
            if (ran[i] || !slots[i].armed.load(std::memory_order_acquire)) continue;
            if (newest < 0 || slotSerial[i] > slotSerial[newest]) newest = i;
        }
        if (newest < 0) return;
        ran[newest] = true;
        RunSlot(slots[newest]);
    }
}

extern "C" void OnInterrupt(int signal) {
    int none = 0;
    if (firstSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed)) return;
    const int saved = errno;
    RunLastResorts();
    // The status line may have been left half drawn.
    if (stdoutIsTerminal) Say(STDOUT_FILENO, "\n", 1);
    Say(messageFd, message, messageLength);
    errno = saved;
    _exit(128 + signal);
}

bool CopyPath(char (&to)[PATH_MAX], const std::string& from) {
    if (from.size() >= PATH_MAX) return false;
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

int TakeSlot() {
    for (int i = 0; i < SlotCount; ++i) {
        bool free = false;
        if (slots[i].taken.compare_exchange_strong(free, true)) return i;
    }
    return -1;
}

void Arm(int slot) {
    slotSerial[slot] = armedSerial.fetch_add(1) + 1;
    slots[slot].armed.store(true, std::memory_order_release);
}

}  // namespace

void CatchInterrupts(const std::string& program) {
    std::snprintf(programName, sizeof programName, "%s", program.c_str());
    std::snprintf(message, sizeof message, "%s: interrupted again: stopping at once\n",
                  program.c_str());
    messageLength = std::strlen(message);
    stdoutIsTerminal = isatty(STDOUT_FILENO) == 1;
    if (const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3); saved >= 0) messageFd = saved;

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a pending sleep or poll returns at once, so the main
    // loop notices the flag without waiting out its tick.
    action.sa_flags = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

bool Interrupted() { return firstSignal.load(std::memory_order_relaxed) != 0; }

int InterruptedStatus() {
    const int signal = firstSignal.load(std::memory_order_relaxed);
    return signal == 0 ? ExitInterrupted : 128 + signal;
}

void EndNow(int status, const char* text) {
    RunLastResorts();
    if (stdoutIsTerminal) Say(STDOUT_FILENO, "\n", 1);
    Say(messageFd, programName, std::strlen(programName));
    Say(messageFd, ": ", 2);
    Say(messageFd, text, std::strlen(text));
    Say(messageFd, "\n", 1);
    _exit(status);
}

void Notice(const char* text) {
    std::fflush(stdout);
    Say(messageFd, programName, std::strlen(programName));
    Say(messageFd, ": ", 2);
    Say(messageFd, text, std::strlen(text));
    Say(messageFd, "\n", 1);
}

LastResort& LastResort::operator=(LastResort&& other) noexcept {
    if (this != &other) {
        Disarm();
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

LastResort LastResort::FinishWave(const std::string& temporary, const std::string& target,
                                  const std::string& folder) {
    const int slot = TakeSlot();
    if (slot < 0) return LastResort();
    Slot& s = slots[slot];
    s.action = Action::FinishWave;
    if (!CopyPath(s.file, temporary) || !CopyPath(s.target, target) ||
        !CopyPath(s.folder, folder)) {
        s.taken.store(false);
        return LastResort();
    }
    Arm(slot);
    return LastResort(slot);
}

LastResort LastResort::Remove(const std::string& file, const std::string& folder) {
    const int slot = TakeSlot();
    if (slot < 0) return LastResort();
    Slot& s = slots[slot];
    s.action = Action::Remove;
    if (!CopyPath(s.file, file) || !CopyPath(s.folder, folder)) {
        s.taken.store(false);
        return LastResort();
    }
    Arm(slot);
    return LastResort(slot);
}

LastResort LastResort::RestoreTerminal(int fd, const termios& settings) {
    const int slot = TakeSlot();
    if (slot < 0) return LastResort();
    Slot& s = slots[slot];
    s.action = Action::RestoreTerminal;
    s.fd = fd;
    s.settings = settings;
    Arm(slot);
    return LastResort(slot);
}

void LastResort::Disarm() {
    if (slot_ < 0) return;
    // Disarmed, the slot may be reused only once no handler can be reading
    // it; a handler runs its cleanups and ends the process, so a slot once
    // armed is never handed out again.
    slots[slot_].armed.store(false, std::memory_order_release);
    slot_ = -1;
}

}  // namespace ostrel::tools
