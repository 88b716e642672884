#pragma once

// How far a module's portamento can take a note down in DUMB 0.9.3.
//
// With linear slides DUMB holds a note within 128 semitones of middle C,
// and the sample-rate check covers that reach. Amiga-style slides (every
// MOD and S3M, and XM and IT modules that ask for them) move a note's
// period instead, and DUMB lets a portamento add to it without end: held
// long enough, the note's step through its sample rounds to nothing and
// DUMB divides by it. A 3 KB MOD sliding down at full speed does that seven
// minutes into the song.
//
// So for such modules the decoder follows the song as DUMB plays it (the
// timing copy is measured row by row) and adds up, for each channel, the
// most each row's portamento can slide its note down, from the last event
// that starts a note afresh. The sums over-count on purpose (every tick of
// a row counted as sliding, a value DUMB remembers taken at the largest the
// channel has had), and a module whose sum could reach the step of nothing
// is refused: the step of nothing for the decoder's pitch watch
// (module_pitch_watch.h), which steps about four times slower than the
// decoder. Real modules slide a note for a few rows; what is refused has to
// slide at full speed for half a minute without a new note.

#include <array>
#include <cstdint>
#include <vector>

#include "decoders/module_length.h"

namespace ostrel {

/// What one pattern event does to how far its channel's note slides down.
struct SlideCell {
    std::uint32_t row = 0;
    std::uint8_t channel = 0;
    /// The event starts a note afresh, whose slide starts at nothing.
    bool startsNote = false;
    /// For IT in instrument mode, which starts a note only when the
    /// instrument maps it to a sample: the note and the instrument (0: the
    /// channel's last).
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    /// DUMB's slide units (1/57272724 of a second of period) down each
    /// tick of the row, and once in the row.
    std::uint16_t downPerTick = 0;
    std::uint16_t downOnce = 0;
    /// The event's value was 0, so DUMB takes the one it remembers.
    bool remembered = false;
    /// What the event leaves for a later remembered value (IT's memory is
    /// shared by slides up and down): per tick, and once.
    std::uint16_t keepPerTick = 0;
    std::uint16_t keepOnce = 0;
};

/// The events of a module that bear on its slides, by pattern.
struct SlideMap {
    /// Only Amiga-style slides are followed.
    bool followed = false;
    /// The pattern each order plays, after DUMB's fixes; -1 for none.
    std::vector<int> orderPatterns;
    /// Each pattern's events, in order of row.
    std::vector<std::vector<SlideCell>> patterns;
    /// IT in instrument mode: each instrument's sample (from 1; 0 for
    /// none) for each of the 120 notes, and which samples exist.
    bool instrumentMode = false;
    std::vector<std::array<std::uint8_t, 120>> noteSamples;
    std::vector<bool> sampleExists;
};

/// The deepest a note may slide, in DUMB's slide units. DUMB steps a sample
/// by (65536 / 44100) / period in 16.16 fixed point; with a sample vibrato
/// taking a fifth off at worst, a period past 1.17 s steps it by less than
/// 1/65536 of a frame, and a slide of 6e7 units stays short of that.
constexpr long long DeepestSafeSlide = 60000000;

/// The slide part of an event in an IT or S3M pattern (IT's effect
/// numbers); -1 for a part the event lacks.
SlideCell ItEventSlide(int note, int volumePan, int effect, int value);

/// The slide part of an event in an XM or MOD pattern, by XM's effect
/// numbers; `mod` for a MOD, where DUMB remembers no value. -1 for a part
/// the event lacks; an XM note counts from 1, and 97 is key off.
SlideCell XmEventSlide(int note, int volume, int effect, int value, bool mod);

/// Adds up each channel's slide as the module plays, row by row.
class SlideWatch final : public ModuleRowObserver {
public:
    explicit SlideWatch(const SlideMap& map) : map_(map) {}

    void Row(int order, int row, long units) noexcept override;

    /// The deepest any channel's slide got, in slide units.
    long long Deepest() const { return deepest_; }
    /// Whether the deepest slide keeps a step of at least a 65536th of a
    /// frame also for a renderer `slowdown` times slower than the decoder.
    bool Safe(double slowdown = 1.0) const {
        return static_cast<double>(deepest_) < static_cast<double>(DeepestSafeSlide) / slowdown;
    }

private:
    bool StartsNote(const SlideCell& cell, int channel) const;

    static constexpr int Channels = 64;
    const SlideMap& map_;
    std::array<long long, Channels> slid_{};
    std::array<std::uint16_t, Channels> rememberedPerTick_{};
    std::array<std::uint16_t, Channels> rememberedOnce_{};
    std::array<std::uint8_t, Channels> instrument_{};
    long long deepest_ = 0;
};

}  // namespace ostrel
