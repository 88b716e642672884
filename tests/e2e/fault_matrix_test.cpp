// The faults a user's machine produces, tried on real OpenAL Soft (and a
// real PulseAudio server where capture is involved): files that change
// under a playing source, a disk that fills under a recorder, a sound
// server that dies, more sources than OpenAL has, terminating in the middle
// of everything, and many starts and ends of the device. Each scenario
// prints its figures as "[figures]" lines.

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <ostrel/ostrel.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "e2e/fault_helpers.h"
#include "e2e/playback_helpers.h"
#include "support/external_program.h"
#include "support/pulse_server.h"
#include "support/recording_checks.h"

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Garbage(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
    return bytes;
}

// ---------------------------------------------------------------------------
// A looping source whose file changes while it plays.

enum class FileFault {
    Deleted,
    TruncatedToHalf,
    Emptied,
    OverwrittenWithGarbage,
    ReplacedByGarbage,
    SamplesRewrittenUnderHeader,
    OtherSoundWrittenOver
};

const char* FaultName(FileFault fault) {
    switch (fault) {
    case FileFault::Deleted: return "Deleted";
    case FileFault::TruncatedToHalf: return "TruncatedToHalf";
    case FileFault::Emptied: return "Emptied";
    case FileFault::OverwrittenWithGarbage: return "OverwrittenWithGarbage";
    case FileFault::ReplacedByGarbage: return "ReplacedByGarbage";
    case FileFault::SamplesRewrittenUnderHeader: return "SamplesRewrittenUnderHeader";
    case FileFault::OtherSoundWrittenOver: return "OtherSoundWrittenOver";
    }
    return "?";
}

constexpr double LoopTone = 400.0;   // 200 whole cycles in the half-second file
constexpr double OtherTone = 700.0;  // the sound `cat other > playing` brings in

// Bytes at the start of every loop file that hold its header and no samples
// (a WAV's 44, an AIFF's 54, a FLAC's metadata): what a rewrite of the
// samples in place leaves as it was.
constexpr std::size_t KeptHeaderBytes = 40;

// What a user or another program does to the file: delete it, cut it,
// write other bytes into it (as cp does: the same file, truncated and
// written), put another file in its place (as an editor saving does),
// write random bytes over its samples in place with the header kept, or
// `cat other > playing` with another sound in the same format and length
// (`other`).
void Apply(FileFault fault, const std::string& path, const std::string& other) {
    const auto size = static_cast<std::size_t>(fs::file_size(path));
    switch (fault) {
    case FileFault::Deleted: fs::remove(path); break;
    case FileFault::TruncatedToHalf: fs::resize_file(path, size / 2); break;
    case FileFault::Emptied: fs::resize_file(path, 0); break;
    case FileFault::OverwrittenWithGarbage: {
        const std::vector<std::uint8_t> bytes = Garbage(size, 7);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        break;
    }
    case FileFault::ReplacedByGarbage:
        WriteFile(path + ".new", Garbage(size, 7));
        fs::rename(path + ".new", path);
        break;
    case FileFault::SamplesRewrittenUnderHeader: {
        const std::vector<std::uint8_t> bytes = Garbage(size - KeptHeaderBytes, 7);
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(KeptHeaderBytes));
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        break;
    }
    case FileFault::OtherSoundWrittenOver: {
        const std::vector<std::uint8_t> bytes = ReadFile(other);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        break;
    }
    }
}

struct FileChangeCase {
    const char* format;  // the extension, which picks the decoder
    FileFault fault;
};

std::string CaseName(const FileChangeCase& c) {
    std::string format = c.format;
    format[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(format[0])));
    return format + "_" + FaultName(c.fault);
}

std::string TestName(const ::testing::TestParamInfo<FileChangeCase>& info) {
    return CaseName(info.param);
}

void PrintTo(const FileChangeCase& c, std::ostream* out) { *out << CaseName(c); }

