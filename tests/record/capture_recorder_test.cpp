// Records from a real capture device: the monitor of a private PulseAudio
// server's null sink, into which the tests play known tones. Every recorder
// runs in a scenario child, because OpenAL Soft reads its configuration once
// per process.

#include <gtest/gtest.h>

#include <AL/al.h>
#include <dlfcn.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "decoders/wave/wav_decoder.h"
#include "platform/thread.h"
#include "record/capture_recorder.h"
#include "runtime/staging_buffer.h"
#include "runtime/worker_threads.h"
#include "support/pulse_server.h"
#include "support/recording_checks.h"
#include "support/scenario.h"
#include "support/signal_analysis.h"
#include "support/wav_file.h"

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t Block = CaptureBlockBytes;
constexpr double BlockSeconds = CaptureBlockSeconds;

// What a recorder needs of the library's process-wide state, set up the way
// InitAudioDevice does it, inside a scenario child.
struct RecorderRuntime {
    RecorderRuntime() {
        PrepareSmallObjectAllocator();
        StartThreadRuntime();
    }
    ~RecorderRuntime() { StopThreadRuntime(); }
    RecorderRuntime(const RecorderRuntime&) = delete;
    RecorderRuntime& operator=(const RecorderRuntime&) = delete;
};

// The library's own WAVE decoder, libsndfile and sox must all read a
// recording as the header says.
void ExpectReadersAgree(const std::string& path, std::uint32_t dataBytes) {
    const std::uint64_t frames = dataBytes / 2;

    PrepareSmallObjectAllocator();
    WavDecoder decoder;
    ASSERT_TRUE(decoder.Open(path.c_str()));
    EXPECT_EQ(decoder.GetFormat(), AL_FORMAT_MONO16);
    EXPECT_EQ(decoder.GetFrequency(), CaptureRate);
    std::uint64_t decoded = 0;
    for (PcmBlock block = decoder.Read(); !block.empty(); block = decoder.Read())
        decoded += block.size();
    EXPECT_EQ(decoded, dataBytes) << "WavDecoder";

    // libsndfile is loaded at run time, as the library itself does.
    if (void* sndfile = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL)) {
        using Open = SNDFILE* (*)(const char*, int, SF_INFO*);
        using Close = int (*)(SNDFILE*);
        auto open = reinterpret_cast<Open>(dlsym(sndfile, "sf_open"));
        auto close = reinterpret_cast<Close>(dlsym(sndfile, "sf_close"));
        ASSERT_TRUE(open != nullptr && close != nullptr);
        SF_INFO info{};
        SNDFILE* file = open(path.c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr) << "libsndfile cannot open " << path;
        if (file != nullptr) {
            EXPECT_EQ(info.channels, 1);
            EXPECT_EQ(info.samplerate, CaptureRate);
            EXPECT_EQ(static_cast<std::uint64_t>(info.frames), frames) << "libsndfile";
            close(file);
        }
        dlclose(sndfile);
    } else {
        ADD_FAILURE() << "libsndfile.so.1 is not installed";
    }

    const std::string command = "sox --i -s '" + path + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> sox(popen(command.c_str(), "r"), &pclose);
    ASSERT_TRUE(sox);
    char answer[256] = {};
    const std::size_t got = std::fread(answer, 1, sizeof answer - 1, sox.get());
    EXPECT_EQ(std::string(answer, got), std::to_string(frames) + "\n") << "sox --i -s";
}

// A stereo 44.1 kHz tone for paplay.
std::string MakeTone(const TempDir& dir, double frequency, double seconds, double amplitude = 0.5) {
    const std::string path = dir.File("tone-" + std::to_string(int(frequency)) + ".wav");
    WriteWav(path, Sine(frequency, seconds, 44100, 2, amplitude), 2, 44100);
    return path;
}

class CaptureRecorderTest : public PulseServerTest {
protected:
    TempDir dir;
    std::string base = dir.File("take");
    std::string path = base + ".wav";
};

