// The Impulse Tracker module check: the file walked as DUMB 0.9.3's IT
// reader walks it (header, order list, pointers, the embedded MIDI set-up,
// then the song message, instruments, sample headers and patterns in order
// of offset, each sample's data after the part it follows), refused wherever
// that reader would fail, overrun, write a file or end the process.

#include <array>
#include <utility>
#include <vector>

#include "decoders/module_check.h"
#include "decoders/module_cursor.h"

namespace ostrel {

namespace {

constexpr long MaxParts = 256;
constexpr int MaxEnvelopeNodes = 25;
constexpr int MaxMacroBytes = 16;
constexpr std::size_t EntryBytes = 7;

constexpr std::size_t FlagsOffset = 0x2C;
constexpr unsigned LinearSlides = 8;
constexpr unsigned UseInstruments = 4;

constexpr int SampleExists = 1;
constexpr int SampleSixteenBits = 2;
constexpr int SampleStereo = 4;
constexpr int SampleCompressed = 8;
constexpr int SampleLoop = 16;
constexpr int SampleSustainLoop = 32;
constexpr std::size_t SampleFlagsOffset = 0x12;
constexpr std::size_t SampleLengthOffset = 0x30;
constexpr std::size_t SampleLoopStartOffset = 0x34;
constexpr std::size_t SampleLoopEndOffset = 0x38;
constexpr std::size_t SampleDataOffset = 0x48;
constexpr std::size_t SampleRateOffset = 0x3C;
constexpr std::size_t SampleVibratoOffset = 0x4C;
constexpr std::uint32_t TimingSampleRate = 65536;

constexpr int EnvelopeOn = 1;
constexpr int EnvelopeIsFilter = 128;

ModuleCheck Refuse(const char* why) {
    ModuleCheck check;
    check.refusal = why;
    return check;
}

struct SampleData {
    long frames = 0;
    bool sixteenBits = false;
    bool stereo = false;
    bool compressed = false;
    long rate = 0;
    int vibratoDepth = 0;
};

// What the instruments let a note do to its pitch, and which sample each
// plays for each note.
struct InstrumentReach {
    int highestNote = 119;
    int pitchEnvelope = 0;
    std::vector<std::array<std::uint8_t, 120>> noteSamples;
};

// The length DUMB gives one of the MIDI set-up's parameterised macros,
// whose bytes it stores in 16-byte rows: more than that overruns them.
int MacroLength(const unsigned char* text, bool parameterised) {
    int length = 0;
    int pending = -1;
    const auto hex = [](unsigned char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (int i = 0; i < 32; ++i) {
        const unsigned char c = text[i];
        if (pending >= 0) {
            if (c == 0) return length + 1;
            if (c == ' ' || hex(c) >= 0) ++length;
            pending = -1;
        } else if (c == 0) {
            break;
        } else if (parameterised && c == 'z') {
            ++length;
        } else {
            pending = hex(c);
        }
    }
    return length;
}

// An instrument as DUMB reads it, old (before Impulse Tracker 2) or new.
const char* ReadInstrument(ModuleCursor& file, bool oldFormat, int index, InstrumentReach& reach) {
    constexpr std::size_t NoteMapOffset = 0x40;
    constexpr std::size_t NoteMapBytes = 240;
    const std::size_t start = file.Position();
    if (file.BigLong() != 0x494D5049L) return "an IT instrument without its signature";  // "IMPI"
    // Before the note map: name, envelope or note-action settings, names.
    file.Skip(NoteMapOffset - 4);
    if (!file.Skip(NoteMapBytes)) return "IT instrument cut short";
    // The map turns each note into a note of a sample, which DUMB plays at
    // whatever pitch the map gives.
    for (std::size_t pair = 0; pair < NoteMapBytes; pair += 2) {
        const int note = file.Bytes()[start + NoteMapOffset + pair];
        if (note > reach.highestNote) reach.highestNote = note;
        reach.noteSamples[static_cast<std::size_t>(index)][pair / 2] =
            file.Bytes()[start + NoteMapOffset + pair + 1];
    }
    if (oldFormat) {
        // 200 unused bytes and 25 envelope nodes of two bytes.
        file.Skip(200 + 50);
        return file.Failed() ? "IT instrument cut short" : nullptr;
    }
    for (int envelope = 0; envelope < 3; ++envelope) {
        const int flags = file.Byte();
        const int nodes = file.Byte();
        file.Skip(4);  // loop and sustain points: DUMB drops bad ones
        if (file.Failed()) return "IT instrument cut short";
        // DUMB reads every node the count claims into arrays of 25, and
        // then skips backwards by the difference.
        if (nodes > MaxEnvelopeNodes) return "an IT envelope of more than 25 nodes";
        const std::size_t at = file.Position();
        if (!file.Skip(3 * static_cast<std::size_t>(nodes))) return "IT instrument cut short";
        // The third is the pitch envelope, unless it drives the filter.
        if (envelope == 2 && (flags & EnvelopeOn) && !(flags & EnvelopeIsFilter)) {
            for (int node = 0; node < nodes; ++node) {
                const int value = SignedByte(file.Bytes()[at + 3 * static_cast<std::size_t>(node)]);
                const int swing = value < 0 ? -value : value;
                if (swing > reach.pitchEnvelope) reach.pitchEnvelope = swing;
            }
        }
        if (!file.Skip(std::size_t{76} - 3 * static_cast<std::size_t>(nodes)))
            return "IT instrument cut short";
    }
    return nullptr;
}

// A pattern as DUMB reads it. Refused besides where DUMB would read past the
// packed data (into whatever its buffer last held), where two events share a
// channel in one row (DUMB then appends a note about them to "dupentry.txt"
// in the current folder, and aborts the process when it cannot), and where
// an event uses DUMB's XM key-off, which looks up instruments by a number
// nothing checks.
const char* ReadPattern(ModuleCursor& file, ModuleCheck& check, std::vector<SlideCell>* cells) {
    static const unsigned char Used[16] = {0, 1, 1, 2, 1, 2, 2, 3, 2, 3, 3, 4, 3, 4, 4, 5};
    const long length = file.Word();
    const long rows = file.Word();
    file.Skip(4);
    if (file.Failed()) return "IT pattern cut short";
    // DUMB notices a loop back to the start only when it comes from a
    // pattern with rows; through one without, the song never ends.
    if (rows == 0) return "an IT pattern of no rows";
    const unsigned char* data = file.Bytes() + file.Position();
    if (!file.Skip(static_cast<std::size_t>(length))) return "IT pattern cut short";

    // Each channel's last mask, and the last of each field, which an event
    // may repeat without storing it.
    struct Last {
        unsigned char mask = 0, note = 0, instrument = 0, volumePan = 0, effect = 0, value = 0;
    };
    Last last[64];
    bool inRow[64] = {};
    const auto size = static_cast<std::size_t>(length);
    std::size_t at = 0;
    std::size_t entries = 0;
    std::uint32_t row = 0;
    while (at < size) {
        const unsigned char what = data[at++];
        if (what == 0) {
            ++entries;
            ++row;
            for (bool& used : inRow) used = false;
            continue;
        }
        const int channel = (what - 1) & 63;
        Last& channelLast = last[channel];
        if (what & 128) {
            if (at >= size) return "IT pattern data cut inside an event";
            channelLast.mask = data[at++];
        }
        const unsigned char mask = channelLast.mask;
        if (mask == 0) continue;
        ++entries;
        if (inRow[channel]) return "two IT events on one channel in one row";
        inRow[channel] = true;
        if (at + Used[mask & 15] > size) return "IT pattern data cut inside an event";
        if (mask & 1) channelLast.note = data[at++];
        if (mask & 2) channelLast.instrument = data[at++];
        if (mask & 4) channelLast.volumePan = data[at++];
        if (mask & 8) {
            channelLast.effect = data[at++];
            channelLast.value = data[at++];
        }
        // DUMB takes the last effect whether the event has one or not, and
        // plays it when the mask says either.
        const bool effect = (mask & (8 | 128)) != 0;
        if (effect && channelLast.effect == DumbXmKeyOffEffect)
            return "an IT effect number that is no IT effect";
        if (cells != nullptr) {
            SlideCell cell = ItEventSlide((mask & (1 | 16)) ? channelLast.note : -1,
                                          (mask & (4 | 64)) ? channelLast.volumePan : -1,
                                          effect ? channelLast.effect : -1, channelLast.value);
            cell.row = row;
            cell.channel = static_cast<std::uint8_t>(channel);
            if (mask & (2 | 32)) cell.instrument = channelLast.instrument;
            cells->push_back(cell);
        }
    }
    check.dumbBytes += entries * EntryBytes;
    return nullptr;
}

// A sample header as DUMB reads it; a sample that exists is filed under
// the part its data follow.
const char* ReadSampleHeader(ModuleCursor& file, std::vector<ModulePart>& parts, std::size_t part,
                             bool useInstruments, std::vector<SampleData>& data,
                             ModuleCheck& check) {
    const std::size_t header = file.Position();
    if (file.BigLong() != 0x494D5053L) return "an IT sample without its signature";  // "IMPS"
    file.Skip(13 + 1);  // file name, global volume
    int flags = file.Byte();
    file.Skip(1 + 26 + 2);  // volume, name, conversion, panning
    long length = file.Long();
    const long loopStart = file.Long();
    long loopEnd = file.Long();
    long rate = file.Long();
    const long sustainStart = file.Long();
    long sustainEnd = file.Long();
    const long dataOffset = file.Long();
    file.Byte();  // vibrato speed
    const int vibratoDepth = file.Byte();
    file.Skip(2);  // vibrato rate and waveform
    if (file.Failed()) return "IT sample header cut short";
    if (flags & SampleStereo) {
        // DUMB counts a stereo sample's frames in halves.
        length >>= 1;
        loopEnd >>= 1;
        rate >>= 1;
        sustainEnd >>= 1;
    }
    if (!(flags & SampleExists) || length <= 0) return nullptr;
    const auto below = [](long a, long b) {
        return static_cast<unsigned int>(a) < static_cast<unsigned int>(b);
    };
    const long from = (flags & SampleStereo) ? loopStart >> 1 : loopStart;
    const long sustainFrom = (flags & SampleStereo) ? sustainStart >> 1 : sustainStart;
    if (below(length, loopEnd) || !below(from, loopEnd)) flags &= ~SampleLoop;
    if (below(length, sustainEnd) || !below(sustainFrom, sustainEnd)) flags &= ~SampleSustainLoop;
    if (flags & SampleLoop) {
        // DUMB drops what no loop reaches.
        length = ((flags & SampleSustainLoop) && sustainEnd >= loopEnd) ? sustainEnd : loopEnd;
    }
    // DUMB's reader calls exit() on a compressed stereo sample.
    if ((flags & SampleCompressed) && (flags & SampleStereo))
        return "a compressed stereo IT sample";

    SampleData& sample = data[static_cast<std::size_t>(parts[part].index)];
    sample.frames = length;
    sample.sixteenBits = (flags & SampleSixteenBits) != 0;
    sample.stereo = (flags & SampleStereo) != 0;
    sample.compressed = (flags & SampleCompressed) != 0;
    sample.rate = rate;
    sample.vibratoDepth = vibratoDepth;
    if (useInstruments) {
        // A note whose instrument maps it to no sample loses its effects in
        // DUMB, so the timing copy keeps every sample, as one plain frame at
        // a rate that steps safely at any pitch.
        check.timingPatches.push_back({header + SampleFlagsOffset, SampleExists, 1});
        check.timingPatches.push_back({header + SampleLengthOffset, 1, 4});
        check.timingPatches.push_back({header + SampleRateOffset, TimingSampleRate, 4});
        check.timingPatches.push_back({header + SampleVibratoOffset, 0, 4});
    } else {
        check.timingPatches.push_back({header + SampleFlagsOffset, 0, 1});
    }
    if (check.slides.followed) {
        // The pitch copy: the whole sample as one loop, in the values of the
        // header (a stereo sample's in halves); a short one as a silent
        // sample of WatchedSampleFrames, raw, after the end of the file.
        const std::uint32_t values = sample.stereo ? 2 : 1;
        std::uint32_t copyLoopEnd = static_cast<std::uint32_t>(length) * values;
        int copyFlags = flags | SampleLoop;
        if (length < WatchedSampleFrames) {
            copyLoopEnd = static_cast<std::uint32_t>(WatchedSampleFrames) * values;
            copyFlags &= ~SampleCompressed;
            const std::size_t at = AppendToPitchCopy(check, file.Size(),
                                                     copyLoopEnd * (sample.sixteenBits ? 2u : 1u));
            check.pitchPatches.push_back({header + SampleLengthOffset, copyLoopEnd, 4});
            check.pitchPatches.push_back({header + SampleDataOffset, static_cast<std::uint32_t>(at),
                                          4});
        }
        check.pitchPatches.push_back({header + SampleFlagsOffset,
                                      static_cast<std::uint32_t>(copyFlags), 1});
        check.pitchPatches.push_back({header + SampleLoopStartOffset, 0, 4});
        check.pitchPatches.push_back({header + SampleLoopEndOffset, copyLoopEnd, 4});
    }
    LinkSampleData(parts, part, dataOffset);
    return nullptr;
}

// A sample's data as DUMB reads them: raw, or in compressed blocks of up to
// 32768 frames (16384 for 16-bit samples), each a byte count and its bytes.
const char* ReadSampleData(ModuleCursor& file, const SampleData& sample, ModuleCheck& check) {
    std::size_t values = static_cast<std::size_t>(sample.frames) * (sample.stereo ? 2 : 1);
    const std::size_t valueBytes = sample.sixteenBits ? 2 : 1;
    if (values > MaxModuleDumbBytes) return "IT samples too large";
    check.dumbBytes += values * valueBytes;
    if (check.dumbBytes > MaxModuleDumbBytes) return "IT samples too large";
    if (!sample.compressed)
        return file.Skip(values * valueBytes) ? nullptr : "IT sample data cut short";
    const std::size_t perBlock = sample.sixteenBits ? 0x4000 : 0x8000;
    while (values > 0) {
        const long packed = file.Word();
        if (packed < 0 || !file.Skip(static_cast<std::size_t>(packed)))
            return "IT sample data cut short";
        const std::size_t decoded = values < perBlock ? values : perBlock;
        // Every value takes at least one bit; DUMB would make the rest up
        // from nothing, and so turn a few bytes into megabytes.
        if (static_cast<std::size_t>(packed) * 8 < decoded)
            return "an IT sample block packed past its bits";
        values -= decoded;
    }
    return nullptr;
}

}  // namespace

ModuleCheck CheckItModule(const unsigned char* bytes, std::size_t size) {
    ModuleCursor file(bytes, size);
    if (file.BigLong() != 0x494D504DL) return Refuse("no IT signature");  // "IMPM"
    file.Skip(26 + 2);  // song name, pattern highlight
    const long orders = file.Word();
    const long instruments = file.Word();
    const long samples = file.Word();
    const long patterns = file.Word();
    file.Word();  // made with
    const long compatible = file.Word();
    const long flags = file.Word();
    const long special = file.Word();
    file.Skip(2);  // global and mixing volume
    file.Byte();   // speed: DUMB reads 0 as 6
    const int tempo = file.Byte();
    file.Skip(2);  // separation, pitch wheel
    const long messageLength = file.Word();
    // DUMB keeps the message offset in an int.
    const long messageOffset = static_cast<int>(static_cast<unsigned int>(file.Long()));
    file.Skip(4 + 64 + 64);  // reserved, channel pan and volume
    if (file.Failed()) return Refuse("IT header cut short");
    if (orders <= 0 || instruments > MaxParts || samples > MaxParts || patterns > MaxParts) {
        return Refuse("an IT order, instrument, sample or pattern count out of range");
    }
    // DUMB divides by the tempo on every tick.
    if (tempo == 0) return Refuse("an IT tempo of 0");
    const unsigned char* orderList = bytes + file.Position();
    if (!file.Skip(static_cast<std::size_t>(orders))) return Refuse("IT header cut short");

    std::vector<ModulePart> parts;
    if (special & 1) parts.push_back({ModulePart::Message, 0, messageOffset});
    for (long i = 0; i < instruments; ++i)
        parts.push_back({ModulePart::Instrument, static_cast<int>(i), file.Long()});
    for (long i = 0; i < samples; ++i)
        parts.push_back({ModulePart::Sample, static_cast<int>(i), file.Long()});
    for (long i = 0; i < patterns; ++i) {
        const long offset = file.Long();
        // A pointer of 0 is an empty pattern, which DUMB makes up itself.
        if (offset != 0) parts.push_back({ModulePart::Pattern, static_cast<int>(i), offset});
    }
    if (file.Failed()) return Refuse("IT header cut short");

    if (special & 8) {
        // The embedded MIDI set-up: some unknown words, nine global macros,
        // then sixteen parameterised and 128 fixed ones, 32 characters each.
        const long unknown = file.Word();
        file.Skip(8 * static_cast<std::size_t>(unknown < 0 ? 0 : unknown) + 32 * 9);
        for (int macro = 0; macro < 16 + 128; ++macro) {
            const unsigned char* text = bytes + file.Position();
            if (!file.Skip(32)) return Refuse("IT MIDI set-up cut short");
            if (MacroLength(text, macro < 16) > MaxMacroBytes)
                return Refuse("an IT MIDI macro longer than 16 bytes");
        }
    }

    if (!SortModuleParts(parts)) return Refuse("two IT parts at one offset");
    ModuleCheck check;
    const bool useInstruments = (flags & UseInstruments) != 0;
    check.timingPatches.push_back({FlagsOffset, static_cast<std::uint32_t>(flags) | LinearSlides,
                                   2});
    std::vector<SampleData> data(static_cast<std::size_t>(samples));
    InstrumentReach instrumentReach;
    instrumentReach.noteSamples.resize(static_cast<std::size_t>(instruments));
    // Amiga-style slides are followed as the song plays (module_slides.h).
    // DUMB plays an order naming no pattern (but 254, skip, and 255, end)
    // as an empty one.
    SlideMap& slides = check.slides;
    if (!(flags & LinearSlides)) {
        slides.followed = true;
        for (long order = 0; order < orders; ++order) {
            const int pattern = orderList[order];
            slides.orderPatterns.push_back(pattern < patterns ? pattern : -1);
        }
        slides.patterns.resize(static_cast<std::size_t>(patterns));
    }
    for (std::size_t part = 0; part < parts.size(); ++part) {
        if (parts[part].offset < 0 ||
            !file.SeekForward(static_cast<std::size_t>(parts[part].offset))) {
            return Refuse("an IT part outside the file or overlapping another");
        }
        const char* refusal = nullptr;
        switch (parts[part].kind) {
        case ModulePart::Message:
            if (!file.Skip(static_cast<std::size_t>(messageLength)))
                refusal = "IT song message cut short";
            check.dumbBytes += static_cast<std::size_t>(messageLength);
            break;
        case ModulePart::Instrument:
            refusal = ReadInstrument(file, compatible < 0x200, parts[part].index, instrumentReach);
            break;
        case ModulePart::Pattern:
            refusal =
                ReadPattern(file, check,
                            slides.followed
                                ? &slides.patterns[static_cast<std::size_t>(parts[part].index)]
                                : nullptr);
            break;
        case ModulePart::Sample:
            refusal = ReadSampleHeader(file, parts, part, useInstruments, data, check);
            break;
        }
        if (refusal != nullptr) return Refuse(refusal);

        for (int next = parts[part].firstData; next >= 0;
             next = parts[static_cast<std::size_t>(next)].nextData) {
            const ModulePart& owner = parts[static_cast<std::size_t>(next)];
            if (!file.SeekForward(static_cast<std::size_t>(owner.offset))) {
                return Refuse("IT sample data outside the file or overlapping other parts");
            }
            refusal = ReadSampleData(file, data[static_cast<std::size_t>(owner.index)], check);
            if (refusal != nullptr) return Refuse(refusal);
        }
    }

    // The parts come in any order, so the rates wait for every instrument.
    PitchReach reach;
    reach.linearSlides = (flags & LinearSlides) != 0;
    if (useInstruments) {
        reach.highestNote = instrumentReach.highestNote;
        reach.pitchEnvelope = instrumentReach.pitchEnvelope;
    }
    std::vector<SamplePitch> pitches;
    for (const SampleData& sample : data) {
        if (sample.frames <= 0) continue;
        reach.vibratoDepth = sample.vibratoDepth;
        if (!SampleRateIsSafe(static_cast<double>(sample.rate), reach))
            return Refuse("an IT sample rate DUMB cannot play");
        pitches.push_back({static_cast<double>(sample.rate), reach});
    }
    if (slides.followed && !PlanPitchWatch(check, pitches))
        return Refuse("an IT sample too slow to watch at every pitch its slides allow");
    if (slides.followed && useInstruments) {
        slides.instrumentMode = true;
        slides.noteSamples = std::move(instrumentReach.noteSamples);
        for (const SampleData& sample : data) slides.sampleExists.push_back(sample.frames > 0);
    }
    return check;
}

}  // namespace ostrel
