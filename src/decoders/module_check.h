#pragma once

// What the module decoder checks before DUMB 0.9.3 sees a file. DUMB's
// loaders trust what a file says: sample lengths become allocations, the
// tempo a divisor, a sample's rate the resampler's step, an envelope's node
// count an index into a fixed array. Each check below walks the file exactly
// as DUMB's loader for its format will, so that it knows where that loader
// would fail (and, failing, leak) and refuses the file first, and then
// checks the fields DUMB would trust. A file that passes loads in DUMB
// without an error path, within a bounded allocation, and with no field
// that divides by zero or gives a sample a step DUMB's resampler cannot
// take.
//
// Each check also says how to make the module's timing copy: the same
// patterns, orders, speeds and instruments with the sample data taken out,
// which DUMB plays through in the same time as the real module (nothing
// that decides where the song goes or how long a row lasts looks at sample
// data) but at almost no cost, and with no sample whose pitch could upset
// the resampler. The decoder measures the module's length on that copy.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoders/module_decoder.h"
#include "decoders/module_slides.h"

namespace ostrel {

/// The formats DUMB reads, told apart by their signatures.
enum class ModuleFormat {
    Unknown,
    Duh,  ///< DUMB's own: "DUH!" at 0
    It,   ///< Impulse Tracker: "IMPM" at 0
    Xm,   ///< Fast Tracker II: "Extended Module: " at 0
    S3m,  ///< Scream Tracker 3: 0x1A, 16 at 0x1C and "SCRM" at 0x2C
    Mod,  ///< Protracker and relatives: a tag DUMB knows at 1080
};

/// The format whose signature the bytes carry, trying them in the order the
/// decoder always tried DUMB's loaders (DUMB's own, IT, XM, S3M, MOD).
ModuleFormat DetectModuleFormat(const unsigned char* bytes, std::size_t size) noexcept;

/// Bytes to overwrite in the timing copy, at an offset of the original file.
struct ModulePatch {
    std::size_t offset = 0;
    std::uint32_t value = 0;  ///< little-endian
    int width = 0;            ///< 1, 2 or 4 bytes
};

/// Bytes to leave out of the timing copy, at an offset of the original file.
struct ModuleCut {
    std::size_t offset = 0;
    std::size_t length = 0;
};

/// Zero bytes to put into the pitch copy before the byte at an offset of the
/// original file (at its size: after its end).
struct ModuleInsert {
    std::size_t offset = 0;
    std::size_t length = 0;
};

struct ModuleCheck {
    /// Why the file must not reach DUMB, in a few words; null when it may.
    const char* refusal = nullptr;
    /// What DUMB will allocate for the module's sample data and pattern
    /// entries, in bytes.
    std::size_t dumbBytes = 0;
    std::vector<ModulePatch> timingPatches;
    /// In ascending order, none overlapping another or a patch.
    std::vector<ModuleCut> timingCuts;
    /// The events that bear on how far a note slides, for a module with
    /// Amiga-style slides.
    SlideMap slides;
    /// For a module with Amiga-style slides, how to make its pitch copy
    /// (module_pitch_watch.h): every sample loops, and one shorter than
    /// WatchedSampleFrames is made that long with silence, so that DUMB keeps
    /// each voice at least as long as in the module itself. Inserts in
    /// ascending order.
    std::vector<ModulePatch> pitchPatches;
    std::vector<ModuleInsert> pitchInserts;
    /// How many times slower than the decoder the pitch watch steps through
    /// the module; 0 for a module that needs no watch.
    double watchSlowdown = 0;