TEST_F(CaptureRecorderTest, RecordsWhatIsPlayedIntoTheSink) {
    const std::string tone = MakeTone(dir, 1000.0, 1.0);
    ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
        RecorderRuntime runtime;
        CaptureRecorder recorder(base);
        ASSERT_TRUE(recorder.HasCaptureDevice());
        recorder.StartRecording();
        const pid_t player = server->StartClient({"paplay", tone});
        ASSERT_GT(player, 0);
        // While recording, the data grows a whole block at a time. A size
        // seen in the middle of one block's write ends on a page boundary:
        // the kernel grows the file page by page as it copies.
        int status = 0;
        bool played = false;
        EXPECT_TRUE(WaitFor(
            [&] {
                const std::uint64_t size = FileSize(path);
                EXPECT_TRUE((size - 46) % Block == 0 || size % 4096 == 0) << "size " << size;
                played = waitpid(player, &status, WNOHANG) == player;
                return played;
            },
            std::chrono::seconds(20)));
        EXPECT_TRUE(played && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "paplay failed";
        EXPECT_TRUE(WaitForMoreData(path, 3 * Block));
        recorder.StopRecording();
    }));

    std::uint32_t dataBytes = 0;
    ASSERT_TRUE(IsCompleteRecording(path, &dataBytes));
    const Pcm pcm = ReadWav(path);
    const double seconds = ToneSeconds(pcm, 1000.0);
    EXPECT_NEAR(seconds, 1.0, BlockSeconds) << "the tone's length in the recording";
    const double start = static_cast<double>(FirstAbove(pcm, 0.1)) / CaptureRate;
    const Window middle{start + 0.2, start + 0.8};
    EXPECT_NEAR(ToneLevel(pcm, 0, 1000.0, middle), 0.5, 0.1) << "played at half of full scale";
    EXPECT_LT(ToneLevel(pcm, 0, 1500.0, middle), 0.02);
    ExpectReadersAgree(path, dataBytes);
}

// Without a worker moving data, StopRecording still drains what the capture
// device buffered: at most its 4410 frames, and the end of what was played.
TEST_F(CaptureRecorderTest, StopWithoutAWorkerDrainsTheDevice) {
    const std::string tone = MakeTone(dir, 800.0, 0.5);
    for (const bool refuseWorker : {false, true}) {
        SCOPED_TRACE(refuseWorker ? "worker refused by the system" : "never started");
        ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
            RecorderRuntime runtime;
            CaptureRecorder recorder(base);
            if (refuseWorker) {
                platform::RefuseNextThreadStarts(1);
                recorder.StartRecording();
                EXPECT_EQ(recorder.WorkerId(), -1);
            }
            EXPECT_TRUE(server->RunClient({"paplay", tone}));
            recorder.StopRecording();
        }));
        std::uint32_t dataBytes = 0;
        ASSERT_TRUE(IsCompleteRecording(path, &dataBytes));
        EXPECT_GT(dataBytes, 0u);
        EXPECT_LE(dataBytes, 2 * Block) << "more than the capture buffer holds";
        EXPECT_GT(ToneSeconds(ReadWav(path), 800.0), 0.05);
    }
}

TEST_F(CaptureRecorderTest, StartsOnceAndStopsOnce) {
    const std::string tone = MakeTone(dir, 1000.0, 0.3);
    ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
        RecorderRuntime runtime;
        CaptureRecorder recorder(base);
        recorder.StartRecording();
        const int worker = recorder.WorkerId();
        EXPECT_GT(worker, 0);
        recorder.StartRecording();
        EXPECT_EQ(recorder.WorkerId(), worker);
        EXPECT_EQ(ListedWorkerCount(), 1) << "two starts, one worker";
        EXPECT_TRUE(server->RunClient({"paplay", tone}));
        EXPECT_TRUE(WaitForMoreData(path, 2 * Block));

        recorder.StopRecording();
        EXPECT_EQ(ListedWorkerCount(), 0);
        EXPECT_FALSE(recorder.HasFile());
        EXPECT_FALSE(recorder.HasCaptureDevice());
        const std::vector<std::uint8_t> finished = ReadFile(path);
        EXPECT_TRUE(IsCompleteRecording(path));

        recorder.StopRecording();
        recorder.StartRecording();
        EXPECT_EQ(ListedWorkerCount(), 0) << "a start after the stop started a worker";
        EXPECT_EQ(recorder.WorkerId(), worker);
        recorder.StopRecording();
        EXPECT_EQ(ReadFile(path), finished) << "the finished file was touched again";
    }));
}

// A recorder stopped before it was ever started has no file or device left:
// a later start must not run a worker on them.
TEST_F(CaptureRecorderTest, StartAfterAnUnstartedStopStartsNothing) {
    ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
        RecorderRuntime runtime;
        CaptureRecorder recorder(base);
        recorder.StopRecording();
        const std::vector<std::uint8_t> finished = ReadFile(path);
        recorder.StartRecording();
        EXPECT_EQ(recorder.WorkerId(), 0);
        EXPECT_EQ(ListedWorkerCount(), 0);
        recorder.StopRecording();
        EXPECT_EQ(ReadFile(path), finished);
    }));
    EXPECT_TRUE(IsCompleteRecording(path));
}