// The half-second tone in the case's format, named `name`; empty when the
// encoder is missing.
std::string MakeLoop(const TempDir& dir, const std::string& format, double tone = LoopTone,
                     const std::string& name = "loop") {
    const std::string wav = dir.File(name + ".wav");
    WriteWav(wav, Sine(tone, 0.5, RenderRate, 1, 0.5), 1, RenderRate);
    if (format == "wav") return wav;
    const std::string encoded = dir.File(name + "." + format);
    std::vector<std::string> command;
    if (format == "ogg") command = {"oggenc", "-Q", "-o", encoded, wav};
    if (format == "mp3") command = {"lame", "--quiet", "-b", "160", wav, encoded};
    if (format == "flac" || format == "aiff") command = {"sox", wav, encoded};
    if (command.empty() || FindProgram(command[0]).empty() || RunProgram(command) != 0) return {};
    return encoded;
}

// The RMS of the step from each frame to the next in one channel: a 400 Hz
// sine of amplitude a gives 0.04 a, silence 0, while bytes decoded as
// samples (broadband noise) give about as much as their own level. A tone
// that starts or stops, or a single click, adds one step in thousands.
double StepRms(const Pcm& pcm, int channel, Window window) {
    const auto first = static_cast<std::size_t>(window.start * pcm.rate) + 1;
    const std::size_t last = std::min(pcm.Frames(),
                                      static_cast<std::size_t>(window.end * pcm.rate));
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) {
        const double step = static_cast<double>(pcm.At(i, channel)) - pcm.At(i - 1, channel);
        sum += step * step;
    }
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

// Every 50 ms of the render, sorted by what it holds: the tone, silence, or
// broadband sound (garbage decoded as samples). Windows in between (a tone
// that starts or stops inside, the dip of an MP3's padding) are neither.
struct RenderSorting {
    double toneSeconds = 0.0;
    double silentSeconds = 0.0;
    int noiseWindows = 0;
    double largestStepRms = 0.0;
};

constexpr double NoiseStepRms = 0.05;

RenderSorting SortRender(const Pcm& out, double from, double reference) {
    RenderSorting sorting;
    constexpr double Step = 0.05;
    for (double at = std::max(0.0, from); at + Step <= out.Seconds(); at += Step) {
        const Window window{at, at + Step};
        double steps = 0.0;
        bool tone = true;
        bool silent = true;
        for (int channel = 0; channel < out.channels; ++channel) {
            steps = std::max(steps, StepRms(out, channel, window));
            tone = tone && ToneLevel(out, channel, LoopTone, window) > 0.7 * reference;
            silent = silent && Rms(out, channel, window) < 0.005;
        }
        sorting.largestStepRms = std::max(sorting.largestStepRms, steps);
        if (steps > NoiseStepRms) {
            ++sorting.noiseWindows;
        } else if (tone) {
            sorting.toneSeconds += Step;
        } else if (silent) {
            sorting.silentSeconds += Step;
        }
    }
    return sorting;
}

class FileChangesUnderPlayback : public ::testing::TestWithParam<FileChangeCase> {};