    explicit operator bool() const { return refusal == nullptr; }
};

/// The most a module may make DUMB allocate. Files are at most 64 MB and
/// most formats store samples as they are played; only IT's compression
/// packs them, and the IT check holds it to at most 8 samples a byte.
constexpr std::size_t MaxModuleDumbBytes = std::size_t{256} << 20;

/// DUMB keeps IT and S3M effects by their number; number 32 is its own XM
/// key-off, which looks up an instrument by a number nothing checks.
constexpr int DumbXmKeyOffEffect = 32;

/// How far a module can move a note's pitch from its sample's rate, by
/// what the module's format and settings allow.
struct PitchReach {
    /// Linear slides: DUMB holds a note within 128 semitones of middle C.
    /// Amiga-style slides have no such limit in DUMB, and the reach counts
    /// only the notes themselves (module_slides.h follows the slides).
    bool linearSlides = false;
    /// The highest note (middle C being 60) a sample can be played at.
    int highestNote = 119;
    /// A sample's automatic vibrato depth, 0 to 255.
    int vibratoDepth = 0;
    /// The largest swing of an IT pitch envelope that is switched on, in
    /// DUMB's envelope steps (two to a semitone), 0 to 128.
    int pitchEnvelope = 0;
};

/// Whether DUMB's resampler can play a sample of `rate` (DUMB's "C5 speed":
/// the rate at which middle C plays) at every pitch `reach` allows. Playing
/// a sample, DUMB steps through it by the rate's share of the output rate,
/// in 16.16 fixed point, and divides by that step: a step that rounds to 0
/// raises SIGFPE, and one of 2^31 or more wraps negative and never advances,
/// which hangs the render. Arpeggio adds up to 15 semitones to any note.
/// `slowest` is the smallest step allowed, in 65536ths of a frame.
bool SampleRateIsSafe(double rate, const PitchReach& reach, double slowest = 1.0);

/// The shortest a sample of the pitch copy is, in frames: a voice at the
/// highest pitch DUMB plays wraps round such a loop some 30 times per
/// 65536th of a second, and a module of 2048 samples (the most an XM has)
/// grows by at most 8 MB.
constexpr long WatchedSampleFrames = 1024;

/// A sample's rate and how far the module can move its pitch.
struct SamplePitch {
    double rate = 0;
    PitchReach reach;
};

/// For a module with Amiga-style slides: sets how much slower than the
/// decoder its pitch watch steps, so that no voice DUMB lets live can
/// overflow the watch's step (module_pitch_watch.h), and checks that every
/// sample's slowest step still moves at that pace. False when one does not.
bool PlanPitchWatch(ModuleCheck& check, const std::vector<SamplePitch>& pitches);

/// The pitch copy of a file that passed `check`.
std::vector<unsigned char> MakePitchCopy(const std::vector<unsigned char>& bytes,
                                         const ModuleCheck& check);

ModuleCheck CheckItModule(const unsigned char* bytes, std::size_t size);
ModuleCheck CheckXmModule(const unsigned char* bytes, std::size_t size);
ModuleCheck CheckS3mModule(const unsigned char* bytes, std::size_t size);
ModuleCheck CheckModModule(const unsigned char* bytes, std::size_t size);

/// The check for `format`; DUMB's own format is always refused (no signal
/// type is registered with DUMB, so it can load none), as is Unknown.
ModuleCheck CheckModule(ModuleFormat format, const unsigned char* bytes, std::size_t size);

/// Turns the bytes of a file that passed `check` into its timing copy, in
/// place (the copy is never longer).
void MakeTimingCopy(std::vector<unsigned char>& bytes, const ModuleCheck& check) noexcept;

// ---- shared by the IT and S3M checks ----------------------------------------

/// One part of an IT or S3M file that DUMB's reader seeks to: a song
/// message, instrument, sample header or pattern, in a list DUMB sorts by
/// offset. Sample data hang off the part they follow, as in DUMB.
struct ModulePart {
    enum Kind { Message, Instrument, Sample, Pattern };
    Kind kind = Message;
    int index = 0;
    long offset = 0;
    int firstData = -1;  ///< the first sample whose data follow this part
    int nextData = -1;   ///< the next sample whose data follow the same part
};

/// Puts `length` zero bytes after the end of the pitch copy of a file of
/// `size` bytes (and of what was put there before), at a multiple of
/// `align`; returns where they start in the copy.
std::size_t AppendToPitchCopy(ModuleCheck& check, std::size_t size, std::size_t length,
                              std::size_t align = 1);

/// Sorts the parts as DUMB does (by offset); false when two share an offset,
/// which DUMB cannot read (its seeks only go forward) and whose order its
/// sort leaves open.
bool SortModuleParts(std::vector<ModulePart>& parts);

/// Files the data of the sample whose header is parts[headerPart], found at
/// `dataOffset`, under the part it follows, as DUMB does, and moves that
/// part's offset to the data.
void LinkSampleData(std::vector<ModulePart>& parts, std::size_t headerPart, long dataOffset);

}  // namespace ostrel