TEST_F(CaptureRecorderTest, DestructionFinishesAnUnstoppedRecording) {
    const std::string tone = MakeTone(dir, 1200.0, 0.5);
    ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
        RecorderRuntime runtime;
        {
            CaptureRecorder recorder(base);
            recorder.StartRecording();
            EXPECT_TRUE(server->RunClient({"paplay", tone}));
            EXPECT_TRUE(WaitForMoreData(path, 3 * Block));
        }
        EXPECT_EQ(ListedWorkerCount(), 0) << "the worker outlived its recorder";
    }));
    std::uint32_t dataBytes = 0;
    ASSERT_TRUE(IsCompleteRecording(path, &dataBytes));
    EXPECT_GE(dataBytes, 3 * Block);
    EXPECT_NEAR(ToneSeconds(ReadWav(path), 1200.0), 0.5, BlockSeconds);
}

// Names whose file cannot be created: the recorder exists, does nothing
// harmful, and leaves no file.
TEST_F(CaptureRecorderTest, UnwritableNamesGiveARecorderWithoutAFile) {
    fs::create_directory(dir.File("folder.wav"));
    const struct {
        const char* what;
        std::string base;
    } cases[] = {
        {"missing directory", dir.File("missing/take")},
        {"name of a directory", dir.File("folder")},
        {"name longer than a file name may be", dir.File(std::string(300, 'n'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
            RecorderRuntime runtime;
            {
                CaptureRecorder stopped(c.base);
                EXPECT_FALSE(stopped.HasFile());
                stopped.StartRecording();
                stopped.StopRecording();
                stopped.StopRecording();
            }
            {
                CaptureRecorder unstopped(c.base);
                unstopped.StartRecording();
            }
            EXPECT_EQ(ListedWorkerCount(), 0);
        }));
        std::error_code error;
        EXPECT_FALSE(fs::is_regular_file(c.base + ".wav", error));
    }
}

TEST_F(CaptureRecorderTest, AnyNameLengthAndRelativeNames) {
    // 251 characters make the longest file name the system allows (255 with
    // ".wav"); the deep one makes a path far longer than 256 characters.
    const std::string longest = dir.File(std::string(251, 'x'));
    const std::string folder = dir.File(std::string(200, 'd'));
    fs::create_directory(folder);
    const std::string deep = folder + "/" + std::string(240, 'y');
    // A larger file of the same name is replaced, not patched.
    WriteFile(dir.File("take.wav"), std::vector<std::uint8_t>(100000, 0xAB));

    ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
        RecorderRuntime runtime;
        ASSERT_EQ(chdir(dir.Path().c_str()), 0);
        for (const std::string& name : {longest, deep, std::string("take")}) {
            CaptureRecorder recorder(name);
            EXPECT_TRUE(recorder.HasFile()) << name.size() << " characters";
            recorder.StopRecording();
        }
    }));
    EXPECT_GT(deep.size() + 4, 256u);
    EXPECT_TRUE(IsCompleteRecording(longest + ".wav"));
    EXPECT_TRUE(IsCompleteRecording(deep + ".wav"));
    EXPECT_TRUE(IsCompleteRecording(dir.File("take.wav"))) << "relative to the current directory";
}

// A file that cannot grow (here: a file size limit, which fails writes the
// way a full disk does) ends the moving of data; the header still counts
// exactly the whole frames that reached the file.
TEST_F(CaptureRecorderTest, WriteFailureLeavesAHeaderThatMatchesTheData) {
    const struct {
        const char* what;
        rlim_t fileLimit;
        bool fileLeft;
        std::uint32_t dataBytes;
    } cases[] = {
        {"fails inside the third block, on an odd byte", 46 + 2 * Block + 1001, true,
         2 * Block + 1000},
        {"fails on the first block", 46, true, 0},
        {"not even the header fits", 20, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
            RecorderRuntime runtime;
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.fileLimit, c.fileLimit};
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
            CaptureRecorder recorder(base);
            recorder.StartRecording();
            // Silence from the idle sink is data too; the worker ends by
            // itself once the file refuses it.
            EXPECT_TRUE(WaitFor([] { return ListedWorkerCount() == 0; }))
                << "the worker went on after the write failed";
            recorder.StopRecording();
        }));
        if (!c.fileLeft) {
            EXPECT_FALSE(fs::exists(path)) << "an incomplete header was left behind";
            continue;
        }
        std::uint32_t dataBytes = 0;
        ASSERT_TRUE(IsCompleteRecording(path, &dataBytes));
        EXPECT_EQ(dataBytes, c.dataBytes);
    }
}

