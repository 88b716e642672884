// ostrel-play: plays one sound file through the library's public interface,
// with the 3D, effect and filter controls a host has, keys on a terminal and
// a status line; or renders it into a WAVE file.

#include <ostrel/ostrel.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/command_line.h"
#include "common/effect_choice.h"
#include "common/exit_status.h"
#include "common/interrupts.h"
#include "common/keyboard.h"
#include "common/library_decoding.h"
#include "common/loopback_render.h"
#include "common/openal_state.h"
#include "common/option_table.h"
#include "common/pending_output.h"
#include "common/render_config.h"
#include "common/start_up.h"
#include "common/status_text.h"
#include "common/terminal.h"
#include "common/wave_file.h"
#include "formats/sound_content.h"
#include "openal/reverb_presets.h"

namespace {

using namespace ostrel::tools;
using namespace ostrel::formats;

constexpr const char* Program = "ostrel-play";
constexpr double TickSeconds = 0.02;
constexpr double OrbitLapSeconds = 4.0;
constexpr double Pi = 3.14159265358979323846;
// OpenAL Soft mixes a source at most 16 times (+24 dB) louder, whatever its
// maximum gain says.
constexpr float MaxGain = 16.0f;
constexpr float GainStep = 0.1f;
constexpr float MoveStep = 1.0f;
constexpr double NoteSeconds = 2.0;
constexpr std::size_t MaxExtension = 16;
// What the wave backend writes at a time, about: a mixing period of 16-bit
// stereo.
constexpr std::uint64_t RenderStepBytes = 4096 * 4;

// "0 none, 1 inverse, ..." on two lines, the first taking the larger half.
std::string DistanceModelList() {
    std::string list;
    for (int model = 0; model < ostrel::DistanceModelCount; ++model) {
        if (model > 0) list += model == (ostrel::DistanceModelCount + 1) / 2 ? ",\n" : ", ";
        list += std::to_string(model) + " " + ostrel::DistanceModelName(model);
    }
    return list;
}

enum class MonoChoice { Auto, Always, Never };

struct Options {
    std::string file;
    bool loop = false;
    std::optional<float> gain;
    std::optional<Vector3> position;
    std::optional<float> orbitRadius;
    EffectRequest effect;
    FilterRequest filter;
    std::optional<int> distanceModel;
    std::optional<double> time;
    std::optional<std::string> render;
    std::optional<std::string> as;
    MonoChoice mono = MonoChoice::Auto;
    HrtfChoice hrtf = HrtfChoice::Auto;
    bool realtime = false;

