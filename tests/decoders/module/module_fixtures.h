#pragma once

// Small tracker modules made at run time, one for each format the module
// decoder plays (Scream Tracker 3's is in support/s3m_fixture.h): one channel plays one
// looping sample at middle C for a 64-row pattern, and everything else is
// as plain as the format allows. Each field a test may turn into something
// hostile is a member; the defaults make a module that plays.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::test {

/// Little-endian writers over a growing byte string.
class ByteWriter {
public:
    std::vector<std::uint8_t> bytes;

    std::size_t Size() const { return bytes.size(); }
    void U8(unsigned value) { bytes.push_back(static_cast<std::uint8_t>(value & 0xFF)); }
    void U16(unsigned value) {
        U8(value);
        U8(value >> 8);
    }
    void U32(std::uint32_t value) {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    void BigU16(unsigned value) {
        U8(value >> 8);
        U8(value);
    }
    void Text(const std::string& text, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            U8(i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
    }
    void Zeros(std::size_t count) { bytes.insert(bytes.end(), count, 0); }
    void Append(const std::vector<std::uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    void Put16(std::size_t at, unsigned value) {
        bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    }
    void Put32(std::size_t at, std::uint32_t value) {
        Put16(at, value & 0xFFFF);
        Put16(at + 2, value >> 16);
    }
};

/// Four periods of a sine in `length` signed bytes.
inline std::vector<std::uint8_t> SineBytes(std::size_t length) {
    std::vector<std::uint8_t> out(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double phase = 2.0 * M_PI * 4.0 * static_cast<double>(i) /
                             static_cast<double>(length);
        out[i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(100.0 *
                                                                                std::sin(phase))));
    }
    return out;
}

/// A Fast Tracker II module.
struct XmFixture {
    unsigned channels = 2;
    unsigned tempo = 125;  ///< a 16-bit field
    unsigned speed = 6;
    bool linearSlides = true;
    unsigned rows = 64;
    unsigned note = 49;   ///< the first row's note: 1 is C-0, 49 C-4
    unsigned effect = 0;  ///< on the first row's note, with `parameter`
    unsigned parameter = 0;
    /// On every later row of channel 0, when not 0, with `everyRowParameter`.
    unsigned everyRowEffect = 0;
    unsigned everyRowParameter = 0;
    /// An instrument on its own on channel 0 in the second row, when not 0,
    /// and a key off (note 97) in the third.
    unsigned secondRowInstrument = 0;
    bool thirdRowKeyOff = false;
    /// How often the song plays the pattern.
    unsigned songLength = 1;
    /// An extra pattern of no rows, played after the first.
    bool emptyPattern = false;
    unsigned instrumentHeaderSize = 263;
    std::uint32_t sampleLength = 256;  ///< as the header says
    std::int64_t sampleBytes = -1;     ///< as the file holds; -1: the header's length
    int relativeNote = 0;
    int fineTune = 0;
    bool loops = true;

    std::vector<std::uint8_t> Bytes() const {
        ByteWriter out;
        out.Text("Extended Module: ", 17);
        out.Text("ostrel fixture", 20);
        out.U8(0x1A);
        out.Text("ostrel", 20);
        out.U16(0x0104);
        out.U32(0x114);
        const unsigned patterns = emptyPattern ? 2 : 1;
        const unsigned orders = songLength + (emptyPattern ? 1 : 0);
        out.U16(orders);
        out.U16(0);  // restart
        out.U16(channels);
        out.U16(patterns);
        out.U16(1);  // instruments
        out.U16(linearSlides ? 1 : 0);
        out.U16(speed);
        out.U16(tempo);
        for (unsigned i = 0; i < 256; ++i) out.U8(emptyPattern && i + 1 == orders ? 1 : 0);

        // The first row plays C-4 with instrument 1 on channel 0.
        ByteWriter data;
        const bool hasEffect = effect != 0 || parameter != 0;
        data.U8(0x80 | 0x01 | 0x02 | (hasEffect ? 0x18 : 0));
        data.U8(note);
        data.U8(1);
        if (hasEffect) {
            data.U8(effect);
            data.U8(parameter);
        }
        for (unsigned cell = 1; cell < channels * rows; ++cell) {
            if (cell == channels && secondRowInstrument != 0) {
                data.U8(0x80 | 0x02);
                data.U8(secondRowInstrument);
            } else if (cell == 2 * channels && thirdRowKeyOff) {
                data.U8(0x80 | 0x01);
                data.U8(97);
            } else if (cell % channels == 0 && everyRowEffect != 0) {
                data.U8(0x80 | 0x18);
                data.U8(everyRowEffect);
                data.U8(everyRowParameter);
            } else {
                data.U8(0x80);
            }
        }
        out.U32(9);
        out.U8(0);
        out.U16(rows);
        out.U16(static_cast<unsigned>(data.Size()));
        out.Append(data.bytes);
        if (emptyPattern) {
            out.U32(9);
            out.U8(0);
            out.U16(0);
            out.U16(0);
        }

        const std::size_t instrument = out.Size();
        out.U32(instrumentHeaderSize);
        out.Text("sine", 22);
        out.U8(0);
        out.U16(1);                                  // samples
        out.U32(40);                                 // sample header size
        out.Zeros(96);                               // every note plays sample 1
        out.Zeros(48 + 48 + 2 + 6 + 2 + 4 + 2 + 2);  // envelopes off, no vibrato
        while (out.Size() < instrument + instrumentHeaderSize) out.U8(0);

        out.U32(sampleLength);
        out.U32(0);                         // loop start
        out.U32(loops ? sampleLength : 0);  // loop length
        out.U8(64);                         // volume
        out.U8(static_cast<unsigned>(static_cast<std::uint8_t>(fineTune)));
        out.U8(loops ? 1 : 0);  // 8-bit, forward loop or none
        out.U8(128);
        out.U8(static_cast<unsigned>(static_cast<std::uint8_t>(relativeNote)));
        out.U8(0);
        out.Text("sine", 22);
        const std::size_t length = sampleBytes < 0 ? sampleLength
                                                   : static_cast<std::size_t>(sampleBytes);
        // XM stores each sample byte as the difference from the last.
        const std::vector<std::uint8_t> sine = SineBytes(length);
        std::uint8_t last = 0;
        for (const std::uint8_t value : sine) {
            out.U8(static_cast<std::uint8_t>(value - last));
            last = value;
        }
        return out.bytes;
    }
};

/// An Impulse Tracker module: in sample mode, or with one instrument.
struct ItFixture {
    unsigned tempo = 125;
    unsigned speed = 6;
    bool linearSlides = true;
    bool instrument = false;
    unsigned envelopeNodes = 0;  ///< of the instrument's volume envelope
    std::uint32_t rate = 8363;
    unsigned sampleFlags = 0x01 | 0x10;  ///< exists, loops
    std::uint32_t sampleLength = 256;
    unsigned rows = 64;
    unsigned effect = 0;  ///< on the first row's note, with `parameter`
    unsigned parameter = 0;
    /// A second event for channel 0 in the first row.
    bool duplicateEvent = false;
    /// An embedded MIDI set-up whose first parameterised macro is this.
    std::string parameterisedMacro;
    /// Compressed blocks of this many bytes each (0 bytes: all zeros),
    /// instead of the sample's raw data, when the sample is compressed.
    unsigned compressedBlockBytes = 0;

    std::vector<std::uint8_t> Bytes() const {
        ByteWriter out;
        out.Text("IMPM", 4);
        out.Text("ostrel fixture", 26);
        out.U16(0x1004);
        const unsigned instruments = instrument ? 1 : 0;
        out.U16(2);  // orders
        out.U16(instruments);
        out.U16(1);  // samples
        out.U16(1);  // patterns
        out.U16(0x0214);
        out.U16(0x0214);
        out.U16(0x01 | (linearSlides ? 0x08 : 0) | (instrument ? 0x04 : 0) |
                (parameterisedMacro.empty() ? 0 : 0x80));
        out.U16(parameterisedMacro.empty() ? 0 : 0x08);
        out.U8(128);
        out.U8(48);
        out.U8(speed);
        out.U8(tempo);
        out.U8(128);
        out.U8(0);
        out.U16(0);  // message
        out.U32(0);
        out.U32(0);
        for (int channel = 0; channel < 64; ++channel) out.U8(32);
        for (int channel = 0; channel < 64; ++channel) out.U8(64);
        out.U8(0);
        out.U8(255);
        const std::size_t pointers = out.Size();
        out.Zeros(4 * (instruments + 2));
        if (!parameterisedMacro.empty()) {
            out.U16(0);
            out.Zeros(32 * 9);
            out.Text(parameterisedMacro, 32);
            out.Zeros(32 * (15 + 128));
        }

        if (instrument) {
            out.Put32(pointers, static_cast<std::uint32_t>(out.Size()));
            out.Text("IMPI", 4);
            out.Zeros(13);
            out.U8(0);  // note cut
            out.U8(0);
            out.U8(0);
            out.U16(256);
            out.U8(0);
            out.U8(60);
            out.U8(128);
            out.U8(32 | 128);
            out.U8(0);
            out.U8(0);
            out.Zeros(4);
            out.Text("sine", 26);
            out.U8(127);
            out.U8(0);
            out.Zeros(4);
            for (unsigned note = 0; note < 120; ++note) {
                out.U8(note);
                out.U8(1);
            }
            for (int envelope = 0; envelope < 3; ++envelope) {
                const unsigned nodes = envelope == 0 ? envelopeNodes : 0;
                out.U8(nodes > 0 ? 1 : 0);
                out.U8(nodes);
                out.Zeros(4);
                for (unsigned node = 0; node < nodes; ++node) {
                    out.U8(64);
                    out.U16(node * 4);
                }
                // An envelope has room for 25 nodes; longer ones overrun it.
                if (nodes < 25) out.Zeros(3 * (25 - nodes));
                out.U8(0);
            }
            out.Zeros(4);
        }

        const std::size_t sampleHeader = out.Size();
        out.Put32(pointers + 4 * instruments, static_cast<std::uint32_t>(sampleHeader));
        out.Text("IMPS", 4);
        out.Zeros(13);
        out.U8(64);
        out.U8(sampleFlags);
        out.U8(64);
        out.Text("sine", 26);
        out.U8(1);  // signed samples
        out.U8(32);
        out.U32(sampleLength);
        out.U32(0);
        out.U32(sampleLength);
        out.U32(rate);
        out.U32(0);
        out.U32(0);
        const std::size_t dataPointer = out.Size();
        out.U32(0);
        out.U32(0);  // vibrato

        out.Put32(pointers + 4 * (instruments + 1), static_cast<std::uint32_t>(out.Size()));
        ByteWriter data;
        const bool hasEffect = effect != 0 || parameter != 0;
        data.U8(0x81);  // channel 0, mask follows
        data.U8(0x03 | (hasEffect ? 0x08 : 0));
        data.U8(60);
        data.U8(1);
        if (hasEffect) {
            data.U8(effect);
            data.U8(parameter);
        }
        if (duplicateEvent) {
            data.U8(0x81);
            data.U8(0x01);
            data.U8(67);
        }
        for (unsigned row = 0; row < rows; ++row) data.U8(0);
        out.U16(static_cast<unsigned>(data.Size()));
        out.U16(rows);
        out.Zeros(4);
        out.Append(data.bytes);

        out.Put32(dataPointer, static_cast<std::uint32_t>(out.Size()));
        if (sampleFlags & 0x08) {
            const std::size_t values = (sampleFlags & 0x04) ? 2 * std::size_t{sampleLength}
                                                            : sampleLength;
            for (std::size_t done = 0; done < values; done += 0x8000) {
                out.U16(compressedBlockBytes);
                out.Zeros(compressedBlockBytes);
            }
        } else {
            const std::size_t bytes = std::size_t{sampleLength} * ((sampleFlags & 0x02) ? 2 : 1) *
                                      ((sampleFlags & 0x04) ? 2 : 1);
            out.Append(SineBytes(bytes));
        }
        return out.bytes;
    }
};

/// A four-channel Protracker module. The song plays the pattern with the
/// note first, then `songLength - 1` times one without.
struct ModFixture {
    std::string tag = "M.K.";
    unsigned effect = 0;  ///< on the first row's note, with `parameter`
    unsigned parameter = 0;
    /// On every later row of channel 0, when not 0, with `everyRowParameter`.
    unsigned everyRowEffect = 0;
    unsigned everyRowParameter = 0;
    /// Set on the first row of channels 1 and 2 when not 0.
    unsigned speed = 0;
    unsigned tempo = 0;
    unsigned songLength = 1;
    unsigned sampleWords = 128;
    bool loops = true;

    std::vector<std::uint8_t> Bytes() const {
        ByteWriter out;
        out.Text("ostrel fixture", 20);
        for (int sample = 0; sample < 31; ++sample) {
            out.Text(sample == 0 ? "sine" : "", 22);
            out.BigU16(sample == 0 ? sampleWords : 0);
            out.U8(0);
            out.U8(sample == 0 ? 64 : 0);
            out.BigU16(0);
            out.BigU16(sample == 0 && loops ? sampleWords : 1);  // one word: no loop
        }
        out.U8(songLength);
        out.U8(127);  // restart
        for (unsigned order = 0; order < 128; ++order)
            out.U8(order > 0 && order < songLength ? 1 : 0);
        out.Text(tag, 4);
        const unsigned patterns = songLength > 1 ? 2 : 1;
        for (unsigned pattern = 0; pattern < patterns; ++pattern) {
            for (unsigned row = 0; row < 64; ++row) {
                for (unsigned channel = 0; channel < 4; ++channel) {
                    unsigned cell[4] = {0, 0, 0, 0};
                    if (pattern == 0 && row == 0 && channel == 0) {
                        // Sample 1 at period 428 (C-2, ProTracker's middle C).
                        cell[0] = 0x01;
                        cell[1] = 0xAC;
                        cell[2] = 0x10 | (effect & 0x0F);
                        cell[3] = parameter;
                    } else if (pattern == 0 && row == 0 && channel == 1 && speed != 0) {
                        cell[2] = 0x0F;
                        cell[3] = speed;
                    } else if (pattern == 0 && row == 0 && channel == 2 && tempo != 0) {
                        cell[2] = 0x0F;
                        cell[3] = tempo;
                    } else if (channel == 0 && everyRowEffect != 0) {
                        cell[2] = everyRowEffect & 0x0F;
                        cell[3] = everyRowParameter;
                    }
                    for (const unsigned byte : cell) out.U8(byte);
                }
            }
        }
        out.Append(SineBytes(2 * std::size_t{sampleWords}));
        return out.bytes;
    }
};

/// A Protracker module whose one note slides down at full speed (2FF on
/// every row) for `orders` patterns of 64 rows, 31 ticks each, at tempo 255.
inline ModFixture SlidingDownMod(unsigned orders) {
    ModFixture fixture;
    fixture.effect = 2;
    fixture.parameter = 0xFF;
    fixture.everyRowEffect = 2;
    fixture.everyRowParameter = 0xFF;
    fixture.speed = 31;
    fixture.tempo = 255;
    fixture.songLength = orders;
    return fixture;
}

/// An IT module with Amiga slides whose one note (a sample at 11186 Hz)
/// slides up by F40 for 20 ticks of one row at speed 255 and lands at a
/// period of 6.3e-10 s, a quarter of a second in: far above anything a
/// mixer can play (DUMB 0.9.3's render hung on it).
inline ItFixture SlideUpToJustAboveNothing() {
    ItFixture fixture;
    fixture.linearSlides = false;
    fixture.speed = 255;
    fixture.rate = 11186;
    fixture.effect = 6;  // F: portamento up
    fixture.parameter = 0x40;
    return fixture;
}

}  // namespace ostrel::test
