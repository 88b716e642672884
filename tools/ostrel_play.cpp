// ostrel-play: plays one sound file through the library's public interface,
// with the 3D, effect and filter controls a host has, and shows its progress.

#include <ostrel/ostrel.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "common/command_line.h"
#include "common/exit_status.h"
#include "common/option_table.h"
#include "common/render_config.h"
#include "common/start_up.h"
#include "common/terminal.h"

namespace {

using namespace ostrel::tools;

constexpr double TickSeconds = 0.02;
constexpr double OrbitLapSeconds = 4.0;
constexpr double Pi = 3.14159265358979323846;

// The --effect names, in the order the help lists them.
struct EffectChoice {
    const char* name;
    ostrel::EffectIndex index;
    double ringSeconds;  // how long the effect sounds on after the source ends
};
constexpr EffectChoice Effects[] = {
    {"reverb", ostrel::EffectReverb, 2.0},     {"eaxreverb", ostrel::EffectEaxReverb, 2.0},
    {"chorus", ostrel::EffectChorus, 0.1},     {"echo", ostrel::EffectEcho, 1.0},
    {"pitch", ostrel::EffectPitchShifter, 0.1}, {"distortion", ostrel::EffectDistortion, 0.1},
};

constexpr bool OffersOnlyAttachableEffects() {
    for (const EffectChoice& effect : Effects) {
        if (!ostrel::IsAttachableEffect(effect.index)) return false;
    }
    return true;
}
static_assert(OffersOnlyAttachableEffects(), "--effect names a kind that AttachEffect() refuses");

struct FilterChoice {
    const char* name;
    ostrel::FilterKind kind;
};
constexpr FilterChoice Filters[] = {
    {"lowpass", ostrel::FilterLowpass}, {"highpass", ostrel::FilterHighpass}, {"bandpass", ostrel::FilterBandpass}};
static_assert(std::size(Filters) == ostrel::FilterKindCount, "--filter offers every filter kind");

template <typename Choice, std::size_t N>
const Choice* FindNamed(const Choice (&table)[N], const std::string& name) {
    for (const Choice& entry : table) {
        if (name == entry.name) return &entry;
    }
    return nullptr;
}

// "a, b, c" with `last` before the last name instead of ", ".
template <typename Choice, std::size_t N>
std::string NameList(const Choice (&table)[N], const char* last) {
    std::string list;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) list += i + 1 == N ? last : ", ";
        list += table[i].name;
    }
    return list;
}

// "0 none, 1 inverse, ..." on two lines, the first taking the larger half.
std::string DistanceModelList() {
    std::string list;
    for (int model = 0; model < ostrel::DistanceModelCount; ++model) {
        if (model > 0) list += model == (ostrel::DistanceModelCount + 1) / 2 ? ",\n" : ", ";
        list += std::to_string(model) + " " + ostrel::DistanceModelName(model);
    }
    return list;
}

struct Options {
    std::string file;
    bool loop = false;
    std::optional<float> gain;
    std::optional<Vector3> position;
    std::optional<float> orbitRadius;
    const EffectChoice* effect = nullptr;
    const FilterChoice* filter = nullptr;
    std::optional<int> distanceModel;
    std::optional<double> time;
    std::optional<std::string> render;
};

