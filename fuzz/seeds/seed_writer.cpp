// Writes the fuzzers' seed inputs that no encoder on the system makes:
// WAVE files in every layout the decoder reads, through the tests' own
// writer, and small but complete tracker modules (MOD, S3M, XM, IT), a few
// kilobytes each, so that the loaders start from files they accept and the
// fuzzer spends its time past their signatures. Also the WAVE sources that
// fuzz/seeds/make_seeds.sh hands to sox, lame and oggenc.
//
// Usage: ostrel_fuzz_seeds FOLDER   (writes FOLDER/{wav,mod,s3m,xm,it,source}/)

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/wav_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ostrel::test::EncodeWav;
using ostrel::test::Sine;
using ostrel::test::WavLayout;

// Every number in the seeds goes through this helper, which keeps the low eight bits. Callers can
// therefore pass an unmasked shift, and a negative value cast to unsigned lands as its two's
// complement byte.
void Put8(Bytes& out, unsigned value) { out.push_back(static_cast<std::uint8_t>(value & 0xFF)); }
// Little-endian, low byte first: 0x1320 becomes 20 13. Bits above the sixteenth are dropped.
void Put16(Bytes& out, unsigned value) {
    Put8(out, value);
    Put8(out, value >> 8);
}
void Put32(Bytes& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}
// High byte first, for the 16-bit fields of a MOD sample header; the other writers in this file
// use the little-endian form.
void Put16Be(Bytes& out, unsigned value) {
    Put8(out, value >> 8);
    Put8(out, value);
}
// Fills a field of exactly width bytes: shorter text is padded with zeros, longer text is cut.
// Text as long as the field, such as a four-letter signature, gets no terminator.
void PutText(Bytes& out, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        Put8(out, i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
}
void Zeros(Bytes& out, std::size_t count) { out.insert(out.end(), count, 0); }
// Overwrites two bytes already in the buffer, for offsets known only after later parts are
// written. There is no bounds check, so the caller must have reserved at and at + 1 first.
void Set16(Bytes& out, std::size_t at, unsigned value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}
void Set32(Bytes& out, std::size_t at, std::uint32_t value) {
    Set16(out, at, value & 0xFFFF);
    Set16(out, at + 2, value >> 16);
}
// S3M stores positions as multiples of 16 bytes. Each part it points at must start on such a
// boundary, or the division by 16 would lose the remainder and the pointer would land short of the
// part.
void PadTo16(Bytes& out) {
    while (out.size() % 16 != 0) Put8(out, 0);
}

// One cycle of a soft square wave, signed 8-bit: a sample every format can
// loop.
Bytes Cycle(std::size_t length) {
    Bytes out;
    for (std::size_t i = 0; i < length; ++i) {
        // With length 64 the values start at 0, peak at 100 for i = 16 and reach -100 for i = 48,
        // which is stored as the byte 0x9C. Readers of this buffer must cast back to int8_t before
        // doing arithmetic. A length of 0 gives an empty buffer.
        const double v =
            std::sin(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(length));
        out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(v * 100.0))));
    }
    return out;
}

// The parent folder has to exist by now; main creates all of them before the first call.
void Save(const std::filesystem::path& path, const Bytes& bytes) {
    ostrel::test::WriteFile(path.string(), bytes);
}

// --- WAVE ------------------------------------------------------------------

