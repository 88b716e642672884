// The chunk walk that finds "fmt " and "data" in RIFF/WAVE files of every
// shape the library meets, and refuses what is not one.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decoders/wave/wave_header.h"
#include "platform/file_handle.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel {
namespace {

using test::EncodeWav;
using test::Sine;
using test::WavLayout;

using Bytes = std::vector<std::uint8_t>;

// Builds small WAVE files in memory, bends some of them by patching header bytes, and checks the
// verdict and layout that ParseWaveHeader returns. Parse puts the bytes in a temporary file first,
// because the parser reads from an open file. Cases feeds the first test with well-formed, damaged
// and foreign files; the other two tests encode their own to cover format fields and sample
// widths. The patches use fixed offsets into the plain header: 16 for the first chunk's size, 20
// for the format tag, 22 for channels, 24 for the rate and 32 for block align. Both Put helpers
// write little-endian and do not check bounds.
void Put32At(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int b = 0; b < 4; ++b)
        bytes[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(value >> (8 * b));
}

// Only the low 16 bits of value are stored, low byte first: 0xFFFE becomes FE FF.
void Put16At(Bytes& bytes, std::size_t at, unsigned value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// 0.01 s of 16-bit stereo at 44.1 kHz: 441 frames, 1764 bytes.
Bytes Stereo16(const WavLayout& layout = {}) {
    return EncodeWav(Sine(440.0, 0.01, 44100, 2), 2, 44100, 16, layout);
}

// The data offset follows from size: 12 bytes of RIFF header, 8 of chunk header, size, and 8 more
// for the data chunk's header. So 16 gives 44, 18 gives 46 and 40 gives 68.
WavLayout Fmt(int size) {
    WavLayout layout;
    layout.fmtSize = size;
    return layout;
}

// The fields after result are compared only when the file is expected to parse, so refused cases
// leave them at their defaults.
struct HeaderCase {
    const char* name;
    Bytes file;
    WaveParse result;
    long dataOffset = 0;
    std::uint32_t dataSize = 0;
    WaveEncoding encoding = WaveEncoding::Pcm;
};

// Returns the parser's verdict and leaves the fields it found in layout. Locals are destroyed in
// reverse order, so the file handle goes before the directory that holds the file.
WaveParse Parse(const Bytes& bytes, WaveLayout& layout) {
    test::TempDir dir;
    const std::string path = dir.File("case.wav");
    test::WriteFile(path, bytes);
    platform::FileHandle file = platform::FileHandle::Open(path.c_str(), "rb");
    // EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(file);
    return ParseWaveHeader(file.Get(), layout);
}

std::vector<HeaderCase> Cases() {
    std::vector<HeaderCase> cases;
    cases.push_back({"plain 44-byte form", Stereo16(), WaveParse::Ok, 44, 1764});
    cases.push_back({"fmt 18, the recorder's 46-byte form", Stereo16(Fmt(18)), WaveParse::Ok, 46,
                     1764});
    cases.push_back({"fmt 40, extensible PCM", Stereo16(Fmt(40)), WaveParse::Ok, 68, 1764});
    {
        WavLayout layout;
        layout.listChunkFirst = true;  // 29-byte LIST plus its pad byte
        // The extra chunk takes 8 + 29 + 1 = 38 bytes, which moves the data from 44 to 82. A walk
        // that ignored the pad byte would look for the next chunk one byte too early.
        cases.push_back({"odd LIST chunk before fmt", Stereo16(layout), WaveParse::Ok, 82, 1764});
    }
    {
        WavLayout layout;
        // The data offset is again 82, but now the walk has to remember the format it has read
        // while it skips a chunk.
        layout.listChunkBetween = true;
        cases.push_back({"odd LIST chunk between fmt and data", Stereo16(layout), WaveParse::Ok, 82,
                         1764});
    }
    {
        WavLayout layout;
        // The size must come from the data chunk's own header. Taking everything up to the end of
        // the file would play the trailing chunk as sound.
        layout.trailingChunk = true;
        cases.push_back({"chunk after data is not sample data", Stereo16(layout), WaveParse::Ok, 44,
                         1764});
    }
    {
        WavLayout layout;
        // Declares 1 GiB where only 1764 bytes follow, so the size reported is what the file
        // really holds.
        layout.declaredDataBytes = 1 << 30;
        cases.push_back({"data size beyond the file is clamped", Stereo16(layout), WaveParse::Ok,
                         44, 1764});
    }
    {
        WavLayout layout;
        // An empty data chunk is still a valid header: the answer is Ok with size 0, not a
        // refusal.
        layout.declaredDataBytes = 0;
        cases.push_back({"empty data chunk", Stereo16(layout), WaveParse::Ok, 44, 0});
    }
    {
        Bytes file = Stereo16();
        // The header still declares 1764 bytes, but 1000 are left after offset 44, which is 250
        // whole frames.
        file.resize(44 + 1000);  // the file was cut short while being written
        cases.push_back({"file cut inside the data", file, WaveParse::Ok, 44, 1000});
    }
    {
        const std::string text = "just some text that happens to be named .wav\n";
        cases.push_back({"text file", Bytes(text.begin(), text.end()), WaveParse::NotWave});
    }
    cases.push_back({"empty file", Bytes{}, WaveParse::NotWave});
    {
        Bytes file = Stereo16();
        // Offset 8 holds the form type, which tells WAVE from other RIFF files such as AVI.
        std::memcpy(file.data() + 8, "AVI ", 4);
        cases.push_back({"RIFF but not WAVE", file, WaveParse::NotWave});
    }
    {
        Bytes file = Stereo16();
        std::memcpy(file.data(), "RIFX", 4);
        cases.push_back({"big-endian RIFX", file, WaveParse::NotWave});
    }
    {
        Bytes file = Stereo16();
        // The fmt content starts at 20, so only 10 of its 16 bytes are left.
        file.resize(30);
        cases.push_back({"header cut inside fmt", file, WaveParse::NotWave});
    }
    {
        Bytes file = Stereo16();
        // 20 + 16 = 36, so the file ends exactly after a complete fmt chunk. A valid format alone
        // is not enough.
        file.resize(36);
        cases.push_back({"no data chunk", file, WaveParse::NotWave});
    }
    {
        // "data" first, "fmt " renamed away.
        Bytes file = Stereo16();
        // Offset 12 is the id of the first chunk. Under another name it is skipped, and the walk
        // reaches the data without knowing its format.
        std::memcpy(file.data() + 12, "junk", 4);
        cases.push_back({"no fmt chunk", file, WaveParse::NotWave});
    }
    {
        Bytes file = Stereo16(Fmt(18));
        // The data chunk starts at 20 + 18 = 38, but the false size sends the walk to 40. There it
        // reads "ta" and the first two size bytes as a chunk id.
        Put32At(file, 16, 20);  // claims two bytes more than it has: the walk loses "data"
        cases.push_back({"fmt chunk longer than it is", file, WaveParse::NotWave});
    }
    {
        WavLayout layout;
        // Only the tag differs from the plain file. Parsing succeeds and the encoding says that
        // the samples cannot be taken as PCM.
        layout.formatTag = 2;  // MS ADPCM
        cases.push_back({"compressed format, left to libsndfile", Stereo16(layout), WaveParse::Ok,
                         44, 1764, WaveEncoding::Compressed});
    }
    {
        WavLayout layout = Fmt(40);
        // The tag that counts is the one in the sub-format, so an extensible file must not pass
        // for PCM by default.
        layout.formatTag = 2;
        cases.push_back({"extensible with a compressed sub-format", Stereo16(layout), WaveParse::Ok,
                         68, 1764, WaveEncoding::Compressed});
    }
    {
        Bytes file = Stereo16(Fmt(16));
        Put16At(file, 20, 0xFFFE);  // extensible tag in a 16-byte fmt: no sub-format to read
        cases.push_back({"extensible tag without its extension", file, WaveParse::NotWave});
    }
    {
        Bytes file = Stereo16();
        // Stereo at 16 bits needs 2 * 2 = 4 bytes a frame. The chunks themselves are in order, so
        // the verdict is Unsupported rather than NotWave.
        Put16At(file, 32, 3);  // block align that is no whole number of samples per frame
        cases.push_back({"block align that does not match", file, WaveParse::Unsupported});
    }
    {
        Bytes file = Stereo16();
        Put16At(file, 22, 0);
        cases.push_back({"no channels", file, WaveParse::Unsupported});
    }
    {
        Bytes file = Stereo16();
        // With a rate of 0, frames could not be turned into seconds.
        Put32At(file, 24, 0);
        cases.push_back({"sample rate 0", file, WaveParse::Unsupported});
    }
    // Rates past MaxSampleRate: OpenAL would take 2^31 and more as negative
    // ints, and Play would answer true for silence.
    const struct {
        std::uint32_t rate;
        const char* name;
    } absurd[] = {{768001u, "sample rate 768001"},
                  {0x7FFFFFFFu, "sample rate 2^31 - 1"},
                  {0x80000000u, "sample rate 2^31"},
                  {0xFFFFFFFFu, "sample rate 2^32 - 1"}};
    // 768001 is the first rate past the limit; ReadsTheFormatFields checks that 768000 is still
    // accepted. The other values lie on both sides of the signed range and at the top of the
    // unsigned one.
    for (const auto& a : absurd) {
        Bytes file = Stereo16();
        Put32At(file, 24, a.rate);
        cases.push_back({a.name, file, WaveParse::Unsupported});
    }
    {
        WavLayout layout;
        layout.formatTag = 2;  // compressed: libsndfile would read the rate as it stands
        Bytes file = Stereo16(layout);
        // The rate limit holds for compressed files too, even though their samples are decoded
        // elsewhere.
        Put32At(file, 24, 0x80000000u);
        cases.push_back({"compressed at 2^31 Hz", file, WaveParse::Unsupported});
    }
    {
        // A LIST chunk that claims nearly 4 GiB: the walk must leave the file,
        // not wrap around or spin.
        WavLayout layout;
        layout.listChunkFirst = true;
        Bytes file = Stereo16(layout);
        // The LIST chunk comes first here, so offset 16 is its size. Added in 32 bits, 20 +
        // 0xFFFFFFF0 wraps to 4, which would send the walk back into the header.
        Put32At(file, 16, 0xFFFFFFF0u);
        cases.push_back({"chunk size past the end of the file", file, WaveParse::NotWave});
    }
    return cases;
}

TEST(WaveHeader, FindsOrRefusesTheData) {
    for (const HeaderCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        WaveLayout layout;
        const WaveParse result = Parse(c.file, layout);
        // The casts let a failure print the enum values as numbers.
        EXPECT_EQ(static_cast<int>(result), static_cast<int>(c.result));
        // Fields are compared only if parsing was expected to succeed and did. A wrong verdict has
        // already been recorded above, and the loop goes on to the next case.
        if (c.result != WaveParse::Ok || result != WaveParse::Ok) continue;
        EXPECT_EQ(layout.dataOffset, c.dataOffset);
        EXPECT_EQ(layout.dataSize, c.dataSize);
        // These values are fixed because each case expected to parse is built from Stereo16
        // without changing its channels, rate or width.
        EXPECT_EQ(layout.channels, 2u);
        EXPECT_EQ(layout.sampleRate, 44100u);
        EXPECT_EQ(layout.bitsPerSample, 16u);
        EXPECT_EQ(layout.blockAlign, 4u);
        EXPECT_EQ(layout.encoding, c.encoding);
    }
}

TEST(WaveHeader, ReadsTheFormatFields) {
    struct FormatCase {
        const char* name;
        int channels, rate, bits, fmtSize, formatTag;
        unsigned blockAlign;
        WaveEncoding encoding;
    };
    // For these files block align is channels times bytes per sample: 5.1 at 16 bits gives 6 * 2 =
    // 12, and a mono double gives 8.
    const FormatCase cases[] = {
        {"8-bit mono", 1, 22050, 8, 16, 1, 1, WaveEncoding::Pcm},
        {"16-bit 5.1", 6, 48000, 16, 16, 1, 12, WaveEncoding::Pcm},
        {"16-bit 5.1 extensible", 6, 48000, 16, 40, 1, 12, WaveEncoding::Pcm},
        {"24-bit mono", 1, 96000, 24, 16, 1, 3, WaveEncoding::Pcm},
        {"24-bit stereo extensible", 2, 48000, 24, 40, 1, 6, WaveEncoding::Pcm},
        {"32-bit integer stereo", 2, 44100, 32, 16, 1, 8, WaveEncoding::Pcm},
        {"float stereo", 2, 44100, 32, 18, 3, 8, WaveEncoding::Float},
        {"float stereo extensible", 2, 44100, 32, 40, 3, 8, WaveEncoding::Float},
        {"double mono", 1, 44100, 64, 18, 3, 8, WaveEncoding::Float},
        {"mu-law mono", 1, 8000, 8, 18, 7, 1, WaveEncoding::MuLaw},
        {"A-law stereo", 2, 8000, 8, 18, 6, 2, WaveEncoding::ALaw},
        {"mu-law extensible", 1, 8000, 8, 40, 7, 1, WaveEncoding::MuLaw},
        {"IMA ADPCM with its longer fmt", 1, 22050, 16, 20, 0x11, 2, WaveEncoding::Compressed},
        {"768 kHz, the highest rate taken", 2, 768000, 16, 16, 1, 4, WaveEncoding::Pcm},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        WavLayout layout;
        layout.fmtSize = c.fmtSize;
        layout.formatTag = c.formatTag;
        const Bytes file = EncodeWav(Sine(1000.0, 0.01, c.rate, c.channels), c.channels, c.rate,
                                     c.bits, layout);
        WaveLayout parsed;
        ASSERT_EQ(static_cast<int>(Parse(file, parsed)), static_cast<int>(WaveParse::Ok));
        EXPECT_EQ(parsed.channels, static_cast<unsigned>(c.channels));
        EXPECT_EQ(parsed.sampleRate, static_cast<unsigned>(c.rate));
        EXPECT_EQ(parsed.bitsPerSample, static_cast<unsigned>(c.bits));
        EXPECT_EQ(parsed.blockAlign, c.blockAlign);
        EXPECT_EQ(parsed.encoding, c.encoding);
        // For the extensible rows this is the tag of the sub-format, not the 0xFFFE that marks the
        // container.
        EXPECT_EQ(parsed.formatTag, static_cast<unsigned>(c.formatTag));
        // The data is the last chunk, so its end must be the end of the file. An odd size such as
        // 221 is followed by one pad byte that dataSize leaves out.
        EXPECT_EQ(static_cast<std::size_t>(parsed.dataOffset) + parsed.dataSize +
                      (parsed.dataSize & 1u),
                  file.size());
    }
}

TEST(WaveHeader, RefusesWidthsTheEncodingCannotHave) {
    struct WidthCase {
        const char* name;
        int bits, formatTag;
    };
    // Each width is a whole number of bytes, so only the pairing with the encoding is wrong. The
    // accepted rows above use 32 or 64 bits for floats and 8 for mu-law.
    const WidthCase cases[] = {
        {"40-bit integers", 40, 1},
        {"16-bit float", 16, 3},
        {"16-bit mu-law", 16, 7},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        WavLayout layout;
        layout.fmtSize = 18;
        layout.formatTag = c.formatTag;
        const Bytes file = EncodeWav(Sine(1000.0, 0.01, 8000, 1), 1, 8000, c.bits, layout);
        WaveLayout parsed;
        EXPECT_EQ(static_cast<int>(Parse(file, parsed)), static_cast<int>(WaveParse::Unsupported));
    }
}

}  // namespace
}  // namespace ostrel