    // The first option given that places the sound, for messages.
    std::string placing;
    bool PlacementAsked() const { return !placing.empty(); }
};

void NotePlacing(Options& options, const char* option) {
    if (options.placing.empty()) options.placing = option;
}

CommandLine PlayCommandLine(Options& options) {
    CommandLine line;
    line.program = Program;
    line.synopsis = "[options] FILE";
    line.description =
        "Plays a sound file (wav, ogg, mp3, mod, s3m, xm, it, or anything libsndfile\n"
        "reads) through OpenAL, or renders it into a WAVE file.\n";
    line.options = {
        {"--loop", "", "play the file again and again (until q, Ctrl-C\nor --time)",
         [&](const std::string&) -> Refusal {
             options.loop = true;
             return {};
         }},
        {"--gain", "G", "source gain from 0 to 16: 1 unchanged, 0.5 is\n-6 dB, 2 is +6 dB",
         [&](const std::string& value) -> Refusal {
             options.gain = ParseFloat(value);
             if (options.gain && *options.gain >= 0.0f && *options.gain <= MaxGain) return {};
             return "--gain takes a number from 0 to 16, not '" + value + "'";
         }},
        {"--pos", "X,Y,Z", "place the source; the listener is at the origin,\nlooking along -z",
         [&](const std::string& value) -> Refusal {
             options.position = ParseVector(value);
             NotePlacing(options, "--pos");
             if (options.position) return {};
             return "--pos takes X,Y,Z, not '" + value + "'";
         }},
        {"--orbit", "R",
         "circle round the listener at radius R, one lap\n"
         "every 4 s, with Doppler (the circle's centre is\n"
         "R/2 in front of the listener)",
         [&](const std::string& value) -> Refusal {
             options.orbitRadius = ParseFloat(value);
             NotePlacing(options, "--orbit");
             if (options.orbitRadius && *options.orbitRadius > 0.0f) return {};
             return "--orbit takes a radius above 0, not '" + value + "'";
         }},
        {"--mono", "",
         "play a mono downmix of a stereo or multichannel\n"
         "file (made by the library's decoder); the default\n"
         "with --pos, --orbit and --distance-model, as\n"
         "OpenAL places only mono sound",
         [&](const std::string&) -> Refusal {
             options.mono = MonoChoice::Always;
             return {};
         }},
        {"--no-mono", "", "keep a stereo file's channels (OpenAL then does\nnot place it)",
         [&](const std::string&) -> Refusal {
             options.mono = MonoChoice::Never;
             return {};
         }},
        {"--effect", "KIND[:P=V]",
         "an EFX effect, with parameters P=V,... (below):\n" + EffectNameList(" or ", 50),
         [&](const std::string& value) -> Refusal { return ParseEffect(value, options.effect); }},
        {"--filter", "KIND[:G=V]",
         FilterNameList(" or ") + " on the direct path,\nwith gains G=V,... (below)",
         [&](const std::string& value) -> Refusal { return ParseFilter(value, options.filter); }},
        {"--distance-model", "N", DistanceModelList(),
         [&](const std::string& value) -> Refusal {
             const auto model = ParseInt(value);
             NotePlacing(options, "--distance-model");
             if (model && *model >= 0 && *model < ostrel::DistanceModelCount) {
                 options.distanceModel = model;
                 return {};
             }
             return "--distance-model takes 0 to " +
                    std::to_string(ostrel::DistanceModelCount - 1) + ", not '" + value + "'";
         }},
        {"--time", "S", "stop after S seconds of playing (pauses do not\ncount)",
         [&](const std::string& value) -> Refusal {
             const auto seconds = ParseFloat(value);
             if (!seconds || *seconds <= 0.0f)
                 return "--time takes seconds above 0, not '" + value + "'";
             options.time = *seconds;
             return {};
         }},
        {"--hrtf", "on|off",
         "mix binaurally for headphones (HRTF) or not,\n"
         "through OpenAL Soft's configuration; without it,\n"
         "OpenAL Soft chooses (renders: off)",
         [&](const std::string& value) -> Refusal {
             if (value == "on") {
                 options.hrtf = HrtfChoice::On;
             } else if (value == "off") {
                 options.hrtf = HrtfChoice::Off;
             } else {
                 return "--hrtf takes on or off, not '" + value + "'";
             }
             return {};
         }},
        {"--as", "EXT",
         "read FILE with the decoder for files named .EXT\n"
         "(wav, ogg, mp3, xm, it, mod, s3m; any other\n"
         "extension goes to libsndfile)",
         [&](const std::string& value) -> Refusal {
             std::string extension = value.rfind('.', 0) == 0 ? value.substr(1) : value;
             for (char& c : extension)
                 c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             const bool plain = !extension.empty() && extension.size() <= MaxExtension &&
                                std::all_of(extension.begin(), extension.end(), [](char c) {
                                    return std::isalnum(static_cast<unsigned char>(c)) != 0;
                                });
             if (!plain) return "--as takes an extension such as wav or ogg, not '" + value + "'";
             options.as = extension;
             return {};
         }},
        {"--realtime", "",
         "with --render: render in real time through OpenAL\n"
         "Soft's wave backend, so that keys act as it plays",
         [&](const std::string&) -> Refusal {
             options.realtime = true;
             return {};
         }},
        {"--render", "OUT.wav",
         "render 16-bit stereo 44.1 kHz into OUT.wav instead\n"
         "of playing, as fast as it mixes; OUT.wav is replaced\n"
         "only once the render is complete",
         [&](const std::string& value) -> Refusal {
             if (value.empty()) return std::string("--render needs a file name");
             if (options.render) {
                 return "--render given twice ('" + *options.render + "' and '" + value +
                        "'): one render a run";
             }
             // What OpenAL's wave backend writes is WAVE, whatever the name
             // says; a name that promises another format would lie.
             if (LowerExtension(value) != "wav") {
                 return "--render writes WAVE: '" + value + "' must end in .wav";
             }
             options.render = value;
             return {};
         }},
    };
    line.helpRow = "show this help";
    line.footer =
        "Keys, on a terminal: space pause and resume, q quit, + and - gain,\n"
        "arrows move the source (left, right, up away from you, down nearer).\n" +
        EffectParameterHelp() + FilterGainHelp() +
        "Exit status: 0 played (or ended with q), 1 the file or an effect could not\n"
        "be played, or a render ended with q, 2 bad command line (--render naming the\n"
        "file played, not ending in .wav, or given twice, too), 3 no sound output\n"
        "could be opened, 128+N ended by signal N (130 for Ctrl-C). A render cut\n"
        "short leaves an existing OUT.wav as it was.\n";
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
        if (options.realtime && !options.render)
            return std::string("--realtime goes with --render");
        return {};
    };
    return line;
}

void Say(const std::string& message) { std::fprintf(stderr, "%s: %s\n", Program, message.c_str()); }

// --- what the file holds ----------------------------------------------------

std::string ChannelWord(int channels) {
    return channels == 2 ? "stereo" : std::to_string(channels) + "-channel";
}

