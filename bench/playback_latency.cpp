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

#include <cstdlib>
#include <string>
#include <vector>

#include "engine_bench_support.h"

namespace {

using enginebench::Seconds;
using enginebench::Sleep;

constexpr std::size_t BlockBytes = 20480;
constexpr int BlocksBeforeReturn = 10;
// Time for a new worker to settle into its passes before Stop.
constexpr double Settle = 0.01;
constexpr int WarmUps = 3;

double Now() { return Seconds(CLOCK_MONOTONIC); }

// Seconds to open the file, read its first blocks as Play does, and close it.
double TimeFileRead(const std::string& path, std::vector<char>& block) {
    const double t0 = Now();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) {
        for (int i = 0; i < BlocksBeforeReturn; ++i) {
            if (std::fread(block.data(), 1, block.size(), file) != block.size()) break;
        }
        std::fclose(file);
    }
    return Now() - t0;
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

    double t0 = Now();
    const bool played = source.Play(path, true);
    r.play = Now() - t0;
    Sleep(Settle);
    t0 = Now();
    const bool stopped = source.Stop();
    r.stop = Now() - t0;

    t0 = Now();
    {
        enginebench::SleepingThreads floor(1);
        r.threadStart = Now() - t0;
        Sleep(Settle);
        t0 = Now();
        floor.Stop();
        r.threadStop = Now() - t0;
    }
    r.ok = played && stopped;
    return r;
}

std::string Spread(const std::vector<double>& values, const char* format) {
    return enginebench::MedianAndRange(values, 0.1, 0.9, format);
}

void PrintRow(const char* what, const std::vector<double>& seconds, const std::vector<double>& toFile,
              const std::vector<double>& toThread, const char* threadRef) {
    std::vector<double> micro = seconds;
    for (double& v : micro) v *= 1e6;
    std::printf("%-6s %28s us %24sx %24sx  (%s)\n", what, Spread(micro, "%.1f").c_str(),
                Spread(toFile, "%.2f").c_str(), Spread(toThread, "%.2f").c_str(), threadRef);
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 200;
    bool output = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--repeat" && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
        } else if (word == "--output") {
            output = true;
        } else if (word == "-h" || word == "--help") {
            std::printf("usage: ostrel-bench-latency [--repeat R] [--output] [FILE]\n");
            return 0;
        } else if (!word.empty() && word[0] == '-') {
            std::fprintf(stderr, "ostrel-bench-latency: unknown option '%s'\n", word.c_str());
            return 2;
        } else if (path.empty()) {
            path = word;
        } else {
            std::fprintf(stderr, "ostrel-bench-latency: one FILE at most\n");
            return 2;
        }
    }
    if (repeat < 1) repeat = 1;
    if (!output) enginebench::UseNullBackend();

    enginebench::ScratchFolder folder;
    const bool generated = path.empty();
    if (generated) {
        path = enginebench::MakeReferenceWave(folder, "ostrel-bench-latency");
        if (path.empty()) return 1;
    }

    ostrel::AudioDevice* device = InitAudioDevice();
    if (device == nullptr) {
        std::fprintf(stderr, "ostrel-bench-latency: OpenAL could not be opened\n");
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
        play.push_back(r.play);
        stop.push_back(r.stop);
        playToFile.push_back(r.play / r.fileRead);
        playToThread.push_back(r.play / r.threadStart);
        stopToFile.push_back(r.stop / r.fileRead);
        stopToThread.push_back(r.stop / r.threadStop);
    }
    TerminateAudioDevice();
    if (!ok) {
        std::fprintf(stderr, "ostrel-bench-latency: %s cannot be played\n", path.c_str());
        return 1;
    }

    std::printf("Play and Stop latency (call to return): %d repetition%s, %s; median [10th-90th percentile]\n",
                repeat, repeat == 1 ? "" : "s", output ? "default output" : "OpenAL Soft null backend");
    std::printf("file: %s, looping\n", generated ? "generated 16-bit stereo 44.1 kHz WAVE, 2 s" : path.c_str());
    std::printf("reference: fopen + fread of its first %d blocks of %zu bytes + fclose: %s us\n\n",
                BlocksBeforeReturn, BlockBytes, Spread(fileRead, "%.1f").c_str());
    std::printf("%-6s %31s %25s %25s\n", "call", "time", "/ file read", "/ bare thread");
    PrintRow("Play", play, playToFile, playToThread, "bare thread: start one");
    PrintRow("Stop", stop, stopToFile, stopToThread,
             "bare thread: clear the flag of one sleeping 1 ms in a loop, join it");
    return 0;
}