// The source either ends or keeps playing what it has: it never crashes,
// and it never plays the bytes of something that is not its sound.
TEST_P(FileChangesUnderPlayback, EndsOrPlaysOnButNeverPlaysGarbage) {
    const FileChangeCase c = GetParam();
    Rendered r;
    const std::string input = MakeLoop(r.dir, c.format);
    if (input.empty())
        GTEST_SKIP() << "no encoder for ." << c.format << " (vorbis-tools, lame, sox)";
    const std::string name = std::string(c.format) + " " + FaultName(c.fault);
    const std::string other = MakeLoop(r.dir, c.format, OtherTone, "other");
    ASSERT_FALSE(other.empty());

    ASSERT_TRUE(RunScenario(RenderTo(r.render), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);
        HostClock clock;
        ASSERT_TRUE(source->Play(input, true));
        const double played = clock.Now();
        Hold(*source, 0.7);  // past the first loop point
        const double faulted = clock.Now();
        Apply(c.fault, input, other);
        // Three more loop points, if it plays on.
        const bool ended = WaitFor([&] { return !source->IsPlaying(); },
                                   std::chrono::milliseconds(1500));
        const double endedAt = ended ? clock.Now() - faulted : -1.0;
        source->Stop();
        TerminateAudioDevice();
        WriteNumbers(r.numbers, {played, faulted, endedAt});
    }));

    const std::vector<double> numbers = ReadNumbers(r.numbers);
    ASSERT_EQ(numbers.size(), 3u);
    const Pcm out = ReadWav(r.render);
    ASSERT_EQ(out.channels, 2);
    const long onset = FirstAbove(out, 0.05);
    ASSERT_GE(onset, 0) << "nothing was heard";
    // Host times map onto the render through the moment the tone began.
    const double toRender = Seconds(onset) - numbers[0];
    const double faultAt = numbers[1] + toRender;
    const double reference = ToneLevel(out, 0, LoopTone, {Seconds(onset) + 0.1, faultAt - 0.1});
    ASSERT_GT(reference, 0.1) << "the tone did not play before the fault";

    const RenderSorting all = SortRender(out, 0.0, reference);
    const RenderSorting after = SortRender(out, faultAt, reference);
    Figure("file changes under a looping source",
           "%s: %s %.2f s after the fault, %.2f s of tone and %.2f s of "
           "silence after it, %d windows of noise (largest step RMS %.4f, the tone's %.4f)",
           name.c_str(), numbers[2] < 0 ? "still playing" : "ended",
           numbers[2] < 0 ? 1.5 : numbers[2], after.toneSeconds, after.silentSeconds,
           all.noiseWindows, all.largestStepRms,
           StepRms(out, 0, {Seconds(onset) + 0.1, faultAt - 0.1}));
    EXPECT_EQ(all.noiseWindows, 0)
        << "sound that is not the file's tone was rendered: garbage played as samples";
    // The other sound written over the file, in any window after the fault.
    double otherLevel = 0.0;
    for (double at = faultAt; at + 0.05 <= out.Seconds(); at += 0.05)
        otherLevel = std::max(otherLevel, ToneLevel(out, 0, OtherTone, {at, at + 0.05}));
    EXPECT_LT(otherLevel, 0.1 * reference) << "the sound written over the file was played";
}

// Every format's decoder rewinds the file it holds open, so a file that is
// deleted or replaced plays on. Ogg, MP3 and FLAC lose sync on bytes written
// over them and end; WAV and AIFF, whose bytes are the samples, see that
// their file was written to at a length it did not grow to, and end there.
// The others end or play what is left.
constexpr const char* ChangedFormats[] = {"wav", "ogg", "mp3", "flac", "aiff"};
constexpr FileFault Faults[] = {FileFault::Deleted, FileFault::TruncatedToHalf, FileFault::Emptied,
                                FileFault::OverwrittenWithGarbage, FileFault::ReplacedByGarbage};
// Written over in place at the same length, header kept: WAV and what
// libsndfile reads see that their file was written to at a length it did
// not grow to, and end.
constexpr const char* RewrittenFormats[] = {"wav", "flac", "aiff"};
constexpr FileFault Rewrites[] = {FileFault::SamplesRewrittenUnderHeader,
                                  FileFault::OtherSoundWrittenOver};

std::vector<FileChangeCase> FileChangeCases() {
    std::vector<FileChangeCase> cases;
    for (const char* format : ChangedFormats)
        for (FileFault fault : Faults) cases.push_back({format, fault});
    for (const char* format : RewrittenFormats)
        for (FileFault fault : Rewrites) cases.push_back({format, fault});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Survived, FileChangesUnderPlayback, ::testing::ValuesIn(FileChangeCases()),
                         TestName);

// ---------------------------------------------------------------------------
// A recorder on a disk that fills up.