// What to tell a user whose file the library refused, or played without a
// sound: what the first bytes hold when the name says otherwise, else the
// decoder's refusal. `decoder` is the decoder the library chose for the
// path it was given.
std::string RefusalMessage(const std::string& file, ostrel::SoundFormatKind decoder,
                           const ContentInfo& content, bool sndFileLoaded, bool playedAtAll,
                           const std::string& reason) {
    const std::string because = reason.empty() ? std::string() : ": " + reason;
    if (content.kind == Content::Empty) return file + ": is empty";
    const std::optional<ostrel::SoundFormatKind> holds = ContentDecoder(content.kind);
    const bool builtIn = decoder != ostrel::KindSndFile;
    const std::string notThat = builtIn ? std::string(", not ") + DecoderName(decoder)
                                        : std::string();
    if (IsKnownNonSound(content.kind))
        return file + " holds " + ContentDescription(content.kind) +
               (builtIn ? notThat : ", not sound");
    if (holds && *holds != decoder) {
        const std::string extension = ContentExtension(content.kind);
        if (*holds == ostrel::KindSndFile && !sndFileLoaded) {
            return file + " holds " + ContentDescription(content.kind) + notThat +
                   ", and reading it needs libsndfile, which is not installed";
        }
        // Named for what it holds, it was --as that chose the wrong decoder.
        if (LowerExtension(file) == extension) {
            return file + " holds " + ContentDescription(content.kind) + notThat +
                   "; play it without --as";
        }
        return file + " holds " + ContentDescription(content.kind) + notThat + "; rename it " +
               WithExtension(file, extension) + ", or play it with --as " + extension;
    }
    if (content.kind == Content::OggOther && decoder == ostrel::KindOggVorbis) {
        return file +
               " holds Ogg data that is not Vorbis, which the Ogg Vorbis decoder does not read" +
               std::string(sndFileLoaded ? "; play it with --as oga to give it to libsndfile" : "");
    }
    if (builtIn) {
        return file + ": " +
               (playedAtAll ? std::string("no sound could be decoded from it")
                            : std::string("the ") + DecoderName(decoder) + " decoder refused it" +
                                  (reason.empty()
                                       ? std::string(" (damaged, or an encoding it does not read)")
                                       : because));
    }
    if (sndFileLoaded)
        return file + ": " +
               (playedAtAll ? std::string("libsndfile decoded no sound from it")
                            : "libsndfile cannot read it" + because);
    // The library reads a folder's dot as the start of an extension, but the
    // user sees a file without one.
    const std::string extension = LowerExtension(file);
    const std::string what = extension.empty() || extension.find('/') != std::string::npos
                                 ? std::string("a file without an extension")
                                 : "'." + extension + "' files";
    return file + ": no decoder for " + what + " (they need libsndfile, which is not installed)";
}

// The file the library is given: the user's own, a link to it under another
// extension (--as), or a mono downmix of it made by the library's own
// decoder; each made in a private folder that goes with the object (and
// with a second interrupt).
class PlayedFile {
public:
    explicit PlayedFile(std::string file) : path_(std::move(file)) {}
    ~PlayedFile() { Remove(); }
    PlayedFile(const PlayedFile&) = delete;
    PlayedFile& operator=(const PlayedFile&) = delete;

    const std::string& Path() const { return path_; }

    bool LinkAs(const std::string& file, const std::string& extension, std::string& error) {
        char* absolute = realpath(file.c_str(), nullptr);
        if (absolute == nullptr) {
            error = file + ": " + std::strerror(errno);
            return false;
        }
        const std::string target = absolute;
        free(absolute);
        if (!MakeFolder(error)) return false;
        // The folder's name has no dot, so the extension the library reads
        // is the link's own.
        made_ = folder_ + "/sound." + extension;
        lastResort_ = LastResort::Remove(made_, folder_);
        if (symlink(target.c_str(), made_.c_str()) != 0) {
            error = "cannot make a link in " + folder_ + ": " + std::strerror(errno);
            return false;
        }
        path_ = made_;
        return true;
    }

    bool Downmix(const std::string& file, const std::string& chosenAs, std::string& error) {
        if (!MakeFolder(error)) return false;
        made_ = folder_ + "/mono.wav";
        lastResort_ = LastResort::Remove(made_, folder_);
        if (!WriteMonoDownmix(file, chosenAs, made_, Interrupted, error)) return false;
        path_ = made_;
        return true;
    }

private:
    bool MakeFolder(std::string& error) {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                              "/ostrel-play-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            error = "cannot make a temporary folder in " + pattern.substr(0, pattern.rfind('/')) +
                    ": " + std::strerror(errno);
            return false;
        }
        folder_ = pattern;
        return true;
    }

    void Remove() {
        lastResort_.Disarm();
        if (!made_.empty()) unlink(made_.c_str());
        if (!folder_.empty()) rmdir(folder_.c_str());
    }

    std::string path_;
    std::string folder_;
    std::string made_;
    LastResort lastResort_;
};

// --- playing ------------------------------------------------------------------

struct PlayResult {
    int status = ExitOk;
    bool sawPlaying = false;  // OpenAL was seen playing the source
    double duration = 0.0;
    bool sndFileLoaded = false;
    bool refused = false;  // Play() said no
    std::string reason;    // and the decoder's reason for it
    bool quit = false;     // ended by q
    std::string failure;   // the message, when it failed after Play()
};

