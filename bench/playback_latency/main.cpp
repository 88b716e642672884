// How long Play and Stop keep the host waiting, against references measured
// in the same repetition:
//   - Play (call to return) against a bare fopen + fread + fclose of the
//     bytes Play decodes before it returns (the first ten 20480-byte blocks
//     of the same file, from the page cache as Play reads them), and against
//     starting a bare thread (Play starts the playback's worker).
//   - Stop (call to return) against the same file read, and against stopping
//     a bare thread that sleeps 1 ms in a loop: clearing its flag and joining
//     it, which is what Stop waits for at the least.
// Each repetition measures all of them once; the figures are medians over
// the repetitions, with the spread [10th-90th percentile] beside them.
//
//   ostrel-bench-latency [--repeat R] [--output] [FILE]
//
// Runs on OpenAL Soft's null backend unless --output is given. Without FILE
// it times a generated 16-bit stereo 44.1 kHz WAVE file.

#include <ostrel/ostrel.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/clock.h"
#include "support/null_backend.h"
#include "support/options.h"
#include "support/reference_wave.h"
#include "support/scratch_folder.h"
#include "support/sleeping_threads.h"
#include "support/statistics.h"
#include "support/table.h"

namespace {

using ostrel::bench::Sleep;
using ostrel::bench::WallSeconds;

constexpr const char* Program = "ostrel-bench-latency";
constexpr std::size_t BlockBytes = 20480;
constexpr int BlocksBeforeReturn = 10;
// Time for a new worker to settle into its passes before Stop.
constexpr double Settle = 0.01;
constexpr int WarmUps = 3;

// Seconds to open the file, read its first blocks as Play does, and close it.
double TimeFileRead(const std::string& path, std::vector<char>& block) {
    const double t0 = WallSeconds();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) {
        for (int i = 0; i < BlocksBeforeReturn; ++i) {
            if (std::fread(block.data(), 1, block.size(), file) != block.size()) break;
        }
        std::fclose(file);
    }
    return WallSeconds() - t0;
}

struct Repetition {
    double fileRead = 0.0;
    double threadStart = 0.0;
    double threadStop = 0.0;
    double play = 0.0;
    double stop = 0.0;
    bool ok = false;
};

Repetition Measure(ostrel::SoundSource& source, const std::string& path, std::vector<char>& block) {
    Repetition r;
    r.fileRead = TimeFileRead(path, block);

    double t0 = WallSeconds();
    const bool played = source.Play(path, true);
    r.play = WallSeconds() - t0;
    Sleep(Settle);
    t0 = WallSeconds();
    const bool stopped = source.Stop();
    r.stop = WallSeconds() - t0;

    t0 = WallSeconds();
    {
        ostrel::bench::SleepingThreads floor(1);
        r.threadStart = WallSeconds() - t0;
        Sleep(Settle);
        t0 = WallSeconds();
        floor.Stop();
        r.threadStop = WallSeconds() - t0;
    }
    r.ok = played && stopped;
    return r;
}

std::string Spread(const std::vector<double>& values, const char* format) {
    return ostrel::bench::MedianAndRange(values, 0.1, 0.9, format);
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 200;
    bool output = false;
    std::vector<std::string> files;
    ostrel::bench::Options options(Program);
    options.Whole("--repeat", "R", repeat,
                  "timed rounds of Play, Stop and the references (default 200)");
    options.Flag("--output", output,
                 "play through the default output, not OpenAL Soft's null backend");
    options.Operands("FILE", 1, files,
                     "the file to play (default: a generated 2 s 16-bit stereo WAVE)");
    if (const auto exit = options.Parse(argc, argv)) return *exit;
    if (repeat < 1) repeat = 1;
    if (!output) ostrel::bench::UseNullBackend();

    ostrel::bench::ScratchFolder folder;
    const bool generated = files.empty();
    const std::string path = generated ? ostrel::bench::MakeReferenceWave(folder, Program)
                                       : files.front();
    if (path.empty()) return 1;

    ostrel::AudioDevice* device = InitAudioDevice();
    if (device == nullptr) {
        std::fprintf(stderr, "%s: OpenAL could not be opened\n", Program);
        return 1;
    }
    ostrel::SoundSource* source = device->CreateSource();
    std::vector<char> block(BlockBytes);
    std::vector<double> fileRead, play, stop, playToFile, playToThread, stopToFile, stopToThread;
    bool ok = source != nullptr;
    // The first rounds bring the file into the page cache and the allocator
    // and OpenAL to their steady state; they are not counted.
    for (int i = -WarmUps; i < repeat && ok; ++i) {
        const Repetition r = Measure(*source, path, block);
        ok = r.ok;
        if (i < 0) continue;
        fileRead.push_back(r.fileRead * 1e6);
        play.push_back(r.play * 1e6);
        stop.push_back(r.stop * 1e6);
        playToFile.push_back(r.play / r.fileRead);
        playToThread.push_back(r.play / r.threadStart);
        stopToFile.push_back(r.stop / r.fileRead);
        stopToThread.push_back(r.stop / r.threadStop);
    }
    TerminateAudioDevice();
    if (!ok) {
        std::fprintf(stderr, "%s: %s cannot be played\n", Program, path.c_str());
        return 1;
    }

    using ostrel::bench::Align;
    std::printf(
        "Play and Stop latency (call to return): %d repetition%s, %s; median [10th-90th percentile]\n",
        repeat, repeat == 1 ? "" : "s", output ? "default output" : "OpenAL Soft null backend");
    std::printf("file: %s, looping\n",
                generated ? "generated 16-bit stereo 44.1 kHz WAVE, 2 s" : path.c_str());
    std::printf("reference: fopen + fread of its first %d blocks of %zu bytes + fclose: %s us\n\n",
                BlocksBeforeReturn, BlockBytes, Spread(fileRead, "%.1f").c_str());
    ostrel::bench::Table table;
    table.Column("call", "", 6, Align::Left)
        .Column("time", "", 31, Align::Right)
        .Column("/ file read", "", 25, Align::Right)
        .Column("/ bare thread", "", 25, Align::Right)
        .Column("", "", 0, Align::Left, "  ");
    table.PrintHeading();
    table.PrintRow({"Play", Spread(play, "%.1f") + " us", Spread(playToFile, "%.2f") + "x",
                    Spread(playToThread, "%.2f") + "x", "(bare thread: start one)"});
    table.PrintRow({"Stop", Spread(stop, "%.1f") + " us", Spread(stopToFile, "%.2f") + "x",
                    Spread(stopToThread, "%.2f") + "x",
                    "(bare thread: clear the flag of one sleeping 1 ms in a loop, join it)"});
    return 0;
}