constexpr std::uint64_t Block = CaptureBlockBytes;

double DataSeconds(std::uint64_t bytes) { return static_cast<double>(bytes) / (2.0 * CaptureRate); }

// A tmpfs of its own, unmounted when it goes. Mounting needs root.
class SmallDisk {
public:
    SmallDisk(const std::string& folder, std::uint64_t bytes) : folder_(folder) {
        fs::create_directory(folder);
        const std::string options = "size=" + std::to_string(bytes);
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0) {
            mounted_ = true;
        } else {
            problem_ = std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Problem() const { return problem_; }
    std::string File(const std::string& name) const { return folder_ + "/" + name; }
    std::uint64_t FreeBytes() const {
        struct statvfs state {};
        return statvfs(folder_.c_str(), &state) == 0
                   ? std::uint64_t{state.f_bavail} * state.f_frsize
                   : 0;
    }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string problem_;
};

class FullDisk : public PulseServerTest {
protected:
    void SetUp() override {
        PulseServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!disk.Mounted())
            GTEST_SKIP() << "cannot mount a 128 KiB tmpfs (" << disk.Problem()
                         << "); it needs root";
    }

    static constexpr std::uint64_t DiskBytes = 128 * 1024;
    TempDir dir;
    SmallDisk disk{dir.File("disk"), DiskBytes};
    std::string base = disk.File("take");
    std::string path = base + ".wav";
};

// The recorder writes until the disk refuses a block, then stops moving
// data and leaves a valid WAVE file of every whole frame that fit. The host
// tells from the file: its header counts less sound than the time it
// recorded (the recorder's operations report nothing).
TEST_F(FullDisk, ARecorderStopsCleanlyWithAValidFileOfWhatFit) {
    ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        Recorder* recorder = device->CreateRecorder(base);
        ASSERT_NE(recorder, nullptr);
        const auto started = std::chrono::steady_clock::now();
        recorder->StartRecording();
        // 128 KiB hold about 3 s of sound.
        EXPECT_TRUE(WaitFor([&] { return disk.FreeBytes() < Block; }, std::chrono::seconds(15)))
            << "the disk never filled";
        const double filledAt = SecondsSince(started);
        // The block that did not fit ends the writing; the worker leaves the
        // file complete.
        EXPECT_TRUE(WaitFor([&] { return IsCompleteRecording(path); }));
        recorder->StopRecording();
        const double recorded = SecondsSince(started);
        std::uint32_t dataBytes = 0;
        EXPECT_TRUE(IsCompleteRecording(path, &dataBytes));
        Figure("recorder on a full disk",
               "%llu-byte tmpfs full after %.2f s; %u bytes (%.3f s) of sound kept, "
               "%.3f s recorded: %.3f s refused by the disk",
               static_cast<unsigned long long>(DiskBytes), filledAt, dataBytes,
               DataSeconds(dataBytes), recorded, recorded - DataSeconds(dataBytes));
        TerminateAudioDevice();
    }));
    std::uint32_t dataBytes = 0;
    ASSERT_TRUE(IsCompleteRecording(path, &dataBytes));
    // Everything but the last, partly written block and the file system's
    // own bookkeeping fit.
    EXPECT_GT(dataBytes + 46 + 2 * Block, DiskBytes - 8192);
    const Pcm pcm = ReadWav(path);
    EXPECT_EQ(pcm.Frames(), dataBytes / 2);
}

// A disk too full for even the header: the host still gets a recorder, and
// no file is left (a file shorter than its header would be no WAVE file).
TEST_F(FullDisk, ADiskWithoutRoomForTheHeaderLeavesNoFile) {
    {
        std::ofstream filler(disk.File("filler"), std::ios::binary);
        const std::vector<char> page(4096, 'x');
        while (filler.write(page.data(), static_cast<std::streamsize>(page.size()))) {
        }
    }
    // tmpfs hands out whole pages; the last one may still take a few bytes.
    fs::resize_file(disk.File("filler"), fs::file_size(disk.File("filler")) / 4096 * 4096);
    ASSERT_LT(disk.FreeBytes(), 46u);
    ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        Recorder* recorder = device->CreateRecorder(base);
        ASSERT_NE(recorder, nullptr);
        recorder->StartRecording();
        recorder->StopRecording();
        TerminateAudioDevice();
    }));
    EXPECT_FALSE(fs::exists(path));
}