void WriteWaves(const std::filesystem::path& folder) {
    // 0.01 s at 8 kHz: 80 frames, small enough to mutate quickly.
    struct Variant {
        const char* name;
        // formatTag is 1 for integer PCM and 3 for IEEE float. fmtSize is the length of the fmt
        // chunk: 16 for the basic fields, 18 with an extension size, 40 for the extensible form.
        int channels, rate, bits, formatTag, fmtSize;
        bool listFirst, listBetween, trailing;
        std::int64_t declared;
    };
    const Variant variants[] = {
        {"pcm8-mono", 1, 8000, 8, 1, 16, false, false, false, -1},
        {"pcm16-stereo", 2, 8000, 16, 1, 16, false, false, false, -1},
        {"pcm24-mono", 1, 8000, 24, 1, 16, false, false, false, -1},
        {"pcm32-stereo", 2, 8000, 32, 1, 18, false, false, false, -1},
        {"float32-mono", 1, 8000, 32, 3, 18, false, false, false, -1},
        {"float64-stereo", 2, 8000, 64, 3, 18, false, false, false, -1},
        {"extensible-pcm16-6ch", 6, 8000, 16, 1, 40, false, false, false, -1},
        {"extensible-float32-stereo", 2, 8000, 32, 3, 40, false, false, false, -1},
        {"pcm16-quad", 4, 8000, 16, 1, 16, false, false, false, -1},
        {"pcm16-8ch", 8, 8000, 16, 1, 16, false, false, false, -1},
        {"list-first", 1, 11025, 16, 1, 16, true, false, false, -1},
        {"list-between-trailing", 2, 22050, 16, 1, 16, false, true, true, -1},
        {"declared-beyond-file", 1, 8000, 16, 1, 16, false, false, false, 1 << 30},
        {"empty-data", 1, 8000, 16, 1, 16, false, false, false, 0},
        {"high-rate", 2, 192000, 16, 1, 16, false, false, false, -1},
    };
    for (const Variant& v : variants) {
        WavLayout layout;
        layout.formatTag = v.formatTag;
        layout.fmtSize = v.fmtSize;
        layout.listChunkFirst = v.listFirst;
        layout.listChunkBetween = v.listBetween;
        layout.trailingChunk = v.trailing;
        // The declared size can disagree with the samples supplied: declared-beyond-file claims 1
        // << 30 bytes where its 80 mono 16-bit frames take 160, and empty-data claims 0 although
        // it is given the same tone.
        layout.declaredDataBytes = v.declared;
        // Dividing by the rate keeps the frame count near 80 at every rate, so the 192000 Hz
        // variant is no longer than the 8000 Hz ones.
        const double seconds = 80.0 / v.rate;
        Save(folder / (std::string(v.name) + ".wav"),
             EncodeWav(Sine(440.0, seconds, v.rate, v.channels, 0.5), v.channels, v.rate, v.bits,
                       layout));
    }
    // G.711 through the same chunks: one byte a sample.
    for (const int tag : {6, 7}) {
        // In WAVE, tag 6 is A-law and tag 7 is mu-law, which is also how the file name is chosen
        // below.
        WavLayout layout;
        layout.formatTag = tag;
        Bytes file = EncodeWav(Sine(440.0, 0.01, 8000, 1, 0.5), 1, 8000, 8, layout);
        Save(folder / (tag == 6 ? "alaw.wav" : "mulaw.wav"), file);
    }
}

void WriteSources(const std::filesystem::path& folder) {
    // What the encoders start from: short tones the compressed seeds are
    // made of (sox, lame and oggenc in make_seeds.sh).
    Save(folder / "mono-8k.wav", EncodeWav(Sine(440.0, 0.1, 8000, 1, 0.5), 1, 8000, 16));
    Save(folder / "stereo-22k.wav", EncodeWav(Sine(660.0, 0.1, 22050, 2, 0.5), 2, 22050, 16));
    Save(folder / "stereo-44k.wav", EncodeWav(Sine(330.0, 0.06, 44100, 2, 0.5), 2, 44100, 16));
    std::vector<float> surround;
    // 800 interleaved frames at 8000 Hz last 0.1 s. The phase step grows with the channel number,
    // so each of the six channels carries its own pitch, from about 64 Hz to about 382 Hz.
    for (int i = 0; i < 800; ++i) {
        for (int c = 0; c < 6; ++c)
            surround.push_back(static_cast<float>(0.3 * std::sin(0.05 * (c + 1) * i)));
    }
    Save(folder / "surround-8k.wav", EncodeWav(surround, 6, 8000, 16));
}