CommandLine PlayCommandLine(Options& options) {
    CommandLine line;
    line.program = "ostrel-play";
    line.synopsis = "[options] FILE";
    line.description =
        "Plays a sound file (wav, ogg, mp3, mod, s3m, xm, it, or anything libsndfile reads).\n";
    line.options = {
        {"--loop", "", "play the file again and again (until Ctrl-C or --time)",
         [&](const std::string&) -> Refusal {
             options.loop = true;
             return {};
         }},
        {"--gain", "G", "source gain: 1 unchanged, 0.5 is -6 dB",
         [&](const std::string& value) -> Refusal {
             options.gain = ParseFloat(value);
             if (options.gain && *options.gain >= 0.0f) return {};
             return "--gain takes a number of 0 or more, not '" + value + "'";
         }},
        {"--pos", "X,Y,Z", "place the source; the listener is at the origin looking along -z",
         [&](const std::string& value) -> Refusal {
             options.position = ParseVector(value);
             if (options.position) return {};
             return "--pos takes X,Y,Z, not '" + value + "'";
         }},
        {"--orbit", "R",
         "circle round the listener at radius R, one lap every 4 s, with\n"
         "Doppler (the circle's centre is R/2 in front of the listener)",
         [&](const std::string& value) -> Refusal {
             options.orbitRadius = ParseFloat(value);
             if (options.orbitRadius && *options.orbitRadius > 0.0f) return {};
             return "--orbit takes a radius above 0, not '" + value + "'";
         }},
        {"--effect", "KIND", NameList(Effects, " or "),
         [&](const std::string& value) -> Refusal {
             options.effect = FindNamed(Effects, value);
             if (options.effect != nullptr) return {};
             return "unknown effect '" + value + "' (" + NameList(Effects, ", ") + ")";
         }},
        {"--filter", "KIND", NameList(Filters, " or ") + " on the direct path",
         [&](const std::string& value) -> Refusal {
             options.filter = FindNamed(Filters, value);
             if (options.filter != nullptr) return {};
             return "unknown filter '" + value + "' (" + NameList(Filters, ", ") + ")";
         }},
        {"--distance-model", "N", DistanceModelList(),
         [&](const std::string& value) -> Refusal {
             const auto model = ParseInt(value);
             if (model && *model >= 0 && *model < ostrel::DistanceModelCount) {
                 options.distanceModel = model;
                 return {};
             }
             return "--distance-model takes 0 to " + std::to_string(ostrel::DistanceModelCount - 1) + ", not '" +
                    value + "'";
         }},
        {"--time", "S", "stop after S seconds",
         [&](const std::string& value) -> Refusal {
             const auto seconds = ParseFloat(value);
             if (!seconds || *seconds <= 0.0f) return "--time takes seconds above 0, not '" + value + "'";
             options.time = *seconds;
             return {};
         }},
        {"--render", "OUT.wav", "render 16-bit stereo 44.1 kHz into OUT.wav instead of playing",
         [&](const std::string& value) -> Refusal {
             if (value.empty()) return std::string("--render needs a file name");
             options.render = value;
             return {};
         }},
    };
    line.helpRow = "show this help";
    line.footer =
        "Exit status: 0 played, 1 the file or an effect could not be played, 2 bad command line,\n"
        "3 no sound output could be opened, 130 interrupted.\n";
    line.operand = [&](const std::string& word) -> Refusal {
        if (!options.file.empty()) return "only one file can be played, got '" + word + "' too";
        options.file = word;
        return {};
    };
    line.finish = [&]() -> Refusal {
        if (options.file.empty()) return std::string("no file given");
        if (options.position && options.orbitRadius) {
            return std::string("--pos and --orbit cannot be combined");
        }
        return {};
    };
    return line;
}

const char* DecoderName(ostrel::SoundFormatKind kind) {
    switch (kind) {
    case ostrel::KindWave: return "WAVE";
    case ostrel::KindOggVorbis: return "Ogg Vorbis";
    case ostrel::KindMpeg: return "MPEG audio";
    case ostrel::KindXm: return "XM module";
    case ostrel::KindIt: return "IT module";
    case ostrel::KindMod: return "MOD module";
    case ostrel::KindS3m: return "S3M module";
    case ostrel::KindSndFile: break;
    }
    return "libsndfile";
}

// The reason the library's Play() refused a readable file, as near as the
// public interface lets us tell: the decoder is the one the library chose
// for the path.
std::string RefusalReason(ostrel::AudioDevice& device, const std::string& path) {
    const ostrel::SoundFormatKind kind = FileKindOf(path);
    if (kind != ostrel::KindSndFile) {
        return std::string("the ") + DecoderName(kind) +
               " decoder refused it (damaged, or an encoding it does not read)";
    }
    if (device.IsFormatSupported(ostrel::KindSndFile)) return "libsndfile cannot read it";
    // The library reads a folder's dot as the start of an extension, but
    // the user sees a file without one.
    const std::string extension = LowerExtension(path);
    const std::string what = extension.empty() || extension.find('/') != std::string::npos
                                 ? std::string("a file without an extension")
                                 : "'." + extension + "' files";
    return "no decoder for " + what + " (they need libsndfile, which is not installed)";
}