// The half frame of a failed write is cut from the recording itself, also
// when the host has moved to another directory since the recorder opened a
// relative name: a file of the same name there is none of its business.
TEST_F(CaptureRecorderTest, CuttingAHalfFrameFollowsTheFileNotItsName) {
    const std::string elsewhere = dir.File("elsewhere");
    fs::create_directory(elsewhere);
    const std::vector<std::uint8_t> stranger(100000, 0xAB);
    WriteFile(elsewhere + "/take.wav", stranger);
    ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
        RecorderRuntime runtime;
        ASSERT_EQ(chdir(dir.Path().c_str()), 0);
        signal(SIGXFSZ, SIG_IGN);
        const rlim_t fileLimit = 46 + 2 * Block + 1001;
        const rlimit limit{fileLimit, fileLimit};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        CaptureRecorder recorder("take");
        recorder.StartRecording();
        EXPECT_TRUE(WaitFor([] { return ListedWorkerCount() == 0; }));
        ASSERT_EQ(chdir(elsewhere.c_str()), 0);
        recorder.StopRecording();
    }));
    EXPECT_TRUE(ReadFile(elsewhere + "/take.wav") == stranger) << "another file was cut";
    std::uint32_t dataBytes = 0;
    ASSERT_TRUE(IsCompleteRecording(path, &dataBytes));
    EXPECT_EQ(dataBytes, 2 * Block + 1000);
}

TEST_F(CaptureRecorderTest, DataStopsAtTheSizeLimit) {
    ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
        RecorderRuntime runtime;
        // An odd limit is rounded down to whole frames.
        CaptureRecorder recorder(base, 3 * Block + 1001);
        recorder.StartRecording();
        EXPECT_TRUE(WaitFor([] { return ListedWorkerCount() == 0; }));
        recorder.StopRecording();
    }));
    std::uint32_t dataBytes = 0;
    ASSERT_TRUE(IsCompleteRecording(path, &dataBytes));
    EXPECT_EQ(dataBytes, 3 * Block + 1000);

    // The real limit keeps both 32-bit size fields from wrapping.
    EXPECT_LE(std::uint64_t{MaxRecordingBytes} + 38, std::uint64_t{UINT32_MAX});
    EXPECT_GT(std::uint64_t{MaxRecordingBytes} + 2 + 38, std::uint64_t{UINT32_MAX});
    EXPECT_EQ(MaxRecordingBytes % 2, 0u);
}

// The recorded length follows the wall clock: no block is lost or doubled.
TEST_F(CaptureRecorderTest, RecordedLengthFollowsTheClock) {
    constexpr std::uint64_t Seconds = 2;
    ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
        RecorderRuntime runtime;
        CaptureRecorder recorder(base);
        // Capture starts as construction ends (opening a PulseAudio stream
        // takes a while, much longer under the sanitizers).
        const auto begin = std::chrono::steady_clock::now();
        recorder.StartRecording();
        EXPECT_TRUE(WaitFor([&] { return FileSize(path) >= 46 + Seconds * 2 * CaptureRate; },
                            std::chrono::seconds(10)));
        recorder.StopRecording();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const double recorded = static_cast<double>(FileSize(path) - 46) / (2.0 * CaptureRate);
        std::printf("recorded %.3f s in %.3f s of wall clock (%+.1f ms)\n", recorded, wall,
                    (recorded - wall) * 1000.0);
        EXPECT_NEAR(recorded, wall, 1.5 * BlockSeconds);
    }));
    EXPECT_TRUE(IsCompleteRecording(path));
}

// What the header of a recording that is still being written (or whose
// writer died) says, next to what the file holds.
struct LiveHeader {
    std::uint32_t riffSize = 0;
    std::uint32_t dataSize = 0;
    std::uint64_t dataInFile = 0;  ///< bytes after the 46-byte header
    std::uint64_t Uncounted() const { return dataInFile - dataSize; }
};