// ---------------------------------------------------------------------------
// The sound server killed, by its process id, under sources and a recorder.

// A server of its own, to kill.
class KilledServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PulseServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
        server = std::make_unique<PulseServer>();
        ASSERT_TRUE(server->Running()) << server->Problem();
        WriteWav(tone, Sine(660.0, 0.5, RenderRate, 1, 0.3), 1, RenderRate);
    }

    // A call into OpenAL that hangs on the dead server holds the child until
    // it is killed: 30 s is plenty to see it.
    ScenarioOptions Scenario() const {
        ScenarioOptions options = server->Scenario();
        options.timeout = std::chrono::seconds(30);
        return options;
    }

    void Kill() { ASSERT_EQ(kill(server->Pid(), SIGKILL), 0); }

    std::unique_ptr<PulseServer> server;
    TempDir dir;
    std::string tone = dir.File("tone.wav");
    std::string base = dir.File("take");
    std::string path = base + ".wav";
};

// Four sources play into the server and a recorder captures them when the
// server dies: StopRecording and TerminateAudioDevice return at once, and
// the recording holds what was captured until then.
TEST_F(KilledServer, StopAndTerminateReturnAndTheRecordingIsValid) {
    ASSERT_TRUE(RunScenario(Scenario(), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        std::vector<SoundSource*> sources;
        for (int i = 0; i < 4; ++i) {
            sources.push_back(device->CreateSource());
            ASSERT_NE(sources.back(), nullptr);
            ASSERT_TRUE(sources.back()->Play(tone, true));
        }
        Recorder* recorder = device->CreateRecorder(base);
        ASSERT_NE(recorder, nullptr);
        const auto started = std::chrono::steady_clock::now();
        recorder->StartRecording();
        EXPECT_TRUE(WaitForMoreData(path, 10 * Block, std::chrono::seconds(15)));
        const double killedAt = SecondsSince(started);
        Kill();
        const auto killed = std::chrono::steady_clock::now();
        const bool silent = WaitFor([&] {
            for (SoundSource* source : sources) {
                if (source->IsPlaying()) return false;
            }
            return true;
        });
        const double silentAfter = SecondsSince(killed);

        auto before = std::chrono::steady_clock::now();
        recorder->StopRecording();
        const double stopTook = SecondsSince(before);
        before = std::chrono::steady_clock::now();
        TerminateAudioDevice();
        const double terminateTook = SecondsSince(before);

        std::uint32_t dataBytes = 0;
        EXPECT_TRUE(IsCompleteRecording(path, &dataBytes));
        Figure("sound server killed",
               "at %.3f s of recording: %.3f s recorded (%.3f s lost); sources %s after "
               "%.3f s; StopRecording %.4f s, TerminateAudioDevice %.4f s",
               killedAt, DataSeconds(dataBytes), killedAt - DataSeconds(dataBytes),
               silent ? "not playing" : "still playing", silentAfter, stopTook, terminateTook);
        EXPECT_NEAR(DataSeconds(dataBytes), killedAt, 0.4);
    }));
    std::uint32_t dataBytes = 0;
    ASSERT_TRUE(IsCompleteRecording(path, &dataBytes));
    // What the sources played reached the recording.
    EXPECT_GT(ToneSeconds(ReadWav(path), 660.0), 0.5);
}