class Player {
public:
    Player(const Options& options, ostrel::AudioDevice& device, ostrel::SoundSource& source,
           const std::string& played, bool placed, Keyboard& keys, std::string renderPath,
           LoopbackRender* loopback, double ringSeconds)
        : options_(options),
          renderPath_(std::move(renderPath)),
          loopback_(loopback),
          device_(device),
          source_(source),
          played_(played),
          placed_(placed),
          keys_(keys),
          status_(StdoutIsTerminal()),
          gain_(options.gain.value_or(1.0f)),
          ringSeconds_(ringSeconds) {
        if (options.position) at_ = *options.position;
        // What OpenAL made of --hrtf, not what was asked: a device that
        // cannot mix binaurally says so here.
        if (options.hrtf != HrtfChoice::Auto) {
            const OpenAlReport report = ReadOpenAlReport();
            hrtf_ = report.hrtfEnabled ? "on" : "off";
            if (options.hrtf == HrtfChoice::On && !report.hrtfEnabled) {
                Say("warning: --hrtf on: OpenAL mixes without HRTF (" +
                    (report.hrtfKnown ? report.hrtfStatus : std::string("no ALC_SOFT_HRTF")) + ")");
            }
        }
    }

    PlayResult Run() {
        PlayResult result;
        result.sndFileLoaded = device_.IsFormatSupported(ostrel::KindSndFile);
        if (options_.orbitRadius) {
            // MoveTo() sets the velocity to the step since the last move, not
            // divided by time; scaling the Doppler factor by the number of
            // steps a second turns that back into units per second.
            device_.SetDoppler(static_cast<float>(1.0 / TickSeconds), 1.0f);
            at_ = OrbitPoint(0.0);
            source_.SetPosition(at_.x, at_.y, at_.z);
        }
        if (!source_.Play(played_, options_.loop)) {
            result.status = ExitFailed;
            result.refused = true;
            return result;
        }
        result.sawPlaying = source_.IsPlaying();
        double duration = source_.GetDuration();
        DevicePause pause;
        started_ = Clock();
        int silentTicks = 0;
        bool interrupted = false;
        bool quit = false;
        for (;;) {
            const double now = Clock();
            const double played = PlayedSeconds(now);
            if (Interrupted()) {
                interrupted = true;
                break;
            }
            for (const Key key : keys_.Pressed()) {
                if (key == Key::Quit) quit = true;
                Handle(key, pause, now);
            }
            if (quit) break;
            if (options_.time && played >= *options_.time) break;
            if (!DeviceConnected()) {
                result.failure = LostOutput();
                break;
            }
            if (!paused_) {
                if (options_.orbitRadius) {
                    at_ = OrbitPoint(played);
                    source_.MoveTo(at_.x, at_.y, at_.z);
                }
                if (duration <= 0.0) duration = source_.GetDuration();
                const bool playing = source_.IsPlaying();
                result.sawPlaying = result.sawPlaying || playing;
                // A queue that ran dry shows as stopped for an instant before
                // the engine restarts it; the end of the file stays stopped.
                silentTicks = (!playing && !source_.IsPaused()) ? silentTicks + 1 : 0;
                if (silentTicks >= 2) break;
            }
            // A file that yields no sound gets no status: it ends at once
            // and the tool says why.
            if (result.sawPlaying || duration > 0.0)
                ShowStatus(PlayedSeconds(now), duration, now, false);
            if (!Tick()) {
                result.failure = LostOutput();
                break;
            }
        }
        const bool ended = silentTicks >= 2;
        const double now = Clock();
        if (paused_) {
            pause.Resume();
            paused_ = false;
        }
        if (result.sawPlaying || duration > 0.0) {
            ShowStatus(ended && duration > 0.0 && !options_.loop ? duration : PlayedSeconds(now),
                       duration, now, true);
        }
        status_.Finish();
        if (ended && result.failure.empty() && ringSeconds_ > 0.0) {
            // The effect keeps sounding after the source has stopped; let its
            // tail reach the speakers (or the rendered file) before closing.
            const double until = Clock() + ringSeconds_;
            while (!Interrupted() && Clock() < until) {
                if (!Tick()) {
                    result.failure = LostOutput();
                    break;
                }
            }
            interrupted = Interrupted();
        }
        source_.Stop();
        result.duration = duration;
        result.quit = quit;
        if (interrupted) {
            result.status = InterruptedStatus();
        } else if (!result.failure.empty() || (quit && options_.render)) {
            // A render ended with q is not the whole render: a script must
            // be able to tell.
            result.status = ExitFailed;
        } else {
            result.status = ExitOk;
        }
        return result;
    }

private:
    // The time the scene is at: the wall clock while OpenAL plays in real
    // time, the mix rendered so far on a loopback device.
    double Clock() const {
        return loopback_ != nullptr ? loopback_->RenderedSeconds() : MonotonicSeconds();
    }

    // One step of the scene: a tick of real time, or a tick's worth of mix.
    // False when the render cannot be written on.
    bool Tick() {
        if (loopback_ == nullptr) {
            SleepSeconds(TickSeconds);
            return true;
        }
        return loopback_->Advance(TickSeconds, &source_);
    }