// --- MOD (ProTracker) --------------------------------------------------------

// A MOD cell: sample number, Amiga period, effect and its parameter.
void ModCell(Bytes& out, unsigned sample, unsigned period, unsigned effect, unsigned param) {
    // The sample number is split: its high nibble shares the first byte with the top four bits of
    // the period, its low nibble shares the third with the effect. Sample 1, period 428 (0x1AC),
    // effect 0xF, parameter 3 gives 01 AC 1F 03. The period must stay below 0x1000 or it would
    // spill into the sample number.
    Put8(out, (sample & 0xF0) | (period >> 8));
    Put8(out, period & 0xFF);
    Put8(out, ((sample & 0x0F) << 4) | (effect & 0x0F));
    Put8(out, param);
}

// Builds the module front to back with no pointers, because a MOD reader finds each part from the
// sizes before it. A null signature selects the older layout with 15 sample slots and no
// signature, which shrinks the header from 1084 to 600 bytes. The channel count is not stored
// separately, so it must agree with the signature.
Bytes Mod(const char* signature, int channels, int patterns, bool effects) {
    const bool soundtracker = signature == nullptr;
    const int sampleSlots = soundtracker ? 15 : 31;
    const Bytes sample = Cycle(64);
    Bytes out;
    PutText(out, "ostrel seed", 20);
    for (int s = 0; s < sampleSlots; ++s) {
        PutText(out, s == 0 ? "square" : "", 22);
        const bool used = s == 0;
        // Lengths count 16-bit words, so the 64-byte cycle is written as 32. Only slot 0 has a
        // length; the others must say 0, since no data follows for them.
        Put16Be(out, used ? static_cast<unsigned>(sample.size() / 2) : 0);  // in words
        Put8(out, 0);                                                       // finetune
        Put8(out, used ? 64 : 0);                                           // volume
        Put16Be(out, 0);                                                    // loop start, words
        Put16Be(out,
                used ? static_cast<unsigned>(sample.size() / 2) : 1);  // loop length: the whole
    }
    Put8(out, static_cast<unsigned>(patterns));  // song length
    Put8(out, 127);
    // The table always has 128 entries. Readers take the number of stored patterns from the
    // highest entry, so the unused ones are 0 and the maximum stays at patterns - 1.
    for (int i = 0; i < 128; ++i) Put8(out, i < patterns ? static_cast<unsigned>(i) : 0);
    if (!soundtracker) PutText(out, signature, 4);
    const unsigned periods[] = {428, 381, 339, 320};
    for (int p = 0; p < patterns; ++p) {
        for (int row = 0; row < 64; ++row) {
            for (int c = 0; c < channels; ++c) {
                // Notes fall on every fourth row of the first two channels, and the second runs
                // one step ahead in the period table: on row 4, channel 0 takes 381 and channel 1
                // takes 339. Row 31 is no multiple of 4, so the pattern break below never competes
                // with a note.
                if (row % 4 == 0 && c < 2) {
                    unsigned effect = 0, param = 0;
                    if (row == 0 && c == 0)
                        effect = 0xF, param = 3;  // speed 3
                    else if (effects && row == 8)
                        effect = 0x4, param = 0x44;  // vibrato
                    else if (effects && row == 12)
                        effect = 0xA, param = 0x02;  // volume slide
                    else if (effects && row == 20)
                        effect = 0x0, param = 0x37;  // arpeggio
                    ModCell(out, 1, periods[(row / 4 + c) % 4], effect, param);
                } else if (row == 31 && c == 0) {
                    // Playback leaves the pattern here, but rows 32 to 63 are still written: a MOD
                    // pattern has a fixed 64 rows, and leaving them out would shift the sample
                    // data.
                    ModCell(out, 0, 0, 0xD, 0);  // pattern break: half a pattern is enough
                } else {
                    ModCell(out, 0, 0, 0, 0);
                }
            }
        }
    }
    out.insert(out.end(), sample.begin(), sample.end());
    return out;
}

