// What our decoders cost over the libraries they wrap: each decoder's Open
// and Read loop against a minimal loop that calls the same library directly,
// with the same block size, on the same file, measured in the same run.
//
//   ostrel-bench-decoders [--repeat N] [--seconds S] [--min-time T] [--module FILE]
//
// Fixtures are made at run time in a temporary folder (fixtures.h). The
// module row renders the first S seconds of a real module (by default one
// of tecnoballz-data's). Each decoder family and its reference loop is in a
// file of its own (decoder_rows.h); measure.h times a pair.

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "decoder_rows.h"
#include "decoders/sndfile/sndfile_library.h"
#include "fixtures.h"
#include "measure.h"
#include "runtime/staging_buffer.h"
#include "support/cpu_model.h"
#include "support/null_backend.h"
#include "support/options.h"
#include "support/scratch_folder.h"
#include "support/table.h"

namespace {

namespace decoders = ostrel::bench::decoders;

constexpr const char* Program = "ostrel-bench-decoders";
const char* const DefaultModule = "/usr/share/games/tecnoballz/musics/tecnoballz.mod";

// Where the checks end up, so that they count as used.
volatile unsigned checkSink = 0;

// OpenAL's default device with a current context, for the formats the
// decoders ask about; nothing is played.
class NullContext {
public:
    NullContext() {
        device_ = alcOpenDevice(nullptr);
        if (device_ != nullptr) context_ = alcCreateContext(device_, nullptr);
        if (context_ != nullptr && alcMakeContextCurrent(context_) != ALC_TRUE) {
            alcDestroyContext(context_);
            context_ = nullptr;
        }
    }
    ~NullContext() {
        alcMakeContextCurrent(nullptr);
        if (context_ != nullptr) alcDestroyContext(context_);
        if (device_ != nullptr) alcCloseDevice(device_);
    }
    NullContext(const NullContext&) = delete;
    NullContext& operator=(const NullContext&) = delete;
    bool Ready() const { return context_ != nullptr; }

private:
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    using ostrel::bench::Align;
    using ostrel::bench::Format;
    int repeat = 5;
    double seconds = 30.0;
    double minTime = 0.2;
    std::string module = DefaultModule;
    ostrel::bench::Options options(Program);
    options.Whole("--repeat", "N", repeat, "timed samples per decoder (default 5)");
    options.Number("--seconds", "S", seconds,
                   "length of the generated fixtures, and of the module rendered (default 30)");
    options.Number("--min-time", "T", minTime,
                   "CPU seconds one sample should last at least (default 0.2)");
    options.Text("--module", "FILE", module,
                 Format("a ProTracker MOD to render (default %s)", DefaultModule));
    if (const auto exit = options.Parse(argc, argv)) return *exit;
    if (repeat < 1) repeat = 1;
    if (!(seconds > 0.0)) seconds = 30.0;
    if (!(minTime >= 0.0)) minTime = 0.2;

    // What InitAudioDevice would do for the decoders. A context on the null
    // backend makes OpenAL's float formats known, so wide WAVE samples take
    // the float path a real device gives them.
    ostrel::bench::UseNullBackend();
    NullContext context;
    const bool floats = context.Ready() && alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
    ostrel::PrepareSmallObjectAllocator();
    const bool sndFileLoaded = ostrel::LoadSndFileLibrary();

    ostrel::bench::ScratchFolder folder(Program);
    if (!folder.ok()) {
        std::fprintf(stderr, "%s: cannot create a folder under /tmp\n", Program);
        return 1;
    }
    const decoders::Fixtures fixtures = decoders::MakeFixtures(folder, seconds);
    std::vector<decoders::Row> rows;
    rows.push_back(decoders::WaveRow(fixtures.wave));
    rows.push_back(decoders::WaveEncodingRow("WAVE 24-bit", fixtures.wave24, floats));
    rows.push_back(decoders::WaveEncodingRow("WAVE 64-bit float", fixtures.wave64, floats));
    rows.push_back(decoders::WaveEncodingRow("WAVE mu-law", fixtures.waveMuLaw, false));
    rows.push_back(decoders::WaveEncodingRow("WAVE IMA ADPCM", fixtures.waveAdpcm, false));
    rows.push_back(decoders::OggRow(fixtures.ogg));
    rows.push_back(decoders::Mp3Row(fixtures.mp3));  // lame's tag: the gapless path
    rows.push_back(decoders::ModuleRow(module, seconds));
    rows.push_back(decoders::SndFileRow("libsndfile FLAC", fixtures.flac, sndFileLoaded));
    rows.push_back(decoders::SndFileRow("libsndfile AIFF", fixtures.aiff, sndFileLoaded));