    // The wave backend disconnects the device when it cannot write on.
    std::string LostOutput() const {
        if (!options_.render) return "the sound output went away";
        struct stat info {};
        const std::uint64_t size = stat(renderPath_.c_str(), &info) == 0
                                       ? static_cast<std::uint64_t>(info.st_size)
                                       : 0;
        const std::string folder = renderPath_.substr(0, renderPath_.rfind('/'));
        const std::string why = WhyWritingStopped(folder, size, RenderStepBytes);
        return *options_.render + ": OpenAL could not write the render to its end" +
               (why.empty() ? std::string(" (is the disk full?)") : ": " + why);
    }

    double PlayedSeconds(double now) const {
        return (paused_ ? pausedAt_ : now) - started_ - pausedTotal_;
    }

    void Note(const std::string& text, double now) {
        note_ = text;
        noteUntil_ = now + NoteSeconds;
    }

    void Handle(Key key, DevicePause& pause, double now) {
        forceStatus_ = true;
        switch (key) {
        case Key::Quit: return;
        case Key::PauseResume:
            if (options_.render || !pause.Available()) {
                Note(options_.render ? "no pause while rendering"
                                     : "this sound output cannot pause",
                     now);
            } else if (paused_ && pause.Resume()) {
                pausedTotal_ += now - pausedAt_;
                paused_ = false;
            } else if (!paused_ && pause.Pause()) {
                pausedAt_ = now;
                paused_ = true;
            }
            return;
        case Key::GainUp:
        case Key::GainDown: {
            const float step = key == Key::GainUp ? GainStep : -GainStep;
            gain_ = std::clamp(std::round((gain_ + step) * 100.0f) / 100.0f, 0.0f, MaxGain);
            // Raised first: OpenAL caps the gain at the maximum gain.
            source_.SetMaxGain(std::max(1.0f, gain_));
            source_.SetGain(gain_);
            return;
        }
        case Key::Left:
        case Key::Right:
        case Key::Forward:
        case Key::Back:
            if (options_.orbitRadius) {
                Note("--orbit moves the source", now);
                return;
            }
            if (!placed_) {
                Note("OpenAL does not place this sound (--mono would)", now);
                return;
            }
            if (key == Key::Left) at_.x -= MoveStep;
            if (key == Key::Right) at_.x += MoveStep;
            if (key == Key::Forward) at_.z -= MoveStep;
            if (key == Key::Back) at_.z += MoveStep;
            source_.SetPosition(at_.x, at_.y, at_.z);
            return;
        }
    }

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
    void ShowStatus(double played, double duration, double now, bool force) {
        force = force || forceStatus_;
        if (!force && !status_.Due()) return;
        forceStatus_ = false;
        PlayStatus shown;
        shown.elapsed = played;
        int pass = 1;
        if (duration > 0.0) {
            if (options_.loop) {
                pass = static_cast<int>(played / duration) + 1;
                shown.elapsed = std::fmod(played, duration);
            } else {
                shown.elapsed = std::min(played, duration);
            }
        }
        shown.duration = duration;
        shown.state = paused_ ? "paused" : options_.loop ? "loop " + std::to_string(pass) : "once";
        shown.gain = gain_;
        shown.placed = placed_;
        source_.GetPosition(shown.at.x, shown.at.y, shown.at.z);
        shown.hrtf = hrtf_;
        if (now < noteUntil_) shown.note = note_;
        const int width = StdoutIsTerminal() ? TerminalColumns() - 1 : 79;
        status_.Show(PlayStatusText(shown, width), force);
    }

    const Options& options_;
    const std::string renderPath_;
    LoopbackRender* const loopback_;
    ostrel::AudioDevice& device_;
    ostrel::SoundSource& source_;
    const std::string& played_;
    const bool placed_;
    Keyboard& keys_;
    StatusLine status_;
    float gain_;
    Vector3 at_;
    double started_ = 0.0;
    bool paused_ = false;
    double pausedAt_ = 0.0;
    double pausedTotal_ = 0.0;
    std::string note_;
    double noteUntil_ = 0.0;
    std::string hrtf_;
    bool forceStatus_ = false;
    const double ringSeconds_;
};

// "reverb decay=3.5": a value as the user gave it, for messages.
std::string ValueText(const char* owner, const EffectParameter& parameter, float value) {
    return std::string(owner) + " " + parameter.name + "=" + FormatValue(value);
}

// What the reverb preset `name` sets a reverb of the kind `index` to, from
// the library's own table of the presets: the tail the player waits for
// follows it.
HeldValue PresetValues(unsigned index, const char* name) {
    const EFXEAXREVERBPROPERTIES* preset = ostrel::FindReverbPreset(name);
    if (preset == nullptr) return {};
    return [preset, index](const EffectParameter& parameter) {
        return ostrel::PresetValue(*preset, index, parameter.number);
    };
}

