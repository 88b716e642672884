/*
 * Builds the benchmark's input files by running command-line encoders through the shell. The WAVE
 * is synthesised first, and the other forms are converted from it, so its outcome decides whether
 * they can exist at all. A failure is not fatal: it becomes text in the fixture's `missing`, which
 * the rows take over as their reason for being skipped.
 */
#include "fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ostrel::bench::decoders {

namespace {

// True only on exit status 0. A tool that is not installed makes the shell return non-zero, so it
// counts the same as an encode that failed. Both output streams are discarded to keep tool
// messages out of the printed table.
bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Keeps a path with spaces as one shell word: /tmp/a b.wav becomes '/tmp/a b.wav'.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// `output` made from the WAVE by `tool`, which runs `command` on it.
Fixture Encode(const Fixture& wave, const std::string& output, const char* tool,
               const std::string& command) {
    // Passes the WAVE's own reason on, so the row names the root cause instead of blaming an
    // encoder that never ran.
    if (!wave.missing.empty()) return {output, wave.missing};
    if (!Run(command)) return {output, std::string(tool) + " could not make the fixture"};
    return {output, {}};
}

}  // namespace

Fixtures MakeFixtures(const ScratchFolder& folder, double seconds, const std::vector<Kind>& kinds) {
    Fixtures made;
    // Each form lasts as long as the sound and takes its encoder as long to
    // make, so a program that uses a few is spared the rest.
    const auto wanted = [&](Kind kind) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    // Forms not asked for get this value, with an empty path; their command string is still built,
    // but nothing is run.
    const Fixture notMade{{}, "not made"};
    const std::string wave = folder.File("source.wav");
    const std::string ogg = folder.File("source.ogg");
    const std::string mp3 = folder.File("source.mp3");
    const std::string flac = folder.File("source.flac");
    const std::string aiff = folder.File("source.aiff");

    char length[32];
    std::snprintf(length, sizeof length, "%.3f", seconds);
    made.wave.path = wave;
    if (!Run("sox -n -r 44100 -c 2 -b 16 " + Quoted(wave) + " synth " + length +
             " sine 220-880 pinknoise vol 0.5")) {
        made.wave.missing = "sox could not make the fixture";
    }
    // Reads `made.wave` by reference, so the sox run above has to be finished before the first
    // call.
    const auto encode = [&](Kind kind, const std::string& output, const char* tool,
                            const std::string& command) {
        return wanted(kind) ? Encode(made.wave, output, tool, command) : notMade;
    };
    // The encoding options stand between the two file names because sox applies options to the
    // file that follows them, here the output.
    const auto convert = [&](Kind kind, const std::string& name, const std::string& encoding) {
        const std::string path = folder.File(name);
        return encode(kind, path, "sox",
                      "sox " + Quoted(wave) + " " + encoding + " " + Quoted(path));
    };
    made.wave24 = convert(Kind::Wave24, "source24.wav", "-b 24");
    made.wave64 = convert(Kind::Wave64, "source64.wav", "-e floating-point -b 64");
    made.waveMuLaw = convert(Kind::WaveMuLaw, "source-ulaw.wav", "-e mu-law");
    made.waveAdpcm = convert(Kind::WaveAdpcm, "source-ima.wav", "-e ima-adpcm");
    made.ogg = encode(Kind::Ogg, ogg, "oggenc",
                      "oggenc --quiet -q 5 -o " + Quoted(ogg) + " " + Quoted(wave));
    made.mp3 = encode(Kind::Mp3, mp3, "lame",
                      "lame --quiet -b 192 " + Quoted(wave) + " " + Quoted(mp3));
    made.flac = encode(Kind::Flac, flac, "flac",
                       "flac --silent --force -o " + Quoted(flac) + " " + Quoted(wave));
    made.aiff = encode(Kind::Aiff, aiff, "sox", "sox " + Quoted(wave) + " " + Quoted(aiff));
    return made;
}

}  // namespace ostrel::bench::decoders
