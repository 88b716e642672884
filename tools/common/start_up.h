#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ostrel {
class AudioDevice;
}

namespace ostrel::tools {

/// How a tool opens the audio device. A tool that stops on Ctrl-C calls
/// CatchInterrupts() (interrupts.h) first, before it makes any file.
struct DeviceStartUp {
    /// Standard error on /dev/null while InitAudioDevice() runs, and OpenAL
    /// Soft's log off, unless the user asked for that log (ALSOFT_LOGLEVEL or
    /// ALSOFT_LOGFILE). A failed open of the default device makes ALSA and
    /// OpenAL Soft print screens of diagnostics; the tools say in one line
    /// what happened instead.
    bool quiet = true;
    /// With `quiet` and no log asked for: OpenAL Soft's log at its trace
    /// level goes into this file instead of nowhere (for what OpenAL tells
    /// only there, such as the backend it chose).
    std::string openAlLogFile;
    /// Runs when no device opened, after the library has shut down again:
    /// says why and gives the exit status.
    std::function<int()> noDevice;
    /// How long terminating the device may take once the work is done
    /// (its files complete): a device whose sound server has gone can keep
    /// OpenAL from ever letting go of it. Past that the tool ends at once
    /// with work's status (see EndNow()).
    double terminateSeconds = 5.0;
};

/// Turns OpenAL Soft's log off unless the user asked for it (see
/// DeviceStartUp::quiet). OpenAL Soft reads the setting at its first call, so
/// a tool that asks OpenAL anything before RunOnAudioDevice() calls this
/// first.
void SilenceOpenAlLog();

/// Says "waiting for the sound server..." (see Notice()) when it lives
/// longer than `seconds`: wraps a call that opens a device, which a sound
/// server that does not answer can hold for a minute or for ever.
class SlowOpenNotice {
public:
    explicit SlowOpenNotice(double seconds = 2.0);
    ~SlowOpenNotice();
    SlowOpenNotice(const SlowOpenNotice&) = delete;
    SlowOpenNotice& operator=(const SlowOpenNotice&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// The tools' one start-up: opens the device as `startUp` says, runs `work`
/// on it and terminates the device (which ends every playback and finishes
/// every file) before returning work's exit status; noDevice's status when
/// no device opened. `program` names the tool in messages.
int RunOnAudioDevice(const DeviceStartUp& startUp,
                     const std::function<int(ostrel::AudioDevice&)>& work);

/// A noDevice that prints "PROGRAM: MESSAGE" on standard error and gives
/// ExitNoDevice.
std::function<int()> SayNoDevice(std::string program, std::string message);

}  // namespace ostrel::tools