// Puts the source through the effect asked for: one of its own for the kinds
// a source can attach (their renders are the ones the library has always
// given), else a shared environment it alone feeds. The preset goes first,
// so that the values given change it. False with `failure` said when the
// device lacks the effect or the library refuses a value; else `ringSeconds`
// is how long the effect sounds on after the source.
bool ApplyEffect(const Options& options, ostrel::AudioDevice& device, ostrel::SoundSource& source,
                 std::string& failure, double& ringSeconds) {
    const EffectChoice* effect = options.effect.effect;
    if (effect == nullptr) return true;
    const std::string what = std::string("the ") + effect->name + " effect";
    if (!device.IsEffectSupported(effect->index)) {
        failure = what + " is not available on this OpenAL device";
        return false;
    }
    // The driver has the kind, so a refusal means every effect slot is taken.
    const std::string noSlot = what + " could not be had: OpenAL has no effect slot left";
    const auto refusedValue = [&](const std::string& value) {
        failure = "the library refused " + value + " for " + what;
        return false;
    };
    // The preset first, then each value given, on whichever holds the effect.
    const auto loadAndSet = [&](const auto& loadPreset, const auto& setValue) {
        if (options.effect.preset != nullptr && !loadPreset(options.effect.preset))
            return refusedValue(std::string("the preset '") + options.effect.preset + "'");
        for (const auto& [parameter, value] : options.effect.values) {
            if (!setValue(parameter->number, value))
                return refusedValue(ValueText(effect->name, *parameter, value));
        }
        return true;
    };
    const unsigned index = effect->index;
    HeldValue held;
    if (ostrel::IsAttachableEffect(index)) {
        if (!source.AttachEffect(static_cast<int>(index))) {
            failure = noSlot;
            return false;
        }
        if (!loadAndSet([&](const char* preset) { return source.LoadEffectPreset(preset); },
                        [&](int number, float value) {
                            return source.SetEffectParameter(number, value);
                        }))
            return false;
        if (options.effect.preset != nullptr) held = PresetValues(index, options.effect.preset);
    } else {
        ostrel::EffectEnvironment* environment = device.CreateEnvironment(index);
        if (environment == nullptr) {
            failure = noSlot;
            return false;
        }
        if (!loadAndSet([&](const char* preset) { return environment->LoadPreset(preset); },
                        [&](int number, float value) {
                            return environment->SetParameter(number, value);
                        }))
            return false;
        if (!source.SetEnvironment(environment)) {
            failure = "the source could not be sent into " + what;
            return false;
        }
        held = [environment](const EffectParameter& parameter) -> std::optional<float> {
            float value = 0.0f;
            if (environment->GetParameter(parameter.number, value)) return value;
            return std::nullopt;
        };
    }
    ringSeconds = RingSeconds(options.effect, held);
    return true;
}

// The filter asked for on the source's direct path, with its gains when any
// was named. False with `failure` said when the device lacks it.
bool ApplyFilter(const Options& options, ostrel::SoundSource& source, std::string& failure) {
    const FilterChoice* filter = options.filter.filter;
    if (filter == nullptr) return true;
    if (!source.SetDirectFilter(filter->kind)) {
        failure = std::string("the ") + filter->name +
                  " filter is not available on this OpenAL device";
        return false;
    }
    const std::array<float, 3>& gains = options.filter.gains;
    if (options.filter.gainsGiven && !source.SetDirectFilterGains(gains[0], gains[1], gains[2])) {
        failure = std::string("the library refused the gains of the ") + filter->name + " filter";
        return false;
    }
    return true;
}

PlayResult PlayOnDevice(const Options& options, ostrel::AudioDevice& device,
                        const std::string& played, bool placed, Keyboard& keys,
                        const std::string& renderPath, LoopbackRender* loopback) {
    PlayResult result;
    if (options.distanceModel) device.SetDistanceModel(*options.distanceModel);
    device.GetListener(0.0f, 0.0f, 0.0f);
    ostrel::SoundSource* source = device.CreateSource();
    if (source == nullptr) {
        result.status = ExitFailed;
        result.failure = "out of memory";
        return result;
    }
    if (options.gain) {
        // OpenAL caps a source's gain at its maximum gain, 1 unless raised.
        source->SetMaxGain(std::max(1.0f, *options.gain));
        source->SetGain(*options.gain);
    }
    if (options.position)
        source->SetPosition(options.position->x, options.position->y, options.position->z);
    std::string failure;
    double ringSeconds = 0.0;
    if (!ApplyEffect(options, device, *source, failure, ringSeconds) ||
        !ApplyFilter(options, *source, failure)) {
        result.status = ExitFailed;
        result.failure = options.file + ": " + failure;
        return result;
    }
    return Player(options, device, *source, played, placed, keys, renderPath, loopback, ringSeconds)
        .Run();
}