std::string StatusText(double elapsed, double duration, bool loop, int pass, const Vector3& at) {
    char position[96];
    // Adding 0.0 turns -0.0 into 0.0, which prints without a minus.
    const auto shown = [](float value) { return std::round(static_cast<double>(value) * 10.0) / 10.0 + 0.0; };
    std::snprintf(position, sizeof position, "pos (%+.1f, %+.1f, %+.1f)", shown(at.x), shown(at.y), shown(at.z));
    std::string text = FormatTime(elapsed) + " / " +
                       (duration > 0.0 ? FormatTime(duration) : std::string("?:??.?"));
    std::string tail = "  " + (loop ? "loop " + std::to_string(pass) : std::string("once")) + "  " + position;
    const int columns = TerminalColumns();
    const int barWidth = std::clamp(columns - 1 - static_cast<int>(text.size() + tail.size()) - 4, 10, 40);
    text += "  " + ProgressBar(duration > 0.0 ? elapsed / duration : 0.0, barWidth) + tail;
    return text;
}

class Player {
public:
    Player(const Options& options, ostrel::AudioDevice& device, ostrel::SoundSource& source)
        : options_(options), device_(device), source_(source), status_(StdoutIsTerminal()) {}

    // Returns the exit status.
    int Run() {
        if (options_.orbitRadius) {
            // MoveTo() sets the velocity to the step since the last move, not
            // divided by time; scaling the Doppler factor by the number of
            // steps a second turns that back into units per second.
            device_.SetDoppler(static_cast<float>(1.0 / TickSeconds), 1.0f);
            const Vector3 start = OrbitPoint(0.0);
            source_.SetPosition(start.x, start.y, start.z);
        }
        if (!source_.Play(options_.file, options_.loop)) {
            std::fprintf(stderr, "ostrel-play: %s: %s\n", options_.file.c_str(),
                         RefusalReason(device_, options_.file).c_str());
            return ExitFailed;
        }
        const double started = MonotonicSeconds();
        double duration = source_.GetDuration();
        int silentTicks = 0;
        bool interrupted = false;
        for (;;) {
            const double now = MonotonicSeconds() - started;
            if (Interrupted()) {
                interrupted = true;
                break;
            }
            if (options_.time && now >= *options_.time) break;
            if (options_.orbitRadius) {
                const Vector3 next = OrbitPoint(now);
                source_.MoveTo(next.x, next.y, next.z);
            }
            if (duration <= 0.0) duration = source_.GetDuration();
            // A queue that ran dry shows as stopped for an instant before the
            // engine restarts it; the end of the file stays stopped.
            silentTicks = (!source_.IsPlaying() && !source_.IsPaused()) ? silentTicks + 1 : 0;
            if (silentTicks >= 2) break;
            ShowStatus(now, duration, false);
            SleepSeconds(TickSeconds);
        }
        const bool ended = silentTicks >= 2;
        const double playedFor = MonotonicSeconds() - started;
        ShowStatus(ended && duration > 0.0 && !options_.loop ? duration : playedFor, duration, true);
        status_.Finish();
        if (!interrupted && ended && options_.effect != nullptr) {
            // The effect keeps sounding after the source has stopped; let its
            // tail reach the speakers (or the rendered file) before closing.
            const double until = MonotonicSeconds() + options_.effect->ringSeconds;
            while (!Interrupted() && MonotonicSeconds() < until) SleepSeconds(TickSeconds);
            interrupted = Interrupted();
        }
        source_.Stop();
        return interrupted ? ExitInterrupted : ExitOk;
    }

private:
    // A circle centred on the listener keeps the distance constant, and so
    // would have no Doppler shift at all. The circle's centre sits half a
    // radius in front of the listener instead: the source still goes round
    // the listener (right, behind, left, in front), comes as near as R/2
    // behind and goes as far as 3R/2 in front, and is heard rising in pitch
    // as it comes up the right side and falling as it goes away on the left.
    Vector3 OrbitPoint(double seconds) const {
        const double angle = 2.0 * Pi * seconds / OrbitLapSeconds;
        const double radius = *options_.orbitRadius;
        return {static_cast<float>(radius * std::cos(angle)), 0.0f,
                static_cast<float>(radius * (std::sin(angle) - 0.5))};
    }