// --- S3M (Scream Tracker 3) --------------------------------------------------

Bytes S3m(bool sixteenBit, bool effects) {
    // The parts are laid out as header, instrument, pattern and sample data. Pointers are first
    // written as zeros and patched once the part they refer to begins; the counts below have to
    // match the order, instrument and pattern entries that follow.
    const Bytes cycle = Cycle(64);
    constexpr unsigned Orders = 2, Instruments = 1, Patterns = 1;
    Bytes out;
    PutText(out, "ostrel seed", 28);
    Put8(out, 0x1A);
    Put8(out, 16);  // type: module
    Zeros(out, 2);
    Put16(out, Orders);
    Put16(out, Instruments);
    Put16(out, Patterns);
    Put16(out, 0);       // flags
    Put16(out, 0x1320);  // made by Scream Tracker 3.20
    Put16(out, 2);       // samples are unsigned
    PutText(out, "SCRM", 4);
    Put8(out, 64);    // global volume
    Put8(out, 3);     // speed
    Put8(out, 125);   // tempo
    Put8(out, 0xB0);  // master volume, stereo
    Put8(out, 0);
    Put8(out, 0xFC);  // channel pannings follow
    Zeros(out, 8);
    Put16(out, 0);
    for (int c = 0; c < 32; ++c)
        Put8(out, c < 4 ? static_cast<unsigned>(c % 2 == 0 ? c / 2 : 8 + c / 2) : 255);
    Put8(out, 0);
    Put8(out, 255);  // end of the song
    const std::size_t instrumentPointer = out.size();
    Put16(out, 0);
    const std::size_t patternPointer = out.size();
    Put16(out, 0);
    // Bit 0x20 says that the panning in the low nibble applies: 3 for the even channels, 12 for
    // the odd ones.
    for (int c = 0; c < 32; ++c) Put8(out, c < 4 ? (c % 2 == 0 ? 0x23u : 0x2Cu) : 0);
    PadTo16(out);

    const std::size_t instrument = out.size();
    // The header and its tables end at byte 134 and are padded to 144, so the pointer stored here
    // is 9.
    Set16(out, instrumentPointer, static_cast<unsigned>(instrument / 16));
    Put8(out, 1);  // a sample
    PutText(out, "square.raw", 12);
    const std::size_t memorySegment = out.size();
    Zeros(out, 3);
    // The length and loop end count samples, not bytes, so they are 64 at both depths even though
    // the 16-bit data takes 128 bytes.
    const std::uint32_t frames = static_cast<std::uint32_t>(cycle.size());
    Put32(out, frames);
    Put32(out, 0);
    Put32(out, frames);  // loop end
    Put8(out, 64);
    Put8(out, 0);
    Put8(out, 0);                            // not packed
    Put8(out, 1u | (sixteenBit ? 4u : 0u));  // loops
    Put32(out, 8363);
    Zeros(out, 12);
    PutText(out, "square", 28);
    PutText(out, "SCRS", 4);
    PadTo16(out);

    const std::size_t pattern = out.size();
    Set16(out, patternPointer, static_cast<unsigned>(pattern / 16));
    Bytes packed;
    for (int row = 0; row < 64; ++row) {
        if (row % 4 == 0) {
            for (unsigned c = 0; c < 2; ++c) {
                const bool command = (row == 0 && c == 0) || (effects && row == 8);
                // The low bits hold the channel; 0x20 announces note and instrument, 0x40 a
                // volume, 0x80 a command with its parameter. The bytes after it must match these
                // flags, or the reader loses its place. The first cell of row 0 comes out as E0 40
                // 01 30 01 03.
                Put8(packed, c | 0x20 | 0x40 | (command ? 0x80u : 0u));
                // The high nibble is the octave and the low one the semitone. The modulo keeps the
                // semitone under 12: row 44 gives 0x4B and row 48 starts again at 0x40.
                Put8(packed, 0x40 + static_cast<unsigned>(row / 4 % 12));  // octave 4
                Put8(packed, 1);
                Put8(packed, 48);
                if (command) {
                    Put8(packed, row == 0 ? 1 : 8);  // A: speed / H: vibrato
                    Put8(packed, row == 0 ? 3 : 0x44);
                }
            }
        }
        if (row == 31) {
            Put8(packed, 0x80);  // channel 0, command C: pattern break
            Put8(packed, 3);
            Put8(packed, 0);
        }
        Put8(packed, 0);  // end of the row
    }
    // The stored length includes its own two bytes.
    Put16(out, static_cast<unsigned>(packed.size() + 2));
    out.insert(out.end(), packed.begin(), packed.end());
    PadTo16(out);

    const std::size_t data = out.size();
    // This 24-bit position is stored with its top byte first and the lower 16 bits after it in
    // little-endian order, so it cannot be patched as one number.
    out[memorySegment] = static_cast<std::uint8_t>((data / 16) >> 16);
    Set16(out, memorySegment + 1, static_cast<unsigned>((data / 16) & 0xFFFF));
    for (const std::uint8_t b : cycle) {
        // Unsigned samples, as the header says.
        if (sixteenBit) {
            // Adding 128 moves the signed range to the unsigned one: silence becomes 0x8000 and
            // -100 becomes 28, stored as 0x1C00. The 8-bit branch stores the same values without
            // the shift.
            Put16(out, static_cast<unsigned>((static_cast<std::int8_t>(b) + 128) << 8));
        } else {
            Put8(out, static_cast<unsigned>(static_cast<std::int8_t>(b) + 128));
        }
    }
    return out;
}

