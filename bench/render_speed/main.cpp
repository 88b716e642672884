// How fast `ostrel-play --render` writes a file, against the sound's own
// length: the same files the decoder benchmark makes (S seconds of 16-bit
// stereo 44.1 kHz sound as WAVE, Ogg Vorbis and MP3), each rendered R times
// through the loopback mix and once through the real-time wave backend
// (`--realtime`, which takes as long as the sound), wall time per render,
// medians.
//
//   ostrel-bench-render [--repeat R] [--seconds S] [--no-realtime] [--player PATH]

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "decoder_throughput/fixtures.h"
#include "support/clock.h"
#include "support/options.h"
#include "support/scratch_folder.h"
#include "support/statistics.h"
#include "support/table.h"

namespace {

constexpr const char* Program = "ostrel-bench-render";

// Runs the player on `input` into `output` with its output silenced; the
// wall seconds it took, or a negative number when it failed.
double TimeRender(const std::string& player, const std::string& input, const std::string& output,
                  bool realtime) {
    std::vector<std::string> words = {player, "--render", output};
    if (realtime) words.emplace_back("--realtime");
    words.push_back(input);
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The child must not write out what this process has buffered.
    std::fflush(nullptr);
    const double start = ostrel::bench::WallSeconds();
    const pid_t child = fork();
    if (child < 0) return -1.0;
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::freopen("/dev/null", "r", stdin);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1.0;
    const double seconds = ostrel::bench::WallSeconds() - start;
    std::remove(output.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
    using ostrel::bench::Align;
    using ostrel::bench::Format;
    int repeat = 3;
    double seconds = 60.0;
    bool noRealtime = false;
    std::string player = OSTREL_BENCH_PLAYER;
    ostrel::bench::Options options(Program);
    options.Whole("--repeat", "R", repeat, "loopback renders per file (default 3)");
    options.Number("--seconds", "S", seconds, "length of the generated files (default 60)");
    options.Flag("--no-realtime", noRealtime, "leave out the real-time render");
    options.Text("--player", "PATH", player,
                 Format("ostrel-play to run (default %s)", OSTREL_BENCH_PLAYER));
    if (const auto exit = options.Parse(argc, argv)) return *exit;
    if (repeat < 1) repeat = 1;
    if (!(seconds > 0.0)) seconds = 60.0;
    if (access(player.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "%s: %s is not a program that can be run\n", Program, player.c_str());
        return 1;
    }

    ostrel::bench::ScratchFolder folder(Program);
    if (!folder.ok()) {
        std::fprintf(stderr, "%s: cannot create a folder under /tmp\n", Program);
        return 1;
    }
    namespace decoders = ostrel::bench::decoders;
    const decoders::Fixtures fixtures =
        decoders::MakeFixtures(folder, seconds,
                               {decoders::Kind::Wave, decoders::Kind::Ogg, decoders::Kind::Mp3});
    struct Row {
        const char* name;
        const decoders::Fixture& file;
    };
    const Row rows[] = {
        {"WAVE", fixtures.wave}, {"Ogg Vorbis", fixtures.ogg}, {"MP3", fixtures.mp3}};

    std::printf("Render speed: ostrel-play --render, wall seconds per render (median of %d)\n",
                repeat);
    std::printf("files of %.1f s, 16-bit stereo 44.1 kHz\n\n", seconds);
    ostrel::bench::Table table;
    table.Column("file", "", 12, Align::Left)
        .Column("loopback s", "median (min..max)", 30, Align::Left)
        .Column("x real time", "", 12, Align::Right)
        .Column("real-time s", "", 12, Align::Right)
        .Column("", "", 0, Align::Left);
    table.PrintHeading();
    int status = 0;
    for (const Row& row : rows) {
        if (!row.file.missing.empty()) {
            table.PrintRow({row.name, "-", "-", "-", row.file.missing});
            continue;
        }
        std::vector<double> samples;
        bool failed = false;
        for (int i = 0; i < repeat && !failed; ++i) {
            const double took = TimeRender(player, row.file.path, folder.File("out.wav"), false);
            if (took < 0.0) failed = true;
            samples.push_back(took);
        }
        if (failed) {
            table.PrintRow({row.name, "-", "-", "-", "the render failed"});
            status = 1;
            continue;
        }
        const ostrel::bench::Spread summary = ostrel::bench::Summarise(samples);
        std::string realtime = "-";
        if (!noRealtime) {
            const double took = TimeRender(player, row.file.path, folder.File("out.wav"), true);
            realtime = took < 0.0 ? "failed" : Format("%.2f", took);
        }
        table.PrintRow({row.name,
                        Format("%.3f (%.3f..%.3f)", summary.median, summary.min, summary.max),
                        Format("%.0f", seconds / summary.median), realtime, ""});
    }
    return status;
}
