// ostrel-record: records the default capture device into NAME.wav for a
// given time, or until Enter or Ctrl-C, with a level meter.

#include <ostrel/ostrel.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/exit_status.h"
#include "common/interrupts.h"
#include "common/openal_state.h"
#include "common/option_table.h"
#include "common/pending_output.h"
#include "common/quiet_stderr.h"
#include "common/start_up.h"
#include "common/status_text.h"
#include "common/terminal.h"

namespace {

using namespace ostrel::tools;

constexpr const char* Program = "ostrel-record";
// What the library writes: a 46-byte header, then 16-bit mono at 22050 Hz,
// moved in blocks of a tenth of a second.
constexpr long HeaderBytes = 46;
constexpr int CaptureRate = 22050;
constexpr long BytesPerFrame = 2;
constexpr double BytesPerSecond = static_cast<double>(CaptureRate * BytesPerFrame);
constexpr long BlockBytes = CaptureRate / 10 * BytesPerFrame;
constexpr long MeterBytes = BlockBytes;  // the last tenth of a second
// The 32-bit size fields of WAVE end a recording short of 4 GiB.
constexpr std::uint64_t LargestWave = 0xFFFFFFFFull - HeaderBytes;
constexpr std::size_t MaxBaseName = 251;
constexpr int CaptureBufferFrames = 4410;
// A sound server on a loaded machine can deliver nothing for a second or
// more and then catch up: after this long without a new block the status
// line says the tool is waiting, and only after the longer span is the
// capture device taken to have stopped for good.
constexpr double WaitingSeconds = 1.0;
constexpr double GiveUpSeconds = 10.0;
// A file that stopped growing because it cannot grow (a full disk, a size
// limit) is cut short as soon as that shows.
constexpr double WriteFailureSeconds = 2.0;
constexpr double TickSeconds = 0.02;

long FileSize(FILE* file) {
    if (file == nullptr || std::fseek(file, 0, SEEK_END) != 0) return -1;
    return std::ftell(file);
}

// The peak of the last tenth of a second the library has written, in dBFS.
// The recorder has no level query, but its file grows as it records.
double RecentPeakDb(FILE* file, long size) {
    const long data = size - HeaderBytes;
    if (data < 2) return -120.0;
    long bytes = std::min(data, MeterBytes);
    bytes -= bytes % 2;
    const long from = HeaderBytes + ((data - bytes) / 2) * 2;
    std::vector<unsigned char> block(static_cast<std::size_t>(bytes));
    if (std::fseek(file, from, SEEK_SET) != 0) return -120.0;
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    int peak = 0;
    for (std::size_t i = 0; i + 1 < got; i += 2) {
        const auto sample = static_cast<std::int16_t>(block[i] | (block[i + 1] << 8));
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak == 0 ? -120.0 : 20.0 * std::log10(peak / 32768.0);
}

std::string Meter(double db, int width) {
    // -60 dB to 0 dB across the meter.
    const double fraction = std::clamp((db + 60.0) / 60.0, 0.0, 1.0);
    const int lit = static_cast<int>(std::lround(fraction * width));
    std::string bar = "[";
    for (int i = 0; i < width; ++i) bar += i < lit ? '#' : '.';
    bar += ']';
    char level[16];
    if (db <= -119.0) {
        std::snprintf(level, sizeof level, "  -inf dB");
    } else {
        std::snprintf(level, sizeof level, " %5.1f dB", db);
    }
    return bar + level;
}

// The meter line, narrowed to the terminal: the meter shrinks first. While
// no sound arrives the meter gives way to a word on why the count stands.
std::string MeterLine(double recorded, const std::optional<double>& seconds, double db,
                      bool waiting, int width) {
    std::string text = "REC " + FormatTime(recorded);
    if (seconds) text += " / " + FormatTime(*seconds);
    if (waiting) text += "  waiting for the capture device...";
    const int room = width - static_cast<int>(text.size()) - 2 - 2 - 9;
    if (!waiting && room >= 5) return text + "  " + Meter(db, std::min(room, 30));
    // Narrower, the words go before the times, and below the time recorded
    // nothing is shown: a line cut anywhere would wrap or say nothing.
    for (std::string form : {text, "REC " + FormatTime(recorded), FormatTime(recorded)}) {
        if (static_cast<int>(form.size()) <= width) return form;
    }
    return {};
}

// Enter on standard input ends the recording; a closed input is ignored, so
// that `ostrel-record take 5 </dev/null` still records five seconds.
class EnterKey {
public:
    bool Pressed() {
        if (closed_) return false;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) <= 0) return false;
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            closed_ = got == 0 || errno != EINTR;
            return false;
        }
        return std::memchr(buffer, '\n', static_cast<std::size_t>(got)) != nullptr;
    }