// --- XM (FastTracker 2) --------------------------------------------------------

Bytes Xm(int channels, bool envelope, bool sixteenBit) {
    const Bytes cycle = Cycle(64);
    Bytes out;
    PutText(out, "Extended Module: ", 17);
    PutText(out, "ostrel seed", 20);
    Put8(out, 0x1A);
    PutText(out, "FastTracker v2.00", 20);
    Put16(out, 0x0104);
    // The size counts from this field on: 4 bytes for itself, eight 16-bit fields and 256 order
    // bytes make 276. Both orders in use are 0, so the single pattern plays twice.
    Put32(out, 276);
    Put16(out, 2);  // song length
    Put16(out, 0);  // restart
    Put16(out, static_cast<unsigned>(channels));
    Put16(out, 1);  // patterns
    Put16(out, 1);  // instruments
    Put16(out, 1);  // linear frequencies
    Put16(out, 3);  // speed
    Put16(out, 125);
    Put8(out, 0);
    Put8(out, 0);
    Zeros(out, 254);

    Bytes packed;
    for (int row = 0; row < 32; ++row) {
        for (int c = 0; c < channels; ++c) {
            if (row % 4 == 0 && c < 2) {
                // The top bit marks a packed cell, and the low five say which of note, instrument,
                // volume, effect and parameter follow. An ordinary note has 0x87 and four bytes
                // after it; row 8 has 0x9F and six. An empty cell still needs its 0x80, because XM
                // rows have no end marker and are counted by channels.
                Put8(packed, 0x80 | 0x01 | 0x02 | 0x04 | (row == 8 ? 0x18u : 0u));
                Put8(packed, 49 + static_cast<unsigned>(row / 4 % 12));  // C-4 and up
                Put8(packed, 1);
                Put8(packed, 0x40);  // volume column: full
                if (row == 8) {
                    Put8(packed, 4);  // vibrato
                    Put8(packed, 0x44);
                }
            } else {
                Put8(packed, 0x80);  // empty
            }
        }
    }
    // Pattern header length: this field, the packing type, the row count and the packed size take
    // 4 + 1 + 2 + 2 bytes.
    Put32(out, 9);
    Put8(out, 0);
    Put16(out, 32);  // rows
    Put16(out, static_cast<unsigned>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());

    // The length covers everything from this field to the end of the reserved bytes. A field added
    // or dropped in between would put the sample header where the reader does not look for it.
    Put32(out, 263);
    PutText(out, "square", 22);
    Put8(out, 0);
    Put16(out, 1);   // samples
    Put32(out, 40);  // sample header size
    Zeros(out, 96);  // every note plays sample 0
    // Volume envelope: three points, sustained at the second.
    const unsigned points[] = {0, 64, 8, 48, 32, 0};
    // Each envelope has room for 12 pairs of tick and value. The volume uses (0, 64), (8, 48) and
    // (32, 0); the panning loop below writes (0, 32) and (16, 32), a flat line at the centre.
    // Without envelopes both tables are zeros of the same size.
    for (int i = 0; i < 24; ++i) Put16(out, envelope && i < 6 ? points[i] : 0);
    for (int i = 0; i < 24; ++i)
        Put16(out, envelope && i < 4 ? (i % 2 == 0 ? static_cast<unsigned>(i * 8) : 32u) : 0);
    Put8(out, envelope ? 3 : 0);
    Put8(out, envelope ? 2 : 0);
    Put8(out, 1);  // sustain point
    Put8(out, 0);
    Put8(out, 1);
    Put8(out, 0);
    Put8(out, 0);
    Put8(out, 1);
    Put8(out, envelope ? 3 : 0);  // on, sustained
    Put8(out, envelope ? 1 : 0);
    Put8(out, 0);  // vibrato type, sweep, depth, rate
    Put8(out, 0);
    Put8(out, 0);
    Put8(out, 0);
    Put16(out, 0x100);  // fadeout
    Zeros(out, 22);     // reserved: 263 bytes in all

    // XM counts sample lengths and loops in bytes, so this is 64 or 128 depending on the depth.
    const std::uint32_t bytes = static_cast<std::uint32_t>(cycle.size() * (sixteenBit ? 2 : 1));
    Put32(out, bytes);
    Put32(out, 0);
    Put32(out, bytes);  // loop length
    Put8(out, 64);
    Put8(out, 0);
    Put8(out, 1u | (sixteenBit ? 0x10u : 0u));  // forward loop
    Put8(out, 128);
    Put8(out, 0);
    Put8(out, 0);
    PutText(out, "square", 22);
    // Delta-coded sample data.
    int previous = 0;
    for (const std::uint8_t b : cycle) {
        const int value = sixteenBit ? static_cast<std::int8_t>(b) * 256
                                     : static_cast<std::int8_t>(b);
        // The reader adds the differences up from zero. The cycle starts 0, 10, 20, 29, so 0, 10,
        // 10, 9 is stored; a falling step such as -10 becomes 0xF6, and the sum still comes out
        // right because it wraps at the sample width.
        const int delta = value - previous;
        previous = value;
        if (sixteenBit) {
            Put16(out, static_cast<unsigned>(delta) & 0xFFFF);
        } else {
            Put8(out, static_cast<unsigned>(delta) & 0xFF);
        }
    }
    return out;
}