// The tool's one look at the user's file before the library plays it: one
// open, which also tells a folder, a pipe or a device (the library plays
// only regular files; opening without waiting keeps a FIFO from hanging the
// tool), and the first bytes, which tell a file named for something it does
// not hold. -1 to go on, else the status.
int InspectFile(const std::string& path, ContentInfo& content) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        Say(path + ": " + std::strerror(errno));
        return ExitFailed;
    }
    struct stat info {};
    std::FILE* const file = fstat(descriptor, &info) == 0 ? fdopen(descriptor, "rb") : nullptr;
    if (file == nullptr) {
        Say(path + ": " + std::strerror(errno));
        close(descriptor);
        return ExitFailed;
    }
    if (S_ISDIR(info.st_mode)) {
        std::fclose(file);
        Say(path + ": is a directory, not a sound file");
        return ExitFailed;
    }
    if (!S_ISREG(info.st_mode)) {
        std::fclose(file);
        Say(path + ": is not a regular file (a pipe or a device cannot be played)");
        return ExitFailed;
    }
    content = SniffContent(file);
    std::fclose(file);
    return -1;
}

// The name whose extension chooses the decoder: the file's own, or one
// under the extension --as gives.
std::string ChosenAs(const Options& options) {
    return options.as ? "sound." + *options.as : options.file;
}

// Decides what the library is given for a stereo or multichannel file:
// OpenAL places only mono sources, so when placing is asked for (or --mono
// is given) the tool plays a mono downmix, made by the library's decoder for
// the file. Sets `placed` to whether OpenAL will place what is played. Runs
// while the device is open, as the decoders ask OpenAL about the formats
// they may give. -1 to go on, else the status.
int ChooseChannels(const Options& options, const ContentInfo& content, PlayedFile& played,
                   bool& placed) {
    placed = true;
    int channels = content.channels;
    // Text, pictures and documents, or nothing, are left for the library to
    // refuse.
    if (channels == 0 && !IsKnownNonSound(content.kind) && content.kind != Content::Empty) {
        channels = DecodedChannels(options.file, ChosenAs(options));
    }
    if (channels <= 1) return -1;
    const std::string what = options.file + " is " + ChannelWord(channels);
    const bool wanted = options.mono == MonoChoice::Always ||
                        (options.mono == MonoChoice::Auto && options.PlacementAsked());
    if (!wanted) {
        placed = false;
        if (options.PlacementAsked()) {
            Say("warning: " + what + ", and OpenAL places only mono sound: " + options.placing +
                " does not move it (leave out --no-mono to play a mono downmix)");
        }
        return -1;
    }
    std::string error;
    if (played.Downmix(options.file, ChosenAs(options), error)) {
        if (options.mono == MonoChoice::Auto) {
            Say("warning: " + what +
                ", and OpenAL places only mono sound: playing a mono downmix for " +
                options.placing + " (--no-mono keeps the channels, unplaced)");
        }
        return -1;
    }
    if (Interrupted()) return InterruptedStatus();
    if (options.mono == MonoChoice::Always) {
        Say(options.file + ": cannot make a mono downmix: " + error);
        return ExitFailed;
    }
    placed = false;
    Say("warning: " + what +
        ", and OpenAL places only mono sound; no mono downmix could be made (" + error + "), so " +
        options.placing + " does not move it");
    return -1;
}

// A render with samples at full scale was clipped by OpenAL's mixer: says
// how much, and a gain that would likely have fitted. The estimate takes
// the sound for a sine: one of peak A above full scale spends the share
// 1 - (2/pi) asin(1/A) of its time clipped, so A follows from the share;
// a tenth below that leaves room for music's sharper peaks.
void WarnOfClipping(const Options& options, const WaveSummary& summary) {
    if (summary.fullScale == 0 || summary.samples == 0) return;
    const double share = static_cast<double>(summary.fullScale) /
                         static_cast<double>(summary.samples);
    const double over = 1.0 / std::sin(Pi / 2.0 * std::max(1.0 - share, 0.05));
    const double gain = options.gain.value_or(1.0f);
    const double suggested = std::max(0.01, std::floor(gain / over * 0.9 * 100.0) / 100.0);
    char text[160];
    std::snprintf(text, sizeof text,
                  share >= 0.01 ? "%.1f%% of the samples are clipped; try --gain %.2f"
                                : "%.2g%% of the samples are clipped; try --gain %.2f",
                  share * 100.0, suggested);
    Say("warning: " + *options.render + ": " + text);
}

// Ended by a signal rather than by the file or a failure.
bool StoppedBySignal(int status) { return status != ExitOk && status != ExitFailed; }

