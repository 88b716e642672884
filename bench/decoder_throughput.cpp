// What our decoders cost over the libraries they wrap: each decoder's Open
// and Read loop against a minimal loop that calls the same library directly,
// with the same block size, on the same file, measured in the same run.
//
//   ostrel-bench-decoders [--repeat N] [--seconds S] [--min-time T] [--module FILE]
//
// Fixtures are made at run time in a temporary folder (sox, oggenc, lame,
// flac): S seconds of 16-bit stereo 44.1 kHz sound, a sweep on the left and
// pink noise on the right. The module row renders the first S seconds of a
// real module (by default one of tecnoballz-data's).

#include <dumb.h>
#include <mad.h>
#include <sndfile.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "decoders/module_decoder.h"
#include "decoders/mp3_decoder.h"
#include "decoders/ogg_decoder.h"
#include "decoders/sndfile_decoder.h"
#include "decoders/sndfile_library.h"
#include "decoders/wav_decoder.h"
#include "runtime/staging_buffer.h"

namespace {

// These two describe the generated fixtures and the module rendering. They give 44100 * 2 * 2 =
// 176400 bytes for one second of sound, the figure that turns a byte count back into seconds.
constexpr int Rate = 44100;
constexpr int Channels = 2;
constexpr double BytesPerAudioSecond = Rate * Channels * 2;
// The block sizes our decoders use, repeated here so that the reference
// loops stay free of our code.
constexpr std::size_t BlockBytes = 20480;
// Must stay in step with BlockBytes: 5120 frames of 16-bit stereo take 5120 * 4 = 20480 bytes.
constexpr long ModuleFramesPerBlock = 5120;
constexpr std::size_t MadInputBytes = 20480;

const char* const DefaultModule = "/usr/share/games/tecnoballz/musics/tecnoballz.mod";

// What one pass over a file produced. The check folds in one byte of every
// block, so that no compiler can drop the work of a loop whose output
// nobody reads.
struct Pass {
    // Zero doubles as the failure signal. A loop that cannot open its file returns a fresh Pass,
    // and Measure takes zero bytes to mean that the side did not work.
    std::uint64_t bytes = 0;
    unsigned check = 0;
};

using Loop = std::function<Pass()>;

// Where the checks end up, so that they count as used.
volatile unsigned checkSink = 0;

// The clock counts the CPU time of the calling thread alone. Time spent waiting for the disk or
// for other processes stays out of the result, and so would work handed to another thread.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// ---- our decoders ---------------------------------------------------------

// Construction belongs to the cost: a source builds a decoder on every Play.
template <class Decoder>
Pass OursPass(const std::string& path, std::uint64_t limit) {
    Pass pass;
    Decoder decoder;
    if (!decoder.Open(path.c_str())) return pass;
    // The limit is tested between blocks, so a pass may run past it by part of a block. DumbPass
    // stops by the same rule, which keeps the two sides of the module row comparable.
    while (pass.bytes < limit) {
        const ostrel::PcmBlock block = decoder.Read();
        if (block.empty()) break;
        pass.bytes += block.size();
        // An empty block has already ended the loop, so there is a last byte to take. The sum is
        // unsigned and may wrap, as its value means nothing.
        pass.check += block.back();
    }
    return pass;
}

// ---- the references: the libraries called directly ------------------------

Pass FreadPass(const std::string& path) {
    Pass pass;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return pass;
    std::vector<unsigned char> block(BlockBytes);
    for (;;) {
        // The last read usually comes back short and still counts. Only the read after it, which
        // returns zero, ends the loop. The total is therefore the whole file size, header
        // included.
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        if (got == 0) break;
        pass.bytes += got;
        pass.check += block[got - 1];
    }
    std::fclose(file);
    return pass;
}

Pass VorbisPass(const std::string& path) {
    Pass pass;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return pass;
    OggVorbis_File vorbis{};
    // Until ov_open succeeds the FILE belongs to this function, so the failure path closes it.
    // After success it belongs to the OggVorbis_File, and a second fclose would close it twice.
    if (ov_open(file, &vorbis, nullptr, 0) != 0) {
        std::fclose(file);
        return pass;
    }
    std::vector<char> block(BlockBytes);
    for (;;) {
        int section = 0;
        // The arguments after the size ask for little-endian, two-byte, signed samples. One call
        // may return much less than the block holds, so the count is added up from what it
        // returned.
        const long got = ov_read(&vorbis, block.data(), static_cast<int>(block.size()), 0, 2, 1,
                                 &section);
        // A hole is a gap in the stream that the library can read past, so the pass goes on. It is
        // a negative code and has to be tested before the check below, which ends the pass on zero
        // (end of file) and on the other errors.
        if (got == OV_HOLE) continue;
        if (got <= 0) break;
        pass.bytes += static_cast<std::uint64_t>(got);
        pass.check += static_cast<unsigned char>(block[static_cast<std::size_t>(got) - 1]);
    }
    ov_clear(&vorbis);  // closes the file too
    return pass;
}

// libmad samples are fixed point with 28 fraction bits, and decoded sound can exceed full scale,
// so it is clipped before the shift by 28 + 1 - 16 = 13. Half scale, 2^27, becomes 16384. The
// largest clipped value, 2^28 - 1, becomes 32767, and -2^28 becomes -32768. Without the clip, loud
// peaks would wrap to the opposite sign.
std::int16_t MadTo16(mad_fixed_t sample) {
    if (sample >= MAD_F_ONE) sample = MAD_F_ONE - 1;
    if (sample < -MAD_F_ONE) sample = -MAD_F_ONE;
    return static_cast<std::int16_t>(sample >> (MAD_F_FRACBITS + 1 - 16));
}

// The textbook libmad loop: top the input up with fread, decode, synthesise,
// interleave as 16-bit stereo into one frame's block.
Pass MadPass(const std::string& path) {
    Pass pass;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return pass;
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    // The extra bytes leave room for the zero padding that is written after the last data of the
    // file, even when that data nearly fills the buffer.
    std::vector<unsigned char> input(MadInputBytes + MAD_BUFFER_GUARD);
    // An MPEG audio frame decodes to at most 1152 samples a channel, and the output here is stereo
    // in every case.
    std::vector<std::int16_t> block(1152 * 2);
    bool atEnd = false;
    for (;;) {
        // Input is needed on the first turn, before any buffer is set, and again whenever libmad
        // reports that the remaining bytes do not hold a whole frame. If that report comes after
        // the padded end of the file, nothing is left to decode.
        if (stream.buffer == nullptr || stream.error == MAD_ERROR_BUFLEN) {
            if (atEnd) break;
            std::size_t kept = 0;
            if (stream.next_frame != nullptr) {
                // The incomplete frame at the end of the old input moves to the front and the file
                // fills the rest. With 300 bytes left over, 20180 are read behind them. Source and
                // target share one buffer and may overlap, hence memmove.
                kept = static_cast<std::size_t>(stream.bufend - stream.next_frame);
                // A leftover that filled the buffer would make the wanted size zero. fread would
                // then add nothing, the end would not be noticed and the loop would spin, so the
                // leftover is dropped instead.
                if (kept >= MadInputBytes) kept = 0;
                std::memmove(input.data(), stream.next_frame, kept);
            }
            const std::size_t wanted = MadInputBytes - kept;
            const std::size_t got = std::fread(input.data() + kept, 1, wanted, file);
            std::size_t length = kept + got;
            // libmad wants some bytes beyond a frame before it decodes it, so the last frame would
            // be lost without this padding. When the file ends exactly on a full read, the next
            // refill gets zero bytes and pads then.
            if (got < wanted) {
                atEnd = true;
                std::memset(input.data() + length, 0, MAD_BUFFER_GUARD);
                length += MAD_BUFFER_GUARD;
            }
            mad_stream_buffer(&stream, input.data(), length);
            // A successful decode does not clear this field. If the old BUFLEN stayed, the test at
            // the top would refill the buffer after each good frame.
            stream.error = MAD_ERROR_NONE;
        }
        if (mad_frame_decode(&frame, &stream) != 0) {
            // BUFLEN is not among the codes that MAD_RECOVERABLE accepts, so it is tested by name
            // and leads to a refill. Recoverable errors, such as lost sync, move on to the next
            // frame, and the rest end the pass.
            if (MAD_RECOVERABLE(stream.error) || stream.error == MAD_ERROR_BUFLEN) continue;
            break;
        }
        mad_synth_frame(&synth, &frame);
        const mad_pcm& pcm = synth.pcm;
        const bool stereo = pcm.channels >= 2;
        for (unsigned i = 0; i < pcm.length; ++i) {
            block[2 * i] = MadTo16(pcm.samples[0][i]);
            // A mono frame is written to both sides, so a sample frame takes four bytes whatever
            // the source. A full frame of 1152 samples gives 4608 bytes.
            block[2 * i + 1] = stereo ? MadTo16(pcm.samples[1][i]) : block[2 * i];
        }
        if (pcm.length > 0) {
            pass.bytes += pcm.length * 4u;
            pass.check += static_cast<std::uint16_t>(block[2 * pcm.length - 1]);
        }
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    std::fclose(file);
    return pass;
}

// Rendered as ModuleDecoder renders: stereo, 16 bits, 44.1 kHz, once
// through (ending at the loop point), 5120 frames a call.
Pass DumbPass(const std::string& path, std::uint64_t limit) {
    Pass pass;
    DUH* duh = dumb_load_mod(path.c_str());
    if (duh == nullptr) return pass;
    DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, Channels, 0);
    // The loaded module is a separate object from its renderer and has to be released even if
    // rendering cannot start. At the normal end the renderer goes first, because it works on the
    // module's data.
    if (renderer == nullptr) {
        unload_duh(duh);
        return pass;
    }
    // Only a renderer of DUMB's IT kind has these callbacks. Without them a short module would
    // loop and keep filling blocks until the byte limit, rather than end after one play.
    if (DUMB_IT_SIGRENDERER* it = duh_get_it_sigrenderer(renderer)) {
        dumb_it_set_loop_callback(it, dumb_it_callback_terminate, nullptr);
        dumb_it_set_xm_speed_zero_callback(it, dumb_it_callback_terminate, nullptr);
    }
    std::vector<unsigned char> block(2 * BlockBytes);
    // DUMB counts time in steps of 1/65536 second, so one output frame at 44100 Hz advances about
    // 1.486 steps.
    const float delta = 65536.0f / Rate;
    // For 30 seconds the limit is 5292000 bytes. At 20480 bytes a call that takes 259 calls and
    // gives 5304320 bytes, or about 30.07 seconds.
    while (pass.bytes < limit) {
        const long frames = duh_render(renderer, 16, 0, 1.0f, delta, ModuleFramesPerBlock,
                                       block.data());
        if (frames <= 0) break;
        const std::size_t bytes = static_cast<std::size_t>(frames) * Channels * 2;
        pass.bytes += bytes;
        pass.check += block[bytes - 1];
    }
    duh_end_sigrenderer(renderer);
    unload_duh(duh);
    return pass;
}

Pass SndFilePass(const std::string& path) {
    Pass pass;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return pass;
    // The channel count is a divisor just below, so zero must not get that far.
    if (info.channels <= 0) {
        sf_close(file);
        return pass;
    }
    const auto frameBytes = static_cast<std::size_t>(info.channels) * 2;
    // The read size is given in whole frames, rounded down to fit the block. Stereo gives 5120
    // frames. Six channels give 20480 / 12 = 1706 frames, which fill 20472 bytes.
    const auto frames = static_cast<sf_count_t>(BlockBytes / frameBytes);
    std::vector<short> block(BlockBytes / 2);
    for (;;) {
        const sf_count_t got = sf_readf_short(file, block.data(), frames);
        if (got <= 0) break;
        // sf_readf_short counts frames, not samples, so the result is multiplied by the channels
        // before it is used as an index or a byte count.
        const auto samples = static_cast<std::size_t>(got) * static_cast<std::size_t>(info.channels);
        pass.bytes += samples * 2;
        pass.check += static_cast<unsigned short>(block[samples - 1]);
    }
    sf_close(file);
    return pass;
}

// ---- fixtures -------------------------------------------------------------

bool Run(const std::string& command) {
    // Exit status zero is the only sign of success. A tool that is not installed makes the shell
    // return a non-zero status, so it counts as a failure like any other.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Keeps the shell from splitting or expanding the path. The path must not contain a single quote
// itself.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Reads the whole file once, so that every pass finds it in the page cache.
bool WarmPageCache(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> chunk(1 << 16);
    // The final short read puts the stream in a failed state but still delivers bytes, so gcount
    // keeps the loop going once more. A file of 100000 bytes gives 65536, then 34464, then
    // nothing.
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    }
    return true;
}

// ---- measuring ------------------------------------------------------------

struct Row {
    std::string name;
    std::string reference;  // what the reference loop calls
    std::string file;
    // Both loops must read the file named above, and both must be callable many times over, since
    // each call is one complete pass.
    Loop ours;
    Loop theirs;
    std::string skipped;  // why the row could not run, empty when it ran
};

struct Spread {
    double median = 0.0;
    double min = 0.0;
    double max = 0.0;
};

// Takes its own copy because it sorts. An even count uses the mean of the two middle values: 1, 2,
// 4, 9 has the median 3. No values give all zeros.
Spread Summarise(std::vector<double> values) {
    Spread spread;
    if (values.empty()) return spread;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    spread.median = n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    spread.min = values.front();
    spread.max = values.back();
    return spread;
}

// CPU seconds per pass over `passes` passes, and the last pass's output.
double TimePasses(const Loop& loop, int passes, Pass& last) {
    // The clock is read only outside the loop, so its cost is spread over all the passes. The
    // count must be at least 1, because it is also the divisor.
    const double start = CpuSeconds();
    for (int i = 0; i < passes; ++i) last = loop();
    return (CpuSeconds() - start) / passes;
}

struct Result {
    Spread ours;
    Spread theirs;
    Spread ratio;
    double audioSeconds = 0.0;
    int passes = 1;
    std::uint64_t oursBytes = 0;
    std::uint64_t theirBytes = 0;
    unsigned sink = 0;
};

// Returns false only after putting the reason in row.skipped, which the caller prints. On success
// the fields of result are filled and the row is left as it was.
bool Measure(Row& row, int repeat, double minTime, Result& result) {
    if (!WarmPageCache(row.file)) {
        row.skipped = "cannot read " + row.file;
        return false;
    }
    // One untimed pass each: it checks that both loops work on this file and
    // brings the libraries' code and tables in, then sets how many passes
    // make one timed sample long enough for the clock.
    Pass ours;
    Pass theirs;
    const double oursOnce = TimePasses(row.ours, 1, ours);
    const double theirsOnce = TimePasses(row.theirs, 1, theirs);
    if (ours.bytes == 0 || theirs.bytes == 0) {
        row.skipped = ours.bytes == 0 ? "our decoder read nothing" : "the reference read nothing";
        return false;
    }
    // The faster side sets the count, so that the slower one reaches the minimum time as well.
    // With 0.2 s wanted and 0.03 s for the faster pass, 6.67 rounds up to 7 passes. The floor of
    // one microsecond prevents a division by zero, and the clamp gives one pass when the minimum
    // time is 0.
    const double once = std::max(std::min(oursOnce, theirsOnce), 1e-6);
    result.passes = static_cast<int>(std::clamp(std::ceil(minTime / once), 1.0, 100000.0));

    std::vector<double> oursTimes;
    std::vector<double> theirTimes;
    std::vector<double> ratios;
    for (int r = 0; r < repeat; ++r) {
        // Alternating which goes first keeps a drift of the machine (clock
        // speed, other jobs) from always landing on the same side.
        double a = 0.0;
        double b = 0.0;
        if (r % 2 == 0) {
            a = TimePasses(row.ours, result.passes, ours);
            b = TimePasses(row.theirs, result.passes, theirs);
        } else {
            b = TimePasses(row.theirs, result.passes, theirs);
            a = TimePasses(row.ours, result.passes, ours);
        }
        oursTimes.push_back(a);
        theirTimes.push_back(b);
        // The ratio pairs two samples taken one after the other, so a slow spell of the machine
        // affects both parts. The median of these ratios need not equal the ratio of the two
        // medians.
        ratios.push_back(a / std::max(b, 1e-12));
        result.sink += ours.check + theirs.check;
    }
    result.ours = Summarise(oursTimes);
    result.theirs = Summarise(theirTimes);
    result.ratio = Summarise(ratios);
    result.oursBytes = ours.bytes;
    result.theirBytes = theirs.bytes;
    // Converts at the fixture format, so it is right only for output in 16-bit stereo at 44.1 kHz:
    // 5292000 bytes are 30 seconds.
    result.audioSeconds = static_cast<double>(ours.bytes) / BytesPerAudioSecond;
    return true;
}

void PrintUsage() {
    std::printf(
        "usage: ostrel-bench-decoders [--repeat N] [--seconds S] [--min-time T] [--module FILE]\n"
        "  --repeat N    timed samples per decoder (default 5)\n"
        "  --seconds S   length of the generated fixtures, and of the module rendered (default 30)\n"
        "  --min-time T  CPU seconds one sample should last at least (default 0.2)\n"
        "  --module FILE a ProTracker MOD to render (default %s)\n",
        DefaultModule);
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 5;
    double seconds = 30.0;
    double minTime = 0.2;
    std::string module = DefaultModule;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // An option given as the last word has no value. It then matches none of the branches that
        // take one and is reported as an unknown argument.
        const bool hasValue = i + 1 < argc;
        if (word == "--repeat" && hasValue) {
            repeat = std::atoi(argv[++i]);
        } else if (word == "--seconds" && hasValue) {
            seconds = std::atof(argv[++i]);
        } else if (word == "--min-time" && hasValue) {
            minTime = std::atof(argv[++i]);
        } else if (word == "--module" && hasValue) {
            module = argv[++i];
        } else if (word == "-h" || word == "--help") {
            PrintUsage();
            return 0;
        } else {
            std::fprintf(stderr, "ostrel-bench-decoders: unknown argument '%s'\n", word.c_str());
            PrintUsage();
            return 2;
        }
    }
    // Text that is not a number arrives here as 0 and is corrected. The negated comparisons also
    // catch NaN, which would pass a plain test for being too small. A minimum time of 0 is
    // accepted and means one pass a sample.
    if (repeat < 1) repeat = 1;
    if (!(seconds > 0.0)) seconds = 30.0;
    if (!(minTime >= 0.0)) minTime = 0.2;