private:
    bool closed_ = false;
};

struct Options {
    std::vector<std::string> operands;  // NAME [SECONDS], as the command line gave them
    std::string baseName;
    std::optional<double> seconds;
};

CommandLine RecordCommandLine(Options& options) {
    CommandLine line;
    line.program = Program;
    line.synopsis = "[options] NAME [SECONDS]";
    line.description =
        "Records the default capture device into NAME.wav (16-bit mono, 22050 Hz)\n"
        "until it holds SECONDS of sound (counted in samples, however late they\n"
        "arrive), or until Enter or Ctrl-C. NAME.wav is replaced only once the\n"
        "recording is complete; a recording cut short keeps every sample captured.\n";
    line.helpRow = "show this help";
    line.footer =
        "Exit status: 0 recorded, 1 nothing could be recorded (no capture device or\n"
        "no sound from it; no file is left then) or the recording was cut short (the\n"
        "file holds what was captured), 2 bad\n"
        "command line, 3 OpenAL could not be opened, 128+N ended by signal N (130 for\n"
        "Ctrl-C; the file is finished all the same).\n";
    // No option takes a value, so "--help=x" stays one unknown word.
    line.valueAfterEquals = false;
    line.operands = Operands::WordsAndNumbers;
    line.operand = [&](const std::string& word) -> Refusal {
        options.operands.push_back(word);
        return {};
    };
    line.finish = [&]() -> Refusal {
        const std::vector<std::string>& words = options.operands;
        if (words.empty()) return std::string("no file name given");
        if (words.size() > 2) return std::string("too many arguments");
        options.baseName = words[0];
        // The library appends ".wav"; take "take.wav" to mean take.wav, not take.wav.wav.
        const std::string suffix = ".wav";
        if (options.baseName.size() > suffix.size() && LowerExtension(options.baseName) == "wav") {
            options.baseName.resize(options.baseName.size() - suffix.size());
        }
        if (options.baseName.empty() || options.baseName.back() == '/')
            return std::string("no file name given");
        if (options.baseName.size() > MaxBaseName) {
            return "the file name is too long (at most " + std::to_string(MaxBaseName) +
                   " characters before .wav)";
        }
        if (words.size() == 2) {
            const auto seconds = ParseFloat(words[1]);
            if (!seconds || *seconds <= 0.0f)
                return "SECONDS must be a number above 0, not '" + words[1] + "'";
            options.seconds = *seconds;
        }
        return {};
    };
    return line;
}

void Say(const std::string& message) { std::fprintf(stderr, "%s: %s\n", Program, message.c_str()); }

// Why a recording's file stopped growing: the recorder ends its writing at
// the first write that fails, and only the file shows it.
std::string WhyItStopped(const std::string& folder, long size) {
    const auto bytes = static_cast<std::uint64_t>(size);
    if (std::string why = WhyWritingStopped(folder, bytes, BlockBytes); !why.empty()) return why;
    if (bytes + BlockBytes > LargestWave) return "a WAVE file can hold no more";
    return "the capture device stopped delivering sound";
}

// The end of a recording whose file stopped growing: kept as it is, with a
// line on why.
int KeepCutShort(PendingOutput& output, long size, FILE* watch) {
    if (watch != nullptr) std::fclose(watch);
    const std::string why = WhyItStopped(output.Folder(), size);
    std::string error;
    if (!output.Commit(error)) {
        Say(error);
        return ExitFailed;
    }
    const std::string length = FormatTime(static_cast<double>(size - HeaderBytes) / BytesPerSecond);
    std::printf("Wrote %s: %s of sound\n", output.Target().c_str(), length.c_str());
    std::fflush(stdout);
    Say(output.Target() + ": the recording stopped after " + length + ": " + why +
        " (the file holds what was captured)");
    return ExitFailed;
}

// The bytes of sound a timed take holds: whole frames, as near the time
// asked for as a frame allows.
long TakeBytes(double seconds) { return BytesPerFrame * std::lround(seconds * CaptureRate); }