// A render stopped before its end (Ctrl-C or q): an existing output stays as
// it was, byte for byte; where there was none, what was rendered is kept,
// and the tool says which. The status is the run's own (130, or 1 for q).
int EndCutShortRender(const Options& options, PendingOutput& output, int status) {
    const std::string& target = *options.render;
    if (output.TargetExists()) {
        output.Discard();
        Say(target + ": the render was cut short; " + target + " is left as it was");
        return status;
    }
    const WaveSummary summary = SummariseWave(output.Path());
    std::string error;
    if (!summary.valid || summary.frames == 0) {
        output.Discard();
        Say(target + ": the render was cut short before any sound; no file was written");
        return status;
    }
    if (!output.Commit(error)) {
        Say(error);
        return status;
    }
    std::printf("Rendered into %s\n", target.c_str());
    std::fflush(stdout);
    const double seconds = static_cast<double>(summary.frames) / summary.rate;
    Say(target + ": the render was cut short after " + FormatTime(seconds) +
        "; the file holds what was rendered");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    CatchInterrupts(Program);
    Options options;
    if (const int status = ParseCommandLine(PlayCommandLine(options), argc, argv); status >= 0)
        return status;
    // Values no effect or filter can take: said before anything is played.
    for (const std::optional<std::string>* refusal :
         {&options.effect.refusal, &options.filter.refusal}) {
        if (*refusal) {
            Say(**refusal);
            return ExitFailed;
        }
    }
    ContentInfo content;
    if (const int status = InspectFile(options.file, content); status >= 0) return status;
    if (options.render && SameFile(*options.render, options.file)) {
        Say(*options.render + ": is the file being played; --render must name another file");
        return ExitUsage;
    }

    PlayedFile played(options.file);

    PendingOutput output;
    OpenAlConfig config;
    // A render mixes as fast as it can, unless real time was asked for; the
    // configuration applies all the same (its HRTF, limiter and dither).
    std::unique_ptr<LoopbackRender> loopback;
    if (options.render && !options.realtime) {
        loopback = std::make_unique<LoopbackRender>();
        LoopbackRender::Choose(options.hrtf == HrtfChoice::On);
    }
    if (options.render) {
        std::string error;
        if (!output.Prepare(*options.render, "render.wav", error) ||
            !config.PrepareRender(output.Path(), options.hrtf, error)) {
            Say(error);
            return ExitFailed;
        }
    } else if (std::string error; !config.PrepareHrtf(options.hrtf, error)) {
        Say(error);
        return ExitFailed;
    }

    // On before the device opens, so that a second Ctrl-C during a hang in
    // the library gives the terminal back too.
    Keyboard keys;
    PlayResult result;
    // A status of its own when the tool could not prepare what it plays.
    int unprepared = -1;
    DeviceStartUp startUp;
    startUp.noDevice = SayNoDevice(Program,
                                   options.render
                                       ? "OpenAL could not render into " + *options.render
                                       : "no sound output could be opened (try --render OUT.wav)");
    const int status = RunOnAudioDevice(startUp, [&](ostrel::AudioDevice& device) {
        // An output the user already has is never replaced by a part of a
        // render; where there was none, a second Ctrl-C keeps what was
        // rendered, as the first does.
        if (options.render && !output.TargetExists()) output.KeepOnSecondInterrupt();
        bool placed = true;
        unprepared = ChooseChannels(options, content, played, placed);
        if (unprepared < 0 && options.as && played.Path() == options.file) {
            std::string error;
            if (!played.LinkAs(options.file, *options.as, error)) {
                Say(error);
                unprepared = ExitFailed;
            }
        }
        if (unprepared >= 0) return unprepared;
        if (loopback) {
            std::string error;
            if (!loopback->Open(output.Path(), error)) {
                Say(error);
                unprepared = ExitFailed;
                return unprepared;
            }
        }
        result = PlayOnDevice(options, device, played.Path(), placed, keys, output.Path(),
                              loopback.get());
        // Asked of the library's own decoder while the device is open: what
        // it refuses depends on the formats OpenAL offers.
        if (result.refused) result.reason = DecoderRefusal(played.Path(), played.Path());
        // The file is complete before the device goes, and before it is
        // committed.
        if (loopback) loopback->Close();
        return result.status;
    });
    if (status == ExitNoDevice || unprepared >= 0) return status;

    // Terminating the device has completed the rendered file.
    const ostrel::SoundFormatKind decoder = FileKindOf(played.Path());
    if (options.render && !result.refused && result.failure.empty() &&
        (StoppedBySignal(status) || result.quit)) {
        return EndCutShortRender(options, output, status);
    }
    const bool stoppedEarly = StoppedBySignal(status);
    if (result.refused) {
        Say(RefusalMessage(options.file, decoder, content, result.sndFileLoaded, false,
                           result.reason));
        return ExitFailed;
    }
    if (!result.failure.empty()) {
        Say(result.failure);
        return ExitFailed;
    }
    bool noSound = !result.sawPlaying && result.duration <= 0.0;
    WaveSummary summary;
    if (options.render) {
        summary = SummariseWave(output.Path());
        if (!summary.valid) {
            Say(*options.render + ": OpenAL wrote no WAVE file");
            return ExitFailed;
        }
        noSound = !result.sawPlaying && !summary.holdsSound;
    }
    // Stopped before anything could be heard, the run proves nothing.
    if (noSound && !stoppedEarly) {
        Say(RefusalMessage(options.file, decoder, content, result.sndFileLoaded, true, {}));
        return ExitFailed;
    }
    if (options.render) {
        std::string error;
        if (!output.Commit(error)) {
            Say(error);
            return ExitFailed;
        }
        std::printf("Rendered into %s\n", options.render->c_str());
        std::fflush(stdout);
        WarnOfClipping(options, summary);
    }
    return status;
}