// Once the device is gone, OpenAL stops every source. A worker that took
// each stop for a queue that ran dry would refill and restart it for ever
// (decoding at a whole core, GetElapsed jumping about): the engine asks
// ALC_CONNECTED when it finds its source stopped and ends the playback, and
// Play answers false on a device that is gone.
TEST_F(KilledServer, SourcesWhoseDeviceIsGoneReportNotPlayingAndKeepStill) {
    const std::string longTone = dir.File("long.wav");
    WriteWav(longTone, Sine(440.0, 5.0, RenderRate, 1, 0.3), 1, RenderRate);
    ASSERT_TRUE(RunScenario(Scenario(), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        SoundSource* looping = device->CreateSource();
        SoundSource* once = device->CreateSource();
        ASSERT_TRUE(looping != nullptr && once != nullptr);
        ASSERT_TRUE(looping->Play(tone, true));
        ASSERT_TRUE(once->Play(longTone, false));
        Hold(*looping, 0.3);
        Kill();
        EXPECT_TRUE(WaitFor([&] { return !looping->IsPlaying() && !once->IsPlaying(); }))
            << "a source of the dead device reports playing";
        // The worker ends each playback within a pass of finding its device
        // gone (its position then reads 0): that, or a position that stands
        // still, is keeping still; refilling on is not.
        EXPECT_TRUE(WaitFor([&] {
            return looping->GetDuration() == 0.0f && once->GetDuration() == 0.0f;
        })) << "a playback of the dead device goes on";
        const float loopingAt = looping->GetElapsed();
        const float onceAt = once->GetElapsed();
        const std::clock_t cpu = std::clock();
        EXPECT_FALSE(WaitFor(
            [&] {
                return looping->IsPlaying() || once->IsPlaying() ||
                       looping->GetElapsed() != loopingAt || once->GetElapsed() != onceAt;
            },
            std::chrono::seconds(1)))
            << "a source of the dead device moves on";
        const double cpuSeconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
        Figure("sources of a dead device",
               "elapsed %.3f s and %.3f s when found stopped, then %.3f s and %.3f s "
               "a second later; %.2f s of CPU in that second",
               loopingAt, onceAt, looping->GetElapsed(), once->GetElapsed(), cpuSeconds);
        EXPECT_FALSE(looping->Play(tone, true)) << "Play on a device that is gone answered true";
        TerminateAudioDevice();
    }));
}

// ---------------------------------------------------------------------------
// More sources than OpenAL has, many at once, and many device lifetimes.