// One read of the whole file: the header comes first, so it is never newer
// than the data read after it. Fails when the file is shorter than a header
// or its header counts more data than the file holds.
::testing::AssertionResult ReadLiveHeader(const std::string& path, LiveHeader& header) {
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    if (bytes.size() < 46)
        return ::testing::AssertionFailure() << path << ": " << bytes.size() << " bytes";
    header.riffSize = ReadLe32(bytes, 4);
    header.dataSize = ReadLe32(bytes, 42);
    header.dataInFile = bytes.size() - 46;
    if (header.dataSize > header.dataInFile || header.dataSize % 2 != 0) {
        return ::testing::AssertionFailure()
               << path << ": the header counts " << header.dataSize
               << " bytes of data, the file holds " << header.dataInFile;
    }
    return ::testing::AssertionSuccess();
}

double DataSeconds(std::uint64_t bytes) { return static_cast<double>(bytes) / (2.0 * CaptureRate); }

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The header is brought up to date while the recording runs: read while the
// worker writes, it never counts data the file lacks, and lags at most a
// second (plus the block being written) behind.
TEST_F(CaptureRecorderTest, HeaderKeepsUpWhileRecording) {
    ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
        RecorderRuntime runtime;
        CaptureRecorder recorder(base);
        recorder.StartRecording();
        int reads = 0;
        int updates = 0;
        std::uint64_t largestLag = 0;
        std::uint32_t lastCounted = 0;
        EXPECT_TRUE(WaitFor(
            [&] {
                LiveHeader header;
                EXPECT_TRUE(ReadLiveHeader(path, header));
                ++reads;
                largestLag = std::max(largestLag, header.Uncounted());
                if (header.dataSize != lastCounted) ++updates;
                lastCounted = header.dataSize;
                return header.dataSize >= 2 * CaptureRecorder::HeaderUpdateBytes;
            },
            std::chrono::seconds(15)))
            << "the header did not follow the data";
        // At most a second of data and the block being written when the
        // reader looked, before the header caught up with it.
        EXPECT_LE(largestLag, CaptureRecorder::HeaderUpdateBytes + Block);
        std::printf(
            "header read %d times while recording: %d updates seen, at most %.3f s of data uncounted\n",
            reads, updates, DataSeconds(largestLag));
        recorder.StopRecording();
    }));
    EXPECT_TRUE(IsCompleteRecording(path));
}