int Record(const Options& options, ostrel::AudioDevice& device, PendingOutput& output) {
    ostrel::Recorder* recorder = nullptr;
    {
        // Opening the capture device is as noisy as opening the output.
        const QuietStderr quiet;
        recorder = device.CreateRecorder(output.Folder() + "/recording");
    }
    if (recorder == nullptr) {
        Say("out of memory");
        return ExitFailed;
    }
    recorder->StartRecording();
    FILE* watch = std::fopen(output.Path().c_str(), "rb");
    StatusLine status(StdoutIsTerminal());
    if (!options.seconds) {
        std::printf("Recording into %s; press Enter or Ctrl-C to stop.\n", output.Target().c_str());
        std::fflush(stdout);
    }
    // A timed take ends when the file holds its length, not when the clock
    // says so: a sound server that stalls for a while delivers late, and
    // every sample it delivers counts.
    const long wanted = options.seconds ? TakeBytes(*options.seconds) : -1;
    EnterKey enter;
    double lastGrowth = MonotonicSeconds();
    long lastSize = 0;
    bool interrupted = false;
    bool noData = false;
    bool stalled = false;
    bool waiting = false;
    for (;;) {
        const double now = MonotonicSeconds();
        if (Interrupted()) {
            interrupted = true;
            break;
        }
        const long size = FileSize(watch);
        const long data = std::max(size - HeaderBytes, 0L);
        if (size > lastSize) {
            lastSize = size;
            lastGrowth = now;
        }
        if (wanted >= 0 && data >= wanted) break;
        if (enter.Pressed()) break;
        const double quiet = now - lastGrowth;
        if (quiet >= GiveUpSeconds ||
            (quiet >= WriteFailureSeconds &&
             !WhyWritingStopped(output.Folder(), static_cast<std::uint64_t>(std::max(size, 0L)),
                                BlockBytes)
                  .empty())) {
            (data == 0 ? noData : stalled) = true;
            break;
        }
        const bool wasWaiting = waiting;
        waiting = quiet >= WaitingSeconds;
        if (status.Due() || waiting != wasWaiting) {
            const int width = StdoutIsTerminal() ? TerminalColumns() - 1 : 79;
            const double recorded = static_cast<double>(data) / BytesPerSecond;
            // The line on waiting shows as it begins, also when piped.
            status.Show(MeterLine(recorded, options.seconds, RecentPeakDb(watch, size), waiting,
                                  width),
                        waiting && !wasWaiting);
        }
        SleepSeconds(TickSeconds);
    }
    status.Finish();
    if (stalled) {
        // A capture device that went away can leave OpenAL unable to stop
        // it (OpenAL Soft's PulseAudio backend waits on the dead server for
        // ever), so the file is put in place as it stands before anything
        // asks OpenAL to stop: renamed, it is the same open file, which the
        // library finishes again when the device terminates.
        return KeepCutShort(output, FileSize(watch), watch);
    }
    recorder->StopRecording();
    long size = FileSize(watch);
    if (watch != nullptr) std::fclose(watch);
    // Stopping drains what the capture device still held, which runs past a
    // timed take's length by up to its buffer: cut to the length asked for.
    if (wanted >= 0 && size > HeaderBytes + wanted && !interrupted &&
        truncate(output.Path().c_str(), HeaderBytes + wanted) == 0) {
        size = HeaderBytes + wanted;
    }
    const long data = size > HeaderBytes ? size - HeaderBytes : 0;
    if (noData) {
        Say(output.Target() +
            ": no sound arrived from the capture device (is there a microphone or a sound server?)");
        output.Discard();
        return ExitFailed;
    }
    if (data == 0) {
        Say(output.Target() + ": stopped before any sound arrived; no file was written");
        output.Discard();
        return interrupted ? InterruptedStatus() : ExitFailed;
    }
    std::string error;
    if (!output.Commit(error)) {
        Say(error);
        return ExitFailed;
    }
    std::printf("Wrote %s: %s of sound\n", output.Target().c_str(),
                FormatTime(static_cast<double>(data) / BytesPerSecond).c_str());
    return interrupted ? InterruptedStatus() : ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    CatchInterrupts(Program);
    Options options;
    if (const int status = ParseCommandLine(RecordCommandLine(options), argc, argv); status >= 0)
        return status;
    // The recorder cannot say that it failed to create its file, and a file
    // it makes in place would replace NAME.wav before anything is recorded:
    // it records into a private folder beside NAME.wav instead, made here,
    // with the system's reason when that fails.
    PendingOutput output;
    std::string error;
    if (!output.Prepare(options.baseName + ".wav", "recording.wav", error)) {
        Say(error);
        return ExitFailed;
    }
    // Without a capture device there is nothing to record, whatever the
    // output does: asked first, so that a machine with no sound at all is
    // told what a recorder lacks.
    SilenceOpenAlLog();
    bool capture = false;
    {
        const SlowOpenNotice notice;
        const QuietStderr quiet;
        capture = CaptureDeviceOpens(CaptureRate, CaptureBufferFrames);
    }
    if (!capture) {
        Say("no capture device (microphone) found");
        return ExitFailed;
    }
    DeviceStartUp startUp;
    startUp.noDevice = SayNoDevice(Program, "OpenAL could not be opened");
    return RunOnAudioDevice(startUp, [&](ostrel::AudioDevice& device) {
        output.KeepOnSecondInterrupt();
        return Record(options, device, output);
    });
}
