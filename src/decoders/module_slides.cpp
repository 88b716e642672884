#include "decoders/module_slides.h"

#include <algorithm>

namespace ostrel {

namespace {

// IT's effect numbers, which DUMB uses for every format.
constexpr int ItPortamentoDown = 5;              // E
constexpr int ItPortamentoUp = 6;                // F
constexpr int ItTonePortamento = 7;              // G
constexpr int ItVolumeSlideTonePortamento = 12;  // L
constexpr int ItXmPortamentoDown = 27;           // DUMB's own, as an XM's 2xx becomes
constexpr int ItXmPortamentoUp = 28;
constexpr int ItSpecial = 19;  // S, whose SDx delays the note

// XM's, before DUMB turns them into IT's.
constexpr int XmPortamentoUp = 1;
constexpr int XmPortamentoDown = 2;
constexpr int XmTonePortamento = 3;
constexpr int XmVolumeSlideTonePortamento = 5;
constexpr int XmExtended = 14;   // E
constexpr int XmKeyOff = 20;     // K
constexpr int XmExtraFine = 33;  // X

constexpr int FirstNoteOff = 120;
// The shortest tick lasts 163840 / 255 of DUMB's units.
constexpr long ShortestTick = 642;

std::uint16_t Units(int value, int shift) { return static_cast<std::uint16_t>(value << shift); }

// An IT-style slide value: a fine one (Fx), an extra-fine one (Ex) or one
// for every tick, as DUMB reads E and F and their remembered values.
void ItSlideValue(int value, std::uint16_t& perTick, std::uint16_t& once) {
    if (value >= 0xF0) {
        once = Units(value & 15, 4);
    } else if (value >= 0xE0) {
        once = Units(value & 15, 2);
    } else {
        perTick = Units(value, 4);
    }
}

}  // namespace

SlideCell ItEventSlide(int note, int volumePan, int effect, int value) {
    SlideCell cell;
    bool tonePortamento = effect == ItTonePortamento || effect == ItVolumeSlideTonePortamento;
    switch (effect) {
    case ItPortamentoDown:
        if (value == 0) {
            cell.remembered = true;
        } else {
            ItSlideValue(value, cell.downPerTick, cell.downOnce);
            cell.keepPerTick = cell.downPerTick;
            cell.keepOnce = cell.downOnce;
        }
        break;
    case ItPortamentoUp:
        if (value != 0) ItSlideValue(value, cell.keepPerTick, cell.keepOnce);
        break;
    case ItXmPortamentoDown:
        if (value == 0) {
            cell.remembered = true;
        } else {
            cell.downPerTick = cell.keepPerTick = Units(value, 4);
        }
        break;
    case ItXmPortamentoUp: cell.keepPerTick = Units(value, 4); break;
    default: break;
    }
    // The volume column: slides of four times 0 to 9 down (105 to 114) and
    // up (115 to 124), and a tone portamento (193 to 202).
    if (volumePan >= 105 && volumePan <= 114) {
        const int slide = (volumePan - 105) << 2;
        if (slide == 0) {
            cell.remembered = true;
        } else {
            cell.downPerTick = static_cast<std::uint16_t>(cell.downPerTick + Units(slide, 4));
            cell.keepPerTick = std::max(cell.keepPerTick, Units(slide, 4));
        }
    } else if (volumePan >= 115 && volumePan <= 124) {
        cell.keepPerTick = std::max(cell.keepPerTick, Units((volumePan - 115) << 2, 4));
    } else if (volumePan >= 193 && volumePan <= 202) {
        tonePortamento = true;
    }
    // A tone portamento slides the playing note towards the new one, and a
    // note delayed past the end of its row never starts (S00 may recall a
    // delay).
    const bool delayed = effect == ItSpecial && (value == 0 || (value >> 4) == 0xD);
    if (note >= 0 && note < FirstNoteOff && !tonePortamento && !delayed) {
        cell.startsNote = true;
        cell.note = static_cast<std::uint8_t>(note);
    }
    return cell;
}

SlideCell XmEventSlide(int note, int volume, int effect, int value, bool mod) {
    SlideCell cell;
    bool tonePortamento = effect == XmTonePortamento || effect == XmVolumeSlideTonePortamento;
    switch (effect) {
    case XmPortamentoDown:
        if (value == 0) {
            cell.remembered = !mod;
        } else {
            cell.downPerTick = cell.keepPerTick = Units(value, 4);
        }
        break;
    case XmPortamentoUp: cell.keepPerTick = Units(value, 4); break;
    case XmExtended:
    case XmExtraFine:
        if ((value >> 4) == 2 || (value >> 4) == 1) {
            const int shift = effect == XmExtended ? 4 : 2;
            const std::uint16_t once = Units(value & 15, shift);
            if ((value >> 4) == 2) {
                if ((value & 15) == 0) {
                    cell.remembered = !mod;
                } else {
                    cell.downOnce = once;
                }
            }
            cell.keepOnce = once;
        }
        break;
    default: break;
    }
    if (volume >= 0xF0) tonePortamento = true;
    // K00 with a note keeps DUMB from playing the note, and 97 is key off;
    // a note delayed past the end of its row never starts.
    const bool keyOff = effect == XmKeyOff && value == 0;
    const bool delayed = effect == XmExtended && (value >> 4) == 0xD;
    if (note >= 1 && note - 1 < FirstNoteOff && note != 97 && !tonePortamento && !keyOff &&
        !delayed) {
        cell.startsNote = true;
        cell.note = static_cast<std::uint8_t>(note - 1);
    }
    return cell;
}

bool SlideWatch::StartsNote(const SlideCell& cell, int channel) const {
    if (!cell.startsNote) return false;
    if (!map_.instrumentMode) return true;
    // DUMB plays a note in instrument mode only when the instrument maps it
    // to a sample that exists; otherwise the note playing goes on sliding.
    const int instrument = instrument_[static_cast<std::size_t>(channel)];
    if (instrument < 1 || static_cast<std::size_t>(instrument) > map_.noteSamples.size())
        return false;
    const int sample = map_.noteSamples[static_cast<std::size_t>(instrument - 1)][cell.note];
    return sample >= 1 && static_cast<std::size_t>(sample) <= map_.sampleExists.size() &&
           map_.sampleExists[static_cast<std::size_t>(sample - 1)];
}

void SlideWatch::Row(int order, int row, long units) noexcept {
    if (order < 0 || static_cast<std::size_t>(order) >= map_.orderPatterns.size() || row < 0)
        return;
    const int pattern = map_.orderPatterns[static_cast<std::size_t>(order)];
    if (pattern < 0 || static_cast<std::size_t>(pattern) >= map_.patterns.size()) return;
    // Every tick of the row as one that slides, and two more for the
    // ticks the measuring steps straddle.
    const long long ticks = units / ShortestTick + 2;
    const std::vector<SlideCell>& cells = map_.patterns[static_cast<std::size_t>(pattern)];
    const auto first =
        std::lower_bound(cells.begin(), cells.end(), static_cast<std::uint32_t>(row),
                         [](const SlideCell& cell, std::uint32_t at) { return cell.row < at; });
    for (auto cell = first; cell != cells.end() && cell->row == static_cast<std::uint32_t>(row);
         ++cell) {
        const std::size_t channel = cell->channel % Channels;
        if (cell->instrument != 0) instrument_[channel] = cell->instrument;
        if (StartsNote(*cell, static_cast<int>(channel))) slid_[channel] = 0;
        long long perTick = cell->downPerTick;
        long long once = cell->downOnce;
        if (cell->remembered) {
            // DUMB remembers one value, which may be either kind.
            perTick += rememberedPerTick_[channel];
            once += rememberedOnce_[channel];
        }
        rememberedPerTick_[channel] = std::max(rememberedPerTick_[channel], cell->keepPerTick);
        rememberedOnce_[channel] = std::max(rememberedOnce_[channel], cell->keepOnce);
        // A row that repeats slides its fine amount again each time.
        slid_[channel] += (perTick + once) * ticks;
        deepest_ = std::max(deepest_, slid_[channel]);
    }
}

}  // namespace ostrel