// Ends a child process when it goes, whatever failed before.
struct KillOnExit {
    pid_t pid;
    ~KillOnExit() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A host killed while it records (a crash, or a hang that ends in a kill, is
// the same for the file) leaves a recording every reader takes: the header
// counts the data up to its last update, at most a second behind the file.
TEST_F(CaptureRecorderTest, AKilledHostLeavesAReadableRecording) {
    const std::string tone = MakeTone(dir, 1000.0, 3.0);
    ASSERT_TRUE(RunScenario(server->Scenario(), [&] {
        std::fflush(nullptr);
        KillOnExit host{fork()};
        ASSERT_GE(host.pid, 0);
        if (host.pid == 0) {
            RecorderRuntime runtime;
            CaptureRecorder recorder(base);
            recorder.StartRecording();
            for (;;) pause();
        }
        const pid_t player = server->StartClient({"paplay", tone});
        // Killed between two header updates, 2.5 s of sound in.
        EXPECT_TRUE(WaitFor(
            [&] { return FileSize(path) >= 46 + 5 * CaptureRecorder::HeaderUpdateBytes / 2; },
            std::chrono::seconds(15)));
        kill(host.pid, SIGKILL);
        int status = 0;
        EXPECT_EQ(waitpid(host.pid, &status, 0), host.pid);
        EXPECT_TRUE(WIFSIGNALED(status));
        host.pid = -1;
        EXPECT_TRUE(PulseServer::WaitClient(player));
    }));
    LiveHeader header;
    ASSERT_TRUE(ReadLiveHeader(path, header));
    EXPECT_EQ(header.riffSize, header.dataSize + 38);
    EXPECT_GE(header.dataSize, 2 * CaptureRecorder::HeaderUpdateBytes);
    EXPECT_LT(header.Uncounted(), CaptureRecorder::HeaderUpdateBytes + Block);
    std::printf(
        "killed host: %.3f s of data in the file, %.3f s counted by its header, %.3f s uncounted\n",
        DataSeconds(header.dataInFile), DataSeconds(header.dataSize),
        DataSeconds(header.Uncounted()));
    ExpectReadersAgree(path, header.dataSize);
    // What the header counts holds the tone.
    EXPECT_GT(ToneSeconds(ReadWav(path), 1000.0), 1.5);
}

// The sound server is killed, by its process id, while a recorder uses it.
// Each case has a server of its own, which it kills. The worker ends by
// itself and leaves the file complete before the host does anything; the
// recorder's end then returns at once and calls nothing of the dead device.
TEST(RecorderWhoseServerDies, EndsAtOnceWithACompleteFile) {
    if (!PulseServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
    const struct {
        const char* what;
        bool start;  // StartRecording, or only the capture the constructor starts
        bool stop;   // StopRecording, or only the destructor
    } cases[] = {
        {"recording, then stopped", true, true},
        {"recording, then destroyed without a stop", true, false},
        {"capturing but never started, then stopped", false, true},
    };
    TempDir dir;
    const std::string tone = MakeTone(dir, 1000.0, 3.0);
    const std::string base = dir.File("take");
    const std::string path = base + ".wav";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PulseServer server;
        ASSERT_TRUE(server.Running()) << server.Problem();
        // A recorder that calls into the dead device hangs; no need to wait
        // the usual two minutes to see that.
        ScenarioOptions options = server.Scenario();
        options.timeout = std::chrono::seconds(30);
        ASSERT_TRUE(RunScenario(options, [&] {
            RecorderRuntime runtime;
            std::optional<CaptureRecorder> recorder;
            recorder.emplace(base);
            ASSERT_TRUE(recorder->HasCaptureDevice());
            const auto started = std::chrono::steady_clock::now();
            const pid_t player = server.StartClient({"paplay", tone});
            if (c.start) {
                recorder->StartRecording();
                EXPECT_TRUE(WaitForMoreData(path, 10 * Block, std::chrono::seconds(15)));
            }
            const double killedAt = SecondsSince(started);
            ASSERT_EQ(kill(server.Pid(), SIGKILL), 0);
            // The player fails once it sees its connection closed; OpenAL
            // sees the same then.
            EXPECT_FALSE(PulseServer::WaitClient(player));
            std::uint32_t dataBytes = 0;
            if (c.start) {
                EXPECT_TRUE(WaitFor([] { return ListedWorkerCount() == 0; }))
                    << "the worker went on after its server died";
                EXPECT_TRUE(recorder->LostCaptureDevice());
                EXPECT_TRUE(IsCompleteRecording(path, &dataBytes)) << "before the recorder's end";
            }
            const std::vector<std::uint8_t> before = ReadFile(path);

            const auto ending = std::chrono::steady_clock::now();
            if (c.stop) {
                recorder->StopRecording();
                EXPECT_FALSE(recorder->HasCaptureDevice());
                EXPECT_FALSE(recorder->HasFile());
            }
            recorder.reset();
            const double endTook = SecondsSince(ending);
            if (c.start) {
                EXPECT_EQ(ReadFile(path), before) << "the end wrote more after the device was gone";
                // The capture buffer and the server's latency are all that is lost.
                EXPECT_NEAR(DataSeconds(dataBytes), killedAt, 0.4);
            }
            std::printf(
                "%s: server killed %.3f s in, %.3f s recorded, the recorder's end took %.4f s\n",
                c.what, killedAt, DataSeconds(dataBytes), endTook);
        }));
        std::uint32_t dataBytes = 0;
        EXPECT_TRUE(IsCompleteRecording(path, &dataBytes));
        if (c.start) {
            EXPECT_GT(ToneSeconds(ReadWav(path), 1000.0), 0.5);
        }
    }
}

// OpenAL Soft's null backend opens for output but cannot capture.
TEST(CaptureRecorderWithoutDevice, StillWritesAValidEmptyFile) {
    TempDir dir;
    const std::string stopped = dir.File("stopped");
    const std::string unstopped = dir.File("unstopped");
    for (const Output output : {Output::Unavailable, Output::NullDevice}) {
        ASSERT_TRUE(RunScenario(WithOutput(output), [&] {
            RecorderRuntime runtime;
            {
                CaptureRecorder recorder(stopped);
                EXPECT_FALSE(recorder.HasCaptureDevice());
                EXPECT_TRUE(recorder.HasFile());
                recorder.StartRecording();
                recorder.StopRecording();
            }
            {
                CaptureRecorder recorder(unstopped);
                recorder.StartRecording();
            }
            EXPECT_EQ(ListedWorkerCount(), 0);
        }));
        for (const std::string& name : {stopped, unstopped}) {
            std::uint32_t dataBytes = 1;
            EXPECT_TRUE(IsCompleteRecording(name + ".wav", &dataBytes));
            EXPECT_EQ(dataBytes, 0u);
        }
    }
}

}  // namespace
}  // namespace ostrel::test