    // The clock, not GetElapsed(), gives the position: the decoder runs ahead
    // of what is heard by the buffers queued in OpenAL.
    void ShowStatus(double played, double duration, bool force) {
        if (!force && !status_.Due()) return;
        double elapsed = played;
        int pass = 1;
        if (duration > 0.0) {
            if (options_.loop) {
                pass = static_cast<int>(played / duration) + 1;
                elapsed = std::fmod(played, duration);
            } else {
                elapsed = std::min(played, duration);
            }
        }
        Vector3 at;
        source_.GetPosition(at.x, at.y, at.z);
        status_.Show(StatusText(elapsed, duration, options_.loop, pass, at), force);
    }

    const Options& options_;
    ostrel::AudioDevice& device_;
    ostrel::SoundSource& source_;
    StatusLine status_;
};

int CheckReadable(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        std::fprintf(stderr, "ostrel-play: %s: %s\n", path.c_str(), std::strerror(errno));
        return ExitFailed;
    }
    if (S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "ostrel-play: %s: is a directory, not a sound file\n", path.c_str());
        return ExitFailed;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "ostrel-play: %s: %s\n", path.c_str(), std::strerror(errno));
        return ExitFailed;
    }
    std::fclose(file);
    return -1;
}

int PlayOnDevice(const Options& options, ostrel::AudioDevice& device) {
    if (options.distanceModel) device.SetDistanceModel(*options.distanceModel);
    device.GetListener(0.0f, 0.0f, 0.0f);
    ostrel::SoundSource* source = device.CreateSource();
    if (source == nullptr) {
        std::fprintf(stderr, "ostrel-play: out of memory\n");
        return ExitFailed;
    }
    if (options.gain) source->SetGain(*options.gain);
    if (options.position) source->SetPosition(options.position->x, options.position->y, options.position->z);
    if (options.effect != nullptr && !source->AttachEffect(static_cast<int>(options.effect->index))) {
        std::fprintf(stderr, "ostrel-play: %s: the %s effect is not available on this OpenAL device\n",
                     options.file.c_str(), options.effect->name);
        return ExitFailed;
    }
    if (options.filter != nullptr && !source->SetDirectFilter(options.filter->kind)) {
        std::fprintf(stderr, "ostrel-play: %s: the %s filter is not available on this OpenAL device\n",
                     options.file.c_str(), options.filter->name);
        return ExitFailed;
    }
    return Player(options, device, *source).Run();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = ParseCommandLine(PlayCommandLine(options), argc, argv); status >= 0) return status;
    if (const int status = CheckReadable(options.file); status >= 0) return status;

    WaveRender render;
    if (options.render) {
        std::string error;
        if (!render.Prepare(*options.render, error)) {
            std::fprintf(stderr, "ostrel-play: %s\n", error.c_str());
            return ExitFailed;
        }
    }
    DeviceStartUp startUp;
    startUp.noDevice = SayNoDevice("ostrel-play", options.render
                                                      ? "OpenAL could not render into " + *options.render
                                                      : "no sound output could be opened (try --render OUT.wav)");
    const int status =
        RunOnAudioDevice(startUp, [&](ostrel::AudioDevice& device) { return PlayOnDevice(options, device); });
    // Terminating the device has completed the rendered file.
    if ((status == ExitOk || status == ExitInterrupted) && options.render) {
        std::printf("Rendered into %s\n", options.render->c_str());
    }
    return status;
}
