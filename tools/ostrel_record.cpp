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
#include "common/option_table.h"
#include "common/start_up.h"
#include "common/terminal.h"

namespace {

using namespace ostrel::tools;

// What the library writes: a 46-byte header, then 16-bit mono at 22050 Hz.
constexpr long HeaderBytes = 46;
constexpr double BytesPerSecond = 22050.0 * 2.0;
constexpr long MeterBytes = 2205 * 2;  // the last tenth of a second
constexpr std::size_t MaxBaseName = 251;
// With no data after this long, the capture device is not delivering.
constexpr double NoDataSeconds = 2.0;
constexpr double TickSeconds = 0.05;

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
    line.program = "ostrel-record";
    line.synopsis = "[options] NAME [SECONDS]";
    line.description =
        "Records the default capture device into NAME.wav (16-bit mono, 22050 Hz)\n"
        "for SECONDS, or until Enter or Ctrl-C.\n";
    line.helpRow = "show this help";
    line.footer =
        "Exit status: 0 recorded, 1 nothing could be recorded, 2 bad command line,\n"
        "3 OpenAL could not be opened, 130 interrupted (the file is finished all the same).\n";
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
        if (options.baseName.empty() || options.baseName.back() == '/') return std::string("no file name given");
        if (options.baseName.size() > MaxBaseName) {
            return "the file name is too long (at most " + std::to_string(MaxBaseName) + " characters before .wav)";
        }
        if (words.size() == 2) {
            const auto seconds = ParseFloat(words[1]);
            if (!seconds || *seconds <= 0.0f) return "SECONDS must be a number above 0, not '" + words[1] + "'";
            options.seconds = *seconds;
        }
        return {};
    };
    return line;
}

int Record(const Options& options, ostrel::AudioDevice& device, const std::string& path) {
    ostrel::Recorder* recorder = device.CreateRecorder(options.baseName);
    if (recorder == nullptr) {
        std::fprintf(stderr, "ostrel-record: out of memory\n");
        return ExitFailed;
    }
    recorder->StartRecording();
    FILE* watch = std::fopen(path.c_str(), "rb");
    StatusLine status(StdoutIsTerminal());
    if (!options.seconds) {
        std::printf("Recording into %s; press Enter or Ctrl-C to stop.\n", path.c_str());
        std::fflush(stdout);
    }
    EnterKey enter;
    const double started = MonotonicSeconds();
    bool interrupted = false;
    bool noData = false;
    for (;;) {
        const double elapsed = MonotonicSeconds() - started;
        if (Interrupted()) {
            interrupted = true;
            break;
        }
        if (options.seconds && elapsed >= *options.seconds) break;
        if (enter.Pressed()) break;
        const long size = FileSize(watch);
        if (size <= HeaderBytes && elapsed >= NoDataSeconds) {
            noData = true;
            break;
        }
        if (status.Due()) {
            std::string text = "REC " + FormatTime(elapsed);
            if (options.seconds) text += " / " + FormatTime(*options.seconds);
            status.Show(text + "  " + Meter(RecentPeakDb(watch, size), 30));
        }
        SleepSeconds(TickSeconds);
    }
    status.Finish();
    recorder->StopRecording();
    const long size = FileSize(watch);
    if (watch != nullptr) std::fclose(watch);
    if (noData) {
        std::fprintf(stderr, "ostrel-record: %s: no sound arrived from the capture device (is there a microphone or a sound server?)\n",
                     path.c_str());
        return ExitFailed;
    }
    std::printf("Wrote %s: %s of sound\n", path.c_str(),
                FormatTime(size > HeaderBytes ? static_cast<double>(size - HeaderBytes) / BytesPerSecond : 0.0).c_str());
    return interrupted ? ExitInterrupted : ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = ParseCommandLine(RecordCommandLine(options), argc, argv); status >= 0) return status;
    const std::string path = options.baseName + ".wav";
    // The recorder cannot tell us that it failed to create its file, so find
    // out first, with the system's reason.
    if (FILE* probe = std::fopen(path.c_str(), "ab")) {
        std::fclose(probe);
    } else {
        std::fprintf(stderr, "ostrel-record: %s: %s\n", path.c_str(), std::strerror(errno));
        return ExitFailed;
    }

    DeviceStartUp startUp;
    startUp.noDevice = SayNoDevice("ostrel-record", "OpenAL could not be opened");
    return RunOnAudioDevice(startUp, [&](ostrel::AudioDevice& device) { return Record(options, device, path); });
}
