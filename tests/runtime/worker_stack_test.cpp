// The workers' stack: a size chosen on purpose, below a transparent huge
// page, and at least four times what the deepest worker pass needs, which
// here is every decoder reading a whole file on a stack of a quarter of it.

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "decoders/decoder_choice.h"
#include "decoders/sndfile/sndfile_library.h"
#include "platform/sleep.h"
#include "platform/thread.h"
#include "runtime/staging_buffer.h"
#include "runtime/worker_threads.h"
#include "support/external_program.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel {
namespace {

// A quarter of what the workers must have at the least.
constexpr std::size_t QuarterStackBytes = 64 * 1024;
constexpr std::size_t HugePageBytes = 2 * 1024 * 1024;

std::size_t CurrentStackBytes() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    std::size_t bytes = 0;
    pthread_attr_getstacksize(&attributes, &bytes);
    pthread_attr_destroy(&attributes);
    return bytes;
}

struct StackProbe {
    std::atomic<std::size_t> bytes{0};
    static void Run(void* raw) { static_cast<StackProbe*>(raw)->bytes.store(CurrentStackBytes()); }
};

TEST(WorkerStack, IsChosenBelowAHugePageAndFourTimesWhatDecodersNeed) {
    ASSERT_EQ(StartThreadRuntime(), 1);
    StackProbe probe;
    const int id = CreateWorkerThread(&StackProbe::Run, &probe);
    ASSERT_GT(id, 0);
    EXPECT_EQ(WaitWorkerThread(id, WAIT_FOREVER), 1);
    StopThreadRuntime();
    EXPECT_GE(probe.bytes.load(), 4 * QuarterStackBytes);
    EXPECT_LT(probe.bytes.load(), HugePageBytes);
}

TEST(WorkerStack, ThreadsGetTheStackAskedForOrTheSystemDefault) {
    pthread_attr_t defaults;
    ASSERT_EQ(pthread_getattr_default_np(&defaults), 0);
    std::size_t systemDefault = 0;
    pthread_attr_getstacksize(&defaults, &systemDefault);
    pthread_attr_destroy(&defaults);

    // Sizes are rounded up to whole pages and to the system's least; glibc
    // may hand out a larger stack from its cache of ended threads' stacks.
    const auto least = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    const std::pair<std::size_t, std::size_t> cases[] = {
        {QuarterStackBytes + 1, QuarterStackBytes + 1}, {1, least}, {0, systemDefault}};
    for (const auto& [asked, atLeast] : cases) {
        StackProbe probe;
        std::shared_ptr<platform::Thread> thread = platform::Thread::Start(&StackProbe::Run, &probe,
                                                                           asked);
        ASSERT_NE(thread, nullptr) << asked;
        EXPECT_EQ(thread->Wait(-1), platform::WaitResult::Ended);
        EXPECT_GE(probe.bytes.load(), atLeast) << "asked for " << asked;
    }
}

struct DecodeJob {
    std::string path;
    std::size_t bytes = 0;
    bool opened = false;

    static void Run(void* raw) {
        auto* job = static_cast<DecodeJob*>(raw);
        std::unique_ptr<StreamDecoder> decoder = ChooseDecoder(job->path);
        if (!decoder || !decoder->Open(job->path.c_str())) return;
        job->opened = true;
        // Once through, and again after a rewind, as a looping playback does.
        for (int pass = 0; pass < 2; ++pass) {
            for (PcmBlock block = decoder->Read(); !block.empty(); block = decoder->Read()) {
                job->bytes += block.size();
            }
            decoder->Rewind();
        }
    }
};

TEST(WorkerStack, EveryDecoderReadsAWholeFileOnAQuarterOfIt) {
    OSTREL_REQUIRE_PROGRAM("oggenc", "vorbis-tools");
    OSTREL_REQUIRE_PROGRAM("lame", "lame");
    OSTREL_REQUIRE_PROGRAM("flac", "flac");
    PrepareSmallObjectAllocator();
    const bool sndFile = LoadSndFileLibrary();

    test::TempDir dir;
    const std::string wav = dir.File("tone.wav");
    test::WriteWav(wav, test::Sine(440.0, 1.0, 44100, 2), 2, 44100);
    const std::string ogg = dir.File("tone.ogg");
    const std::string mp3 = dir.File("tone.mp3");
    const std::string flac = dir.File("tone.flac");
    ASSERT_EQ(test::RunProgram({"oggenc", "-Q", "-q", "3", "-o", ogg, wav}), 0);
    ASSERT_EQ(test::RunProgram({"lame", "--quiet", "-b", "128", wav, mp3}), 0);
    ASSERT_EQ(test::RunProgram({"flac", "--silent", "--force", "-o", flac, wav}), 0);
    std::vector<std::string> files = {wav, ogg, mp3};
    if (sndFile) files.push_back(flac);
    for (const std::string module : {"/usr/share/games/tecnoballz/musics/high-score.mod",
                                     "/usr/share/games/pingus/data/music/gd-myla.it"}) {
        if (std::filesystem::is_regular_file(module)) files.push_back(module);
    }

    for (const std::string& path : files) {
        DecodeJob job{path};
        std::shared_ptr<platform::Thread> thread = platform::Thread::Start(&DecodeJob::Run, &job,
                                                                           QuarterStackBytes);
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(thread->Wait(-1), platform::WaitResult::Ended);
        EXPECT_TRUE(job.opened) << path;
        EXPECT_GT(job.bytes, 0u) << path;
    }
    if (sndFile) UnloadSndFileLibrary();
}

}  // namespace
}  // namespace ostrel