// OpenAL Soft offers 256 sources: the first 256 play, every Play after them
// answers false at once, and the 256 play on undisturbed.
TEST(TooManySources, PlayBeyondTheLimitAnswersFalseAndTheFirstPlayOn) {
    TempDir dir;
    const std::string tone = dir.File("tone.wav");
    WriteWav(tone, Sine(440.0, 0.5, RenderRate, 1), 1, RenderRate);
    OnNullDevice([&](AudioDevice& device) {
        ALCint mono = 0;
        ALCint stereo = 0;
        ALCdevice* openAl = alcGetContextsDevice(alcGetCurrentContext());
        alcGetIntegerv(openAl, ALC_MONO_SOURCES, 1, &mono);
        alcGetIntegerv(openAl, ALC_STEREO_SOURCES, 1, &stereo);
        const int limit = mono + stereo;
        ASSERT_GT(limit, 0);
        std::vector<SoundSource*> sources;
        double slowestRefusal = 0.0;
        int refused = 0;
        for (int i = 0; i < 300; ++i) {
            SoundSource* source = device.CreateSource();
            ASSERT_NE(source, nullptr);
            const auto before = std::chrono::steady_clock::now();
            const bool played = source->Play(tone, true);
            EXPECT_EQ(played, i < limit) << "source " << i << " of an OpenAL with " << limit;
            if (!played) {
                slowestRefusal = std::max(slowestRefusal, SecondsSince(before));
                ++refused;
            }
            sources.push_back(source);
        }
        // Past several loop points of every source that plays: each
        // playback stays alive (a looping one never ends by itself). A
        // source seen stopped for a moment is one whose worker fell behind
        // and restarted it; under the sanitizers 256 workers do.
        const auto hold = std::chrono::steady_clock::now();
        int ended = 0;
        long dryMoments = 0;
        while (SecondsSince(hold) < 1.0) {
            for (int i = 0; i < limit; ++i) {
                SoundSource* source = sources[static_cast<std::size_t>(i)];
                ended += source->GetDuration() == 0.0f ? 1 : 0;
                dryMoments += source->IsPlaying() ? 0 : 1;
            }
        }
        std::string silent;
        const bool allPlay = WaitFor([&] {
            silent.clear();
            for (int i = 0; i < limit; ++i) {
                SoundSource* source = sources[static_cast<std::size_t>(i)];
                if (!source->IsPlaying()) {
                    silent += " " + std::to_string(i) +
                              (source->GetDuration() == 0.0f ? " (ended)" : "");
                }
            }
            return silent.empty();
        });
        EXPECT_EQ(ended, 0) << "a playback within the limit ended";
        EXPECT_TRUE(allPlay) << "sources within the limit do not play:" << silent;
        const auto before = std::chrono::steady_clock::now();
        TerminateAudioDevice();
        Figure(
            "300 sources",
            "OpenAL offers %d; %d played, %d refused (slowest refusal %.5f s); in 1 s %ld "
            "moments a playing source was seen run dry, %d sightings of an ended playback; not playing after "
            "it:%s; TerminateAudioDevice under %d looping sources %.3f s",
            limit, 300 - refused, refused, slowestRefusal, dryMoments, ended,
            silent.empty() ? " none" : silent.c_str(), limit, SecondsSince(before));
        ASSERT_NE(InitAudioDevice(), nullptr);  // for OnNullDevice's terminate
    });
}

// OpenAL keeps one error per context, shared by every thread. A worker that
// judged its buffer uploads by alGetError would read a value refused on
// another source (a negative gain, here) as its own upload failing and end
// its playback as if the file had ended (every one of these four short
// loops did, in 1 s of such calls): the engine tells a refused upload by
// the buffer itself.
TEST(TooManySources, OneSourcesRefusedValueEndsNoOtherPlayback) {
    TempDir dir;
    const std::string tone = dir.File("short.wav");
    // Shorter than a block: the worker uploads on almost every pass.
    WriteWav(tone, Sine(440.0, 0.05, RenderRate, 1), 1, RenderRate);
    OnNullDevice([&](AudioDevice& device) {
        std::vector<SoundSource*> looping;
        for (int i = 0; i < 4; ++i) {
            looping.push_back(device.CreateSource());
            ASSERT_TRUE(looping.back()->Play(tone, true));
        }
        SoundSource* other = device.CreateSource();
        ASSERT_NE(other, nullptr);
        const auto started = std::chrono::steady_clock::now();
        long calls = 0;
        while (SecondsSince(started) < 1.0) {
            other->SetGain(-1.0f);
            ++calls;
        }
        int ended = 0;
        for (SoundSource* source : looping) ended += source->GetDuration() == 0.0f ? 1 : 0;
        Figure("refused values",
               "%ld refused SetGain calls on another source in 1 s: %d of 4 looping playbacks "
               "ended",
               calls, ended);
        EXPECT_EQ(ended, 0) << "another source's refused value ended a looping playback";
    });
}

class TerminateUnderLoad : public PulseServerTest {};

