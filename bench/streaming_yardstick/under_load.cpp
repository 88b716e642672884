/*
 * Plays looping streams on a few cores that are also kept busy by spinning processes, and reports
 * how often the audio ran dry. It pins itself first, so that everything it starts shares those
 * cores, forks one hog per core, opens the device, proves on a source of its own that the watch
 * can see an underrun, and then polls the real streams for the set time. Every way out after the
 * hogs have started must call endHogs, or they would go on spinning.
 */
#include "under_load.h"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "source_watch.h"
#include "streams.h"
#include "support/clock.h"
#include "support/cpu_time.h"

namespace ostrel::bench::yardstick {

namespace {

// One 20480-byte buffer of 16-bit stereo at 44.1 kHz.
constexpr double BufferSeconds = 20480.0 / (44100.0 * 4.0);

// An empty list means the affinity could not be read; the check on the number of cores then ends
// the run.
std::vector<int> AllowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cores.push_back(cpu);
    }
    return cores;
}

// Applies to the calling thread and is inherited by the threads and child processes it creates
// afterwards, so it must come before the hogs and the device.
bool PinTo(const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cores) CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// A process that spins on one core until it is killed.
pid_t StartHog(int core) {
    const pid_t child = fork();
    // The parent returns here with the child's id, or -1 when fork failed; the child goes on below
    // and never returns.
    if (child != 0) return child;
    PinTo({core});
    // Volatile forces a real load and store on each pass, so the loop cannot be optimised away.
    volatile unsigned long spin = 0;
    for (;;) spin = spin + 1;
}

// Checks the instrument before relying on its zeros: a source of its own
// with one 10 ms buffer runs dry at once, and the watch must see it.
bool WatchSeesARunDrySource() {
    ALuint source = 0;
    ALuint buffer = 0;
    alGenSources(1, &source);
    alGenBuffers(1, &buffer);
    // 441 frames at 44100 Hz are 10 ms, times two channels makes 882 samples.
    std::vector<short> silence(441 * 2, 0);
    alBufferData(buffer, AL_FORMAT_STEREO16, silence.data(),
                 static_cast<ALsizei>(silence.size() * sizeof(short)), 44100);
    alSourceQueueBuffers(source, 1, &buffer);
    bool seen = false;
    {
        // The watch needs a current context, so the device must be open before this check runs.
        SourceWatch watch({source});
        watch.Arm();
        alSourcePlay(source);
        const double deadline = WallSeconds() + 2.0;
        while (watch.Available() && watch.Underruns() == 0 && WallSeconds() < deadline)
            Sleep(0.001);
        // Exactly one: the source plays a single buffer once, so a second event would mean the
        // count cannot be relied on. Without events the loop is skipped and this is false.
        seen = watch.Underruns() == 1;
        watch.Disarm();
    }
    alSourceStop(source);
    // A buffer cannot be deleted while a source still holds it. Deleting the source as well keeps
    // it out of the list of existing sources that the main watch is built from.
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    return seen;
}

}  // namespace

int RunUnderLoad(const LoadSettings& settings, const char* program) {
    std::vector<int> cores = AllowedCores();
    if (static_cast<int>(cores.size()) < settings.cores) {
        std::fprintf(stderr, "%s: %d cores wanted, %zu allowed\n", program, settings.cores,
                     cores.size());
        return 1;
    }
    // What `taskset -c` does, for a run started without it.
    cores.resize(static_cast<std::size_t>(settings.cores));
    if (!PinTo(cores)) {
        std::fprintf(stderr, "%s: cannot pin this process to %d cores\n", program, settings.cores);
        return 1;
    }
    // The hogs come first, before this process has a thread to lose in fork.
    std::vector<pid_t> hogs;
    for (int core : cores) {
        const pid_t hog = StartHog(core);
        // A failed fork gives -1, and passing that to kill would signal every process this one may
        // signal.
        if (hog > 0) hogs.push_back(hog);
    }
    const auto endHogs = [&hogs] {
        // All are killed before any is waited for, so they end together; the wait leaves no
        // zombies, and the cleared list makes a second call do nothing.
        for (pid_t hog : hogs) kill(hog, SIGKILL);
        for (pid_t hog : hogs) waitpid(hog, nullptr, 0);
        hogs.clear();
    };

    std::string cpuList;
    for (int core : cores) cpuList += (cpuList.empty() ? "" : ",") + std::to_string(core);
    std::printf(
        "Under load: %d looping Ogg streams on cores %s beside %zu spinning processes (one per core), "
        "%.0f s\n",
        settings.streams, cpuList.c_str(), hogs.size(), settings.seconds);
    // Puts the heading out before the long wait, also when the output is a pipe or a file.
    std::fflush(stdout);

    std::unique_ptr<Streams> streams = MakeOstrelStreams();
    if (!streams->OpenDevice() || !streams->Create(settings.streams)) {
        endHogs();
        std::fprintf(stderr, "%s: the device or its sources could not be opened\n", program);
        return 1;
    }
    if (!WatchSeesARunDrySource()) {
        streams->Close();
        endHogs();
        std::printf(
            "the underrun watch did not see a source run dry: its count would mean nothing\n");
        return 1;
    }
    std::printf("underrun watch                  sees a source that runs dry (checked first)\n");
    int started = 0;
    // A stream that fails to start does not end the run; it is missing from `started`, which the
    // report uses for its stream-seconds.
    for (int i = 0; i < settings.streams; ++i) started += streams->Play(i, settings.path) ? 1 : 0;
    int underruns = 0;
    int unrecovered = 0;
    double lost = 0.0;
    double longest = 0.0;
    bool watched = false;
    double cpuShare = 0.0;
    {
        // The block ends the watch before Close, so its events are switched off while the context
        // exists and the stops made by closing are not counted.
        SourceWatch watch(streams->SourceNames());
        watched = watch.Available();
        watch.Arm();
        const double wall0 = WallSeconds();
        const double cpu0 = ProcessCpuSeconds();
        while (WallSeconds() - wall0 < settings.seconds) {
            // Polling every millisecond keeps the error on each measured gap to about that, as far
            // as the loaded cores let this thread run.
            Sleep(0.001);
            watch.Poll();
        }
        cpuShare = (ProcessCpuSeconds() - cpu0) / (WallSeconds() - wall0);
        watch.Disarm();
        underruns = watch.Underruns();
        unrecovered = watch.Unrecovered();
        lost = watch.LostSeconds();
        longest = watch.LongestGapSeconds();
    }
    streams->Close();
    endHogs();

    if (!watched) {
        std::printf("OpenAL reports no events (AL_SOFTX_events): underruns cannot be seen here\n");
        return 1;
    }
    std::printf("streams started                 %d of %d\n", started, settings.streams);
    std::printf("this process's CPU              %.0f%% of one core (the hogs take the rest)\n",
                cpuShare * 100);
    std::printf("underruns                       %d in %.0f stream-seconds\n", underruns,
                settings.seconds * started);
    std::printf(
        "audio lost to them              %.1f ms in all, longest gap %.1f ms, %d not recovered\n",
        lost * 1e3, longest * 1e3, unrecovered);
    // The longest gap covers recovered sources only, so both tests are needed. One buffer is 20480
    // / 176400 s, about 116 ms: a longest gap of 90 ms with none unrecovered prints yes.
    std::printf("recovered within one buffer     %s (one buffer is %.0f ms)\n",
                unrecovered == 0 && longest <= BufferSeconds ? "yes" : "no", BufferSeconds * 1e3);
    // Zero says that the measurement could be made, whether or not there were underruns.
    return 0;
}

}  // namespace ostrel::bench::yardstick
