#pragma once

// A Scream Tracker 3 module made at run time, small enough to reason about:
// two channels, the first set to the left and the second to the right, one
// looping sine sample, one pattern in which each channel plays the sample at
// its own pitch for the whole pattern. Real S3Ms that are flagged mono are
// rare; this one can be either.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel::test {

struct S3mFixture {
    /// Bit 7 of the master volume (header offset 0x33): set, Scream Tracker
    /// plays the module in stereo; clear, in mono.
    bool stereo = true;
    /// The sample plays at this rate at C-4, Scream Tracker's middle C; one
    /// loop holds SinePeriods periods of SineLength bytes, so C-4 sounds at
    /// this over 32 Hz (441 Hz).
    std::uint32_t sampleRate = 14112;
    bool loops = true;
    /// Notes as S3M writes them: octave in the high nibble, semitone in the
    /// low one. 0x40 is C-4, 0x47 the G above it.
    std::uint8_t leftNote = 0x40;
    std::uint8_t rightNote = 0x47;
    /// Ticks per row; the pattern's 64 rows last 64 * speed * 2.5 / 125 s.
    std::uint8_t speed = 2;
    /// The left channel's note starts with S91, Impulse Tracker's surround
    /// command (which libopenmpt also honours in an S3M): the right side then
    /// carries the voice inverted.
    bool leftSurround = false;

    static constexpr std::size_t MasterVolumeOffset = 0x33;
    static constexpr std::size_t SineLength = 128;
    static constexpr int SinePeriods = 4;

    /// The pitch the left and right channel's notes sound at.
    double Frequency(std::uint8_t note) const {
        const int semitones = (note >> 4) * 12 + (note & 15) - 48;
        return sampleRate / (static_cast<double>(SineLength) / SinePeriods) *
               std::pow(2.0, semitones / 12.0);
    }
    double Seconds() const { return 64.0 * speed * 2.5 / 125.0; }

    std::vector<std::uint8_t> Bytes() const {
        // Everything at fixed places, each part on a 16-byte paragraph as
        // the format's pointers require.
        constexpr std::size_t Orders = 0x60, SamplePointer = 0x62, PatternPointer = 0x64;
        constexpr std::size_t Instrument = 0x70, Pattern = 0xC0, SampleData = 0x140;
        std::vector<std::uint8_t> out(SampleData + SineLength, 0);
        const auto put16 = [&](std::size_t at, unsigned value) {
            out[at] = static_cast<std::uint8_t>(value & 0xFF);
            out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
        };
        const auto put32 = [&](std::size_t at, std::uint32_t value) {
            put16(at, value & 0xFFFF);
            put16(at + 2, value >> 16);
        };
        const auto putText = [&](std::size_t at, const char* text) {
            for (std::size_t i = 0; text[i] != '\0'; ++i)
                out[at + i] = static_cast<std::uint8_t>(text[i]);
        };

        putText(0x00, "ostrel fixture");
        out[0x1C] = 0x1A;
        out[0x1D] = 16;       // type: S3M module
        put16(0x20, 2);       // orders
        put16(0x22, 1);       // instruments
        put16(0x24, 1);       // patterns
        put16(0x28, 0x1320);  // made by Scream Tracker 3.20
        put16(0x2A, 2);       // unsigned samples
        putText(0x2C, "SCRM");
        out[0x30] = 64;  // global volume
        out[0x31] = speed;
        out[0x32] = 125;  // tempo
        out[MasterVolumeOffset] = static_cast<std::uint8_t>(0x30 | (stereo ? 0x80 : 0x00));
        out[0x35] = 0;  // no default pan block: channels pan as set below
        for (std::size_t channel = 0; channel < 32; ++channel) out[0x40 + channel] = 0xFF;
        out[0x40] = 0;  // L1
        out[0x41] = 8;  // R1
        out[Orders] = 0;
        out[Orders + 1] = 0xFF;  // end of song
        put16(SamplePointer, Instrument >> 4);
        put16(PatternPointer, Pattern >> 4);

        out[Instrument] = 1;  // a sample
        putText(Instrument + 0x01, "SINE.SMP");
        put16(Instrument + 0x0E, SampleData >> 4);
        put32(Instrument + 0x10, SineLength);
        put32(Instrument + 0x14, 0);  // loop start
        put32(Instrument + 0x18, SineLength);
        out[Instrument + 0x1C] = 64;  // volume
        out[Instrument + 0x1F] = loops ? 1 : 0;
        put32(Instrument + 0x20, sampleRate);
        putText(Instrument + 0x30, "sine");
        putText(Instrument + 0x4C, "SCRS");

        // Row 0 starts both notes; the other 63 rows are empty.
        std::size_t at = Pattern + 2;
        for (std::uint8_t channel = 0; channel < 2; ++channel) {
            const bool surround = channel == 0 && leftSurround;
            // Note and instrument follow; with 0x80 a command and its value too.
            out[at++] = static_cast<std::uint8_t>(0x20 | (surround ? 0x80 : 0x00) | channel);
            out[at++] = channel == 0 ? leftNote : rightNote;
            out[at++] = 1;
            if (surround) {
                out[at++] = 19;  // S
                out[at++] = 0x91;
            }
        }
        at += 64;  // 64 end-of-row bytes, already zero
        put16(Pattern, static_cast<unsigned>(at - Pattern));

        for (std::size_t i = 0; i < SineLength; ++i) {
            const double phase = 2.0 * M_PI * SinePeriods * static_cast<double>(i) / SineLength;
            out[SampleData + i] =
                static_cast<std::uint8_t>(std::lround(128.0 + 127.0 * std::sin(phase)));
        }
        return out;
    }
};

}  // namespace ostrel::test