    std::printf("Decoder throughput: our Open + Read loop against the library called directly\n");
    std::printf("%s; %d repetitions; fixtures %.1f s of 16-bit stereo 44.1 kHz\n",
                ostrel::bench::CpuModel().c_str(), repeat, seconds);
    std::printf(
        "Times are CPU seconds of one pass over the file (median, min..max); each sample\n"
        "averages 'passes' passes; ours/ref is taken per repetition, then summarised.\n\n");
    ostrel::bench::Table table;
    table.Column("decoder", "", 16, Align::Left)
        .Column("audio s", "", 7, Align::Right)
        .Column("passes", "", 6, Align::Right)
        .Column("ours s", "median (min..max)", 30, Align::Left, "  ")
        .Column("reference s", "median (min..max)", 30, Align::Left, "  ")
        .Column("ours/ref", "median (min..max)", 21, Align::Left, "  ")
        .Column("x real time", "ours / ref", 15, Align::Left, "  ");
    table.PrintHeading();

    int status = 0;
    std::vector<std::string> notes;
    unsigned sink = 0;
    for (decoders::Row& row : rows) {
        decoders::Result result;
        if (!row.skipped.empty() || !decoders::Measure(row, repeat, minTime, result)) {
            std::printf("%-16s not measured: %s\n", row.name.c_str(), row.skipped.c_str());
            status = 1;
            continue;
        }
        sink += result.sink;
        const auto spread = [](const char* format, const ostrel::bench::Spread& s) {
            return Format(format, s.median, s.min, s.max);
        };
        table.PrintRow({row.name, Format("%.2f", result.audioSeconds), Format("%d", result.passes),
                        spread("%.6f (%.6f..%.6f)", result.ours),
                        spread("%.6f (%.6f..%.6f)", result.theirs),
                        spread("%.3f (%.3f..%.3f)", result.ratio),
                        Format("%.0f / %.0f",
                               result.audioSeconds / std::max(result.ours.median, 1e-12),
                               result.audioSeconds / std::max(result.theirs.median, 1e-12))});
        const double difference = std::fabs(static_cast<double>(result.oursBytes) -
                                            static_cast<double>(result.theirBytes));
        // The MP3 reference also decodes the Info frame that ours skips, and a
        // WAVE file's header is bytes to fread: such slips stay well within this.
        if (difference >
            std::max(0.01 * static_cast<double>(result.theirBytes), 2.0 * decoders::BlockBytes)) {
            notes.push_back(row.name + ": ours gave " + std::to_string(result.oursBytes) +
                            " bytes, the reference " + std::to_string(result.theirBytes));
        }
    }
    std::printf(
        "\nReferences: WAVE a plain fread loop over the whole file; the other WAVE\n"
        "encodings libsndfile reading the same file into the sample type ours hands OpenAL\n"
        "(float where the driver has it); Ogg ov_read, MP3 libmad\n"
        "with a clip-and-shift 16-bit conversion, modules libopenmpt's own render loop\n"
        "with the decoder's settings (the first %.1f s at most), libsndfile sf_readf_short; all in %zu-byte\n"
        "blocks (MP3: one frame a call, as ours).\n",
        seconds, decoders::BlockBytes);
    for (const std::string& note : notes) std::printf("note: %s\n", note.c_str());
    checkSink = sink;

    ostrel::UnloadSndFileLibrary();
    return status;
}