// --- IT (Impulse Tracker) ------------------------------------------------------

void ItEnvelope(Bytes& out, bool on, int points) {
    Put8(out, on ? 1 : 0);
    Put8(out, static_cast<unsigned>(points));
    Zeros(out, 4);  // loop and sustain loop
    // All 25 nodes are written whatever the count, which keeps the envelope at 82 bytes. Three
    // points give 64, 48 and 32 at ticks 0, 10 and 20. The value reaches 0 at the fifth point, so
    // points should not exceed 5.
    for (int i = 0; i < 25; ++i) {
        Put8(out, i < points ? static_cast<unsigned>(64 - 16 * i) : 0);
        Put16(out, i < points ? static_cast<unsigned>(10 * i) : 0);
    }
    Put8(out, 0);
}

Bytes It(bool instruments, bool sixteenBit) {
    // Unlike S3M, the pointers here are plain byte offsets from the start of the file, so no part
    // needs padding.
    const Bytes cycle = Cycle(64);
    constexpr unsigned Orders = 2;
    const unsigned instrumentCount = instruments ? 1 : 0;
    Bytes out;
    PutText(out, "IMPM", 4);
    PutText(out, "ostrel seed", 26);
    Put16(out, 0x1004);
    Put16(out, Orders);
    Put16(out, instrumentCount);
    Put16(out, 1);  // samples
    Put16(out, 1);  // patterns
    Put16(out, 0x0214);
    Put16(out, 0x0214);
    Put16(out, 1u | 8u | (instruments ? 4u : 0u));  // stereo, linear slides
    Put16(out, 0);
    Put8(out, 128);  // global volume
    Put8(out, 48);
    Put8(out, 3);    // speed
    Put8(out, 125);  // tempo
    Put8(out, 128);
    Put8(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    // 32 is the centre; adding 128 switches a channel off.
    for (int c = 0; c < 64; ++c) Put8(out, c < 4 ? 32 : 160);  // centre, the rest off
    for (int c = 0; c < 64; ++c) Put8(out, 64);
    Put8(out, 0);
    Put8(out, 255);
    const std::size_t pointers = out.size();
    // Room for one pointer per instrument, one sample and one pattern, in the order IT expects.
    // slot walks through them as each part begins, so the parts have to be written in that same
    // order.
    Zeros(out, 4 * (instrumentCount + 2));

    std::size_t slot = pointers;
    if (instruments) {
        Set32(out, slot, static_cast<std::uint32_t>(out.size()));
        slot += 4;
        PutText(out, "IMPI", 4);
        PutText(out, "square.iti", 12);
        Put8(out, 0);
        Put8(out, 0);  // new note action: cut
        Put8(out, 0);
        Put8(out, 0);
        Put16(out, 256);  // fadeout
        Put8(out, 0);
        Put8(out, 60);
        Put8(out, 128);  // global volume
        // With bit 7 set, the instrument's default panning of 32 is ignored.
        Put8(out, 32 | 128);
        Put8(out, 0);
        Put8(out, 0);
        Put16(out, 0x0214);
        Put8(out, 1);
        Put8(out, 0);
        PutText(out, "square", 26);
        Put8(out, 0);
        Put8(out, 0);
        Put8(out, 0);
        Put8(out, 0);
        Put16(out, 0);
        // One pair for each of the 120 notes: the note to play, here unchanged, and the sample to
        // use, counted from 1.
        for (unsigned note = 0; note < 120; ++note) {
            Put8(out, note);
            Put8(out, 1);
        }
        ItEnvelope(out, true, 3);
        ItEnvelope(out, false, 0);
        ItEnvelope(out, false, 0);
        Zeros(out, 4);
    }

    Set32(out, slot, static_cast<std::uint32_t>(out.size()));
    slot += 4;
    PutText(out, "IMPS", 4);
    PutText(out, "square.its", 12);
    Put8(out, 0);
    Put8(out, 64);
    Put8(out, 1u | 16u | (sixteenBit ? 2u : 0u));  // present, looped
    Put8(out, 64);
    PutText(out, "square", 26);
    Put8(out, 1);  // signed
    Put8(out, 32);
    const std::uint32_t frames = static_cast<std::uint32_t>(cycle.size());
    Put32(out, frames);
    Put32(out, 0);
    Put32(out, frames);
    Put32(out, 8363);
    Put32(out, 0);
    Put32(out, 0);
    // Remembered so that the sample's offset can be filled in after the pattern, whose packed size
    // is not known yet.
    const std::size_t samplePointer = out.size();
    Put32(out, 0);
    Put8(out, 0);
    Put8(out, 0);
    Put8(out, 0);
    Put8(out, 0);

    Set32(out, slot, static_cast<std::uint32_t>(out.size()));
    Bytes packed;
    for (int row = 0; row < 32; ++row) {
        if (row % 4 == 0) {
            for (unsigned c = 0; c < 2; ++c) {
                const bool command = (row == 0 && c == 0) || row == 8;
                // Channels count from 1 because a 0 byte ends the row. The 0x80 bit says that a
                // mask byte follows, whose bits 1, 2, 4 and 8 announce note, instrument, volume
                // and command. The first cell of row 0 is 81 0F 3C 01 40 01 03.
                Put8(packed, (c + 1) | 0x80);
                Put8(packed, 1u | 2u | 4u | (command ? 8u : 0u));
                Put8(packed, 60 + static_cast<unsigned>(row / 4 % 12));
                Put8(packed, 1);
                Put8(packed, 64);
                if (command) {
                    Put8(packed, row == 0 ? 1 : 8);  // A: speed / H: vibrato
                    Put8(packed, row == 0 ? 3 : 0x44);
                }
            }
        }
        Put8(packed, 0);
    }
    // Only the packed bytes are counted; the 8-byte pattern header is left out, where the S3M
    // length includes its own field.
    Put16(out, static_cast<unsigned>(packed.size()));
    Put16(out, 32);
    Zeros(out, 4);
    out.insert(out.end(), packed.begin(), packed.end());

    Set32(out, samplePointer, static_cast<std::uint32_t>(out.size()));
    for (const std::uint8_t b : cycle) {
        if (sixteenBit) {
            Put16(out, static_cast<unsigned>(static_cast<std::int8_t>(b) * 256) & 0xFFFF);
        } else {
            Put8(out, b);
        }
    }
    return out;
}

}  // namespace