    // What InitAudioDevice would do for the decoders; no OpenAL is needed,
    // since 16-bit mono and stereo formats need no driver extension.
    ostrel::PrepareSmallObjectAllocator();
    // DUMB opens files through a table of functions that this call installs, so it has to come
    // before any module is loaded by name.
    dumb_register_stdfiles();
    // A failure here does not end the run. It only marks the two libsndfile rows as skipped.
    const bool sndFileLoaded = ostrel::LoadSndFileLibrary();

    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folderTemplate[] = "/tmp/ostrel-bench-decoders-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        std::perror("ostrel-bench-decoders: mkdtemp");
        return 1;
    }
    const std::string folder = folderTemplate;
    const std::string source = folder + "/source.wav";
    const std::string ogg = folder + "/source.ogg";
    const std::string mp3 = folder + "/source.mp3";
    const std::string flac = folder + "/source.flac";
    const std::string aiff = folder + "/source.aiff";

    char length[32];
    std::snprintf(length, sizeof length, "%.3f", seconds);
    const bool haveSource = Run("sox -n -r 44100 -c 2 -b 16 " + Quoted(source) + " synth " + length +
                                " sine 220-880 pinknoise vol 0.5");
    const bool haveOgg = haveSource && Run("oggenc --quiet -q 5 -o " + Quoted(ogg) + " " + Quoted(source));
    const bool haveMp3 = haveSource && Run("lame --quiet -b 192 " + Quoted(source) + " " + Quoted(mp3));
    const bool haveFlac = haveSource && Run("flac --silent --force -o " + Quoted(flac) + " " + Quoted(source));
    const bool haveAiff = haveSource && Run("sox " + Quoted(source) + " " + Quoted(aiff));
    const bool haveModule = std::filesystem::is_regular_file(module);

    const auto all = UINT64_MAX;
    // The cast drops a fraction of a frame before the multiplication, so the limit always falls on
    // a whole frame. 30 seconds are 1323000 frames, or 5292000 bytes.
    const auto moduleLimit = static_cast<std::uint64_t>(seconds * Rate) * Channels * 2;
    std::vector<Row> rows;
    // The loops capture paths and limits by reference. Those variables belong to main and must
    // outlive the measuring loop below. The limit passed as all is too large to be reached, so the
    // decoder's empty block ends the pass.
    rows.push_back({"WAVE", "fread", source,
                    [&] { return OursPass<ostrel::WavDecoder>(source, all); },
                    [&] { return FreadPass(source); },
                    haveSource ? "" : "sox could not make the fixture"});
    rows.push_back({"Ogg Vorbis", "ov_read", ogg,
                    [&] { return OursPass<ostrel::OggDecoder>(ogg, all); },
                    [&] { return VorbisPass(ogg); },
                    haveOgg ? "" : "oggenc could not make the fixture"});
    rows.push_back({"MP3 192k CBR", "mad_frame_decode + mad_synth_frame", mp3,
                    [&] { return OursPass<ostrel::Mp3Decoder>(mp3, all); },
                    [&] { return MadPass(mp3); },
                    haveMp3 ? "" : "lame could not make the fixture"});
    rows.push_back({"Module (MOD)", "duh_render", module,
                    [&] { return OursPass<ostrel::ModuleDecoder>(module, moduleLimit); },
                    [&] { return DumbPass(module, moduleLimit); },
                    haveModule ? "" : "no module at " + module});
    const std::string noSndFile = "libsndfile did not load";
    rows.push_back({"libsndfile FLAC", "sf_readf_short", flac,
                    [&] { return OursPass<ostrel::SndFileDecoder>(flac, all); },
                    [&] { return SndFilePass(flac); },
                    !sndFileLoaded ? noSndFile : haveFlac ? "" : "flac could not make the fixture"});
    rows.push_back({"libsndfile AIFF", "sf_readf_short", aiff,
                    [&] { return OursPass<ostrel::SndFileDecoder>(aiff, all); },
                    [&] { return SndFilePass(aiff); },
                    !sndFileLoaded ? noSndFile : haveAiff ? "" : "sox could not make the fixture"});

    std::string cpu = "unknown CPU";
    {
        std::ifstream info("/proc/cpuinfo");
        std::string line;
        while (std::getline(info, line)) {
            if (line.rfind("model name", 0) == 0) {
                const std::size_t colon = line.find(':');
                // The line reads "model name", a tab, a colon, a space and then the name, so the
                // name starts two characters after the colon. The first processor listed stands
                // for the machine.
                if (colon != std::string::npos) cpu = line.substr(colon + 2);
                break;
            }
        }
    }
    std::printf("Decoder throughput: our Open + Read loop against the library called directly\n");
    std::printf("%s; %d repetitions; fixtures %.1f s of 16-bit stereo 44.1 kHz\n", cpu.c_str(),
                repeat, seconds);
    std::printf("Times are CPU seconds of one pass over the file (median, min..max); each sample\n"
                "averages 'passes' passes; ours/ref is taken per repetition, then summarised.\n\n");
    std::printf("%-16s %7s %6s  %-30s  %-30s  %-21s  %-15s\n", "decoder", "audio s", "passes",
                "ours s", "reference s", "ours/ref", "x real time");
    std::printf("%-16s %7s %6s  %-30s  %-30s  %-21s  %-15s\n", "", "", "",
                "median (min..max)", "median (min..max)", "median (min..max)", "ours / ref");

    int status = 0;
    std::vector<std::string> notes;
    unsigned sink = 0;
    for (Row& row : rows) {
        Result result;
        // A row that already has a reason is not measured. Otherwise Measure supplies the reason
        // when it fails. Either way the remaining rows still run, and the exit status becomes 1.
        if (!row.skipped.empty() || !Measure(row, repeat, minTime, result)) {
            std::printf("%-16s not measured: %s\n", row.name.c_str(), row.skipped.c_str());
            status = 1;
            continue;
        }
        sink += result.sink;
        char ours[64];
        char theirs[64];
        char ratio[64];
        char realTime[64];
        std::snprintf(ours, sizeof ours, "%.6f (%.6f..%.6f)", result.ours.median, result.ours.min,
                      result.ours.max);
        std::snprintf(theirs, sizeof theirs, "%.6f (%.6f..%.6f)", result.theirs.median,
                      result.theirs.min, result.theirs.max);
        std::snprintf(ratio, sizeof ratio, "%.3f (%.3f..%.3f)", result.ratio.median,
                      result.ratio.min, result.ratio.max);
        // Seconds of sound for each CPU second: 30 s decoded in 0.05 s shows as 600. The floor
        // keeps a zero time from dividing.
        std::snprintf(realTime, sizeof realTime, "%.0f / %.0f",
                      result.audioSeconds / std::max(result.ours.median, 1e-12),
                      result.audioSeconds / std::max(result.theirs.median, 1e-12));
        std::printf("%-16s %7.2f %6d  %-30s  %-30s  %-21s  %-15s\n", row.name.c_str(),
                    result.audioSeconds, result.passes, ours, theirs, ratio, realTime);
        // The counts are unsigned, so they become doubles before the subtraction, which would wrap
        // if ours were smaller. The tolerance is 1 percent or two blocks, whichever is larger:
        // 52920 bytes for a reference of 5292000, and 40960 for one below 4096000.
        const double difference = std::fabs(static_cast<double>(result.oursBytes) -
                                            static_cast<double>(result.theirBytes));
        // The MP3 reference also decodes the Info frame that ours skips, and a
        // WAVE file's header is bytes to fread: such slips stay well within this.
        if (difference > std::max(0.01 * static_cast<double>(result.theirBytes), 2.0 * BlockBytes)) {
            // A mismatch is only reported. It is held back until after the table and leaves the
            // exit status alone.
            notes.push_back(row.name + ": ours gave " + std::to_string(result.oursBytes) +
                            " bytes, the reference " + std::to_string(result.theirBytes));
        }
    }
    std::printf("\nReferences: WAVE a plain fread loop over the whole file, Ogg ov_read, MP3 libmad\n"
                "with a clip-and-shift 16-bit conversion, modules duh_render with the decoder's\n"
                "parameters (the first %.1f s at most), libsndfile sf_readf_short; all in %zu-byte\n"
                "blocks (MP3: one frame a call, as ours).\n",
                seconds, BlockBytes);
    for (const std::string& note : notes) std::printf("note: %s\n", note.c_str());
    checkSink = sink;

    std::error_code ignored;
    // With an error code passed in, a folder that cannot be removed raises no exception and does
    // not change the result.
    std::filesystem::remove_all(folder, ignored);
    ostrel::UnloadSndFileLibrary();
    dumb_exit();
    return status;
}