// Terminating while 128 sources play and three recorders run ends every
// playback and finishes every recording.
TEST_F(TerminateUnderLoad, OneHundredTwentyEightSourcesAndThreeRecorders) {
    TempDir dir;
    const std::string tone = dir.File("tone.wav");
    WriteWav(tone, Sine(440.0, 0.5, RenderRate, 1, 0.05), 1, RenderRate);
    const std::vector<std::string> takes = {dir.File("one"), dir.File("two"), dir.File("three")};
    ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);
        for (int i = 0; i < 128; ++i) {
            SoundSource* source = device->CreateSource();
            ASSERT_NE(source, nullptr);
            ASSERT_TRUE(source->Play(tone, true)) << "source " << i;
        }
        for (const std::string& take : takes) {
            Recorder* recorder = device->CreateRecorder(take);
            ASSERT_NE(recorder, nullptr);
            recorder->StartRecording();
        }
        for (const std::string& take : takes)
            EXPECT_TRUE(WaitForMoreData(take + ".wav", 3 * Block));
        const auto before = std::chrono::steady_clock::now();
        TerminateAudioDevice();
        const double took = SecondsSince(before);
        std::string sizes;
        for (const std::string& take : takes) {
            std::uint32_t dataBytes = 0;
            EXPECT_TRUE(IsCompleteRecording(take + ".wav", &dataBytes));
            sizes += " " + std::to_string(DataSeconds(dataBytes)).substr(0, 5) + " s";
        }
        Figure("terminate under load",
               "128 sources and 3 recorders ended in %.3f s; recordings of%s", took, sizes.c_str());
    }));
    for (const std::string& take : takes) {
        std::uint32_t dataBytes = 0;
        EXPECT_TRUE(IsCompleteRecording(take + ".wav", &dataBytes));
        EXPECT_GE(dataBytes, 3 * Block);
    }
}

// Many lives of the device, a source played in each: the process holds no
// more file descriptors at the end than after the first few (which load
// what stays loaded: libraries, OpenAL's configuration), and no more memory
// than allocator noise.
TEST(DeviceLifetimes, InitsAndTerminatesLeaveMemoryAndDescriptorsFlat) {
    TempDir dir;
    const std::string tone = dir.File("tone.wav");
    WriteWav(tone, Sine(440.0, 0.2, RenderRate, 1), 1, RenderRate);
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [&] {
        // OpenAL Soft's null backend takes 12 ms to close (its mixer thread
        // sleeps a period before it sees the end), so a thousand lives take
        // 12 s: the suite runs fewer, OSTREL_DEVICE_LIFETIMES=1000 all.
        const int Cycles = static_cast<int>(NumberFromEnvironment("OSTREL_DEVICE_LIFETIMES", 250));
        const int WarmUp = std::min(50, Cycles / 2);
        long residentAfterWarmUp = 0;
        int descriptorsAfterWarmUp = 0;
        const auto started = std::chrono::steady_clock::now();
        for (int cycle = 1; cycle <= Cycles; ++cycle) {
            AudioDevice* device = InitAudioDevice();
            ASSERT_NE(device, nullptr) << "cycle " << cycle;
            SoundSource* source = device->CreateSource();
            ASSERT_NE(source, nullptr);
            ASSERT_TRUE(source->Play(tone, cycle % 2 == 0)) << "cycle " << cycle;
            TerminateAudioDevice();
            if (cycle == WarmUp) {
                residentAfterWarmUp = ResidentKilobytes();
                descriptorsAfterWarmUp = OpenDescriptors();
            }
        }
        const long resident = ResidentKilobytes();
        const int descriptors = OpenDescriptors();
        Figure("device lifetimes",
               "%d in %.2f s; after %d: %ld KiB resident, %d descriptors; after %d: %ld KiB "
               "(%+ld), %d descriptors",
               Cycles, SecondsSince(started), WarmUp, residentAfterWarmUp, descriptorsAfterWarmUp,
               Cycles, resident, resident - residentAfterWarmUp, descriptors);
        EXPECT_EQ(descriptors, descriptorsAfterWarmUp);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The sanitizers keep freed memory aside on purpose. Elsewhere the
        // heap settles within a few hundred lives (8 KiB more in use by the
        // 500th, none after), while a leak of a single OpenAL buffer's
        // block (4410 bytes) a life would add over 800 KiB here.
        EXPECT_LT(resident - residentAfterWarmUp, 1L * (Cycles - WarmUp));
#endif
    }));
}

}  // namespace
}  // namespace ostrel::test