// Exits with 2 for a wrong argument count and 1 when a folder cannot be made. The folders come
// first because the writers only place files into them.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::error_code error;
    for (const char* sub : {"wav", "source", "mod", "s3m", "xm", "it"}) {
        // A folder that already exists is no error, so the program can be run again on the same
        // root. Passing error makes a failure come back as a value and not as an exception.
        std::filesystem::create_directories(root / sub, error);
        if (error) {
            std::fprintf(stderr, "%s: cannot make %s: %s\n", argv[0], (root / sub).c_str(),
                         error.message().c_str());
            return 1;
        }
    }
    WriteWaves(root / "wav");
    WriteSources(root / "source");

    // The signature and channel count are passed as matching pairs; the null signature further
    // down stands for the 15-slot layout, which players read as four channels.
    Save(root / "mod" / "mk-4ch.mod", Mod("M.K.", 4, 1, false));
    Save(root / "mod" / "mk-4ch-effects.mod", Mod("M.K.", 4, 2, true));
    Save(root / "mod" / "6chn.mod", Mod("6CHN", 6, 1, true));
    Save(root / "mod" / "8chn.mod", Mod("8CHN", 8, 1, false));
    Save(root / "mod" / "soundtracker-15.mod", Mod(nullptr, 4, 1, false));

    Save(root / "s3m" / "8bit.s3m", S3m(false, false));
    Save(root / "s3m" / "16bit-effects.s3m", S3m(true, true));

    Save(root / "xm" / "2ch.xm", Xm(2, false, false));
    Save(root / "xm" / "4ch-envelope.xm", Xm(4, true, false));
    Save(root / "xm" / "2ch-16bit.xm", Xm(2, true, true));

    Save(root / "it" / "samples.it", It(false, false));
    Save(root / "it" / "instruments.it", It(true, false));
    Save(root / "it" / "instruments-16bit.it", It(true, true));
    return 0;
}
