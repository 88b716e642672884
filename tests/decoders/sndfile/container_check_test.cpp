// The chunk walk that comes before libsndfile: the WAVE files that hang
// libsndfile 1.2.0's sf_open at 100 % CPU (a LIST sub-chunk whose size wraps
// its count, reached in several ways; each spun sf_open until killed when
// given it unchecked; the "fuzzed" ones are the WAVE fuzz target's) are refused at once on both
// roads to libsndfile, and the files sox writes in every container it reads, whole or cut short,
// still open.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "decoders/decoder_choice.h"
#include "decoders/sndfile/container_check.h"
#include "decoders/sndfile/sndfile_decoder.h"
#include "decoders/sndfile/sndfile_library.h"
#include "decoders/wave/wav_decoder.h"
#include "platform/regular_file.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> Findings() {
    std::vector<std::string> paths;
    const fs::path folder = fs::path(OSTREL_TEST_SOURCE_DIR) / "tests/decoders/data/sndfile_hangs";
    for (const auto& entry : fs::directory_iterator(folder)) paths.push_back(entry.path().string());
    return paths;
}

bool Fits(const std::string& path) {
    const platform::FileHandle file = platform::OpenRegularFile(path.c_str());
    return file && ContainerChunksFit(file.Get());
}

TEST(ContainerCheck, EveryWaveThatHangsLibSndFileIsRefusedAtOnce) {
    const std::vector<std::string> paths = Findings();
    ASSERT_FALSE(paths.empty());
    test::TempDir dir;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // Unchecked, libsndfile never returns: the deadline ends the child.
        test::ScenarioOptions options = test::WithOutput(test::Output::NullDevice);
        options.timeout = std::chrono::seconds(20);
        EXPECT_TRUE(test::RunScenario(options, [&] {
            ASSERT_TRUE(LoadSndFileLibrary());
            EXPECT_FALSE(Fits(path));
            // Named anything libsndfile takes, straight to it.
            for (const char* extension : {"flac", "snd", "aiff", "caf"}) {
                SCOPED_TRACE(extension);
                const std::string named = dir.File(std::string("finding.") + extension);
                fs::copy_file(path, named, fs::copy_options::overwrite_existing);
                const auto decoder = ChooseDecoder(named);
                ASSERT_NE(decoder, nullptr);
                EXPECT_FALSE(decoder->Open(named.c_str()));
            }
            // Named .wav: the WAVE decoder reads plain PCM itself and hands
            // the rest over; either way its Open returns, and the file
            // whose last format is compressed is refused.
            const std::string wav = dir.File("finding.wav");
            fs::copy_file(path, wav, fs::copy_options::overwrite_existing);
            WavDecoder decoder;
            const bool opened = decoder.Open(wav.c_str());
            if (path.find("second-fmt-hides-list") != std::string::npos) {
                EXPECT_FALSE(opened);
            }
            UnloadSndFileLibrary();
        }));
    }
}

void Sox(const std::string& arguments) {
    const std::string command = "sox -q " + arguments + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(ContainerCheck, EveryContainerSoxWritesStillOpensWholeOrCutShort) {
    test::TempDir dir;
    ASSERT_TRUE(LoadSndFileLibrary());
    const std::string tone = "-n -r 8000 -c 1 ";
    const std::vector<std::string> files = {
        "ima.wav -e ima-adpcm",
        "gsm.wav -e gsm-full-rate",
        "rifx.wav -B -e signed -b 16",
        "float.w64 -e floating-point -b 32",
        "tone.aiff",
        "ulaw.aifc -e u-law",
        "tone.au",
        "tone.caf",
        "tone.flac",
        "tone.8svx",
        "tone.voc",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string name = file.substr(0, file.find(' '));
        const std::string options = file.find(' ') == std::string::npos
                                        ? ""
                                        : file.substr(file.find(' ') + 1);
        const std::string path = dir.File(name);
        Sox(tone + options + " " + path + " synth 0.5 sine 440");
        EXPECT_TRUE(Fits(path));
        SndFileDecoder whole;
        EXPECT_TRUE(whole.Open(path.c_str()));
        EXPECT_FALSE(whole.Read().empty());
        // Cut inside its samples, as a copy that stopped or a recording in
        // progress: the sample chunk runs past the end, and that is allowed.
        const Bytes bytes = test::ReadFile(path);
        const std::string cut = dir.File("cut-" + name);
        test::WriteFile(cut, Bytes(bytes.begin(),
                                   bytes.begin() + static_cast<long>(bytes.size() * 3 / 4)));
        EXPECT_TRUE(Fits(cut));
    }
    UnloadSndFileLibrary();
}

// A little-endian RIFF/WAVE built chunk by chunk.
struct Riff {
    Riff() {
        static const char head[] = "RIFF\0\0\0\0WAVE";
        bytes.assign(head, head + 12);
    }
    Bytes bytes;

    static void Put32(Bytes& out, std::uint32_t value, bool bigEndian = false) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(value >> (bigEndian ? 24 - 8 * i : 8 * i)));
    }
    Riff& Chunk(const char* id, const Bytes& body, std::uint32_t size) {
        bytes.insert(bytes.end(), id, id + 4);
        Put32(bytes, size);
        bytes.insert(bytes.end(), body.begin(), body.end());
        if (body.size() % 2 != 0) bytes.push_back(0);
        return *this;
    }
    Riff& Chunk(const char* id, const Bytes& body) {
        return Chunk(id, body, static_cast<std::uint32_t>(body.size()));
    }
    Riff& Format(std::uint16_t tag) {
        Bytes fmt = {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8), 1, 0};
        Put32(fmt, 8000);
        Put32(fmt, 16000);
        fmt.insert(fmt.end(), {2, 0, 16, 0});
        return Chunk("fmt ", fmt);
    }
    Bytes Done() const {
        Bytes out = bytes;
        const auto size = static_cast<std::uint32_t>(out.size() - 8);
        for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        return out;
    }
};

Bytes Info(const char* id, std::uint32_t size, const Bytes& body) {
    Bytes list = {'I', 'N', 'F', 'O'};
    list.insert(list.end(), id, id + 4);
    Riff::Put32(list, size);
    list.insert(list.end(), body.begin(), body.end());
    return list;
}

// A header id, a big-endian 32-bit size and a body, for the IFF and AU cases.
Bytes Be(const char* id, std::uint32_t size, std::size_t body) {
    Bytes out(id, id + 4);
    Riff::Put32(out, size, true);
    out.resize(out.size() + body, 0);
    return out;
}

TEST(ContainerCheck, ChunksThatDoNotFitAreRefusedAndTheRestPasses) {
    const Bytes samples(64, 0x11);
    Bytes aiff = Be("FORM", 46, 0);
    aiff.insert(aiff.end(), {'A', 'I', 'F', 'F'});
    Bytes comm = Be("COMM", 18, 18);
    Bytes ssnd = Be("SSND", 4000, 16);  // cut short
    Bytes longComm = Be("COMM", 4000, 18);
    Bytes caf = {'c', 'a', 'f', 'f', 0, 1, 0, 0, 'd', 'e', 's', 'c', 0, 0, 0, 0, 0, 0, 0x10, 0};
    Bytes au = Be(".snd", 4096, 16);
    Bytes wave64(16, 0);
    const unsigned char riffGuid[] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                      0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
    std::copy(std::begin(riffGuid), std::end(riffGuid), wave64.begin());
    wave64.resize(80, 0);
    wave64[56] = 8;  // a chunk at 40 whose size is shorter than its own header
    // RF64: the data's size in "ds64", the chunk's own 0xFFFFFFFF.
    const auto rf64 = [&](const Bytes& after) {
        Bytes ds64(28, 0);
        ds64[8] = static_cast<std::uint8_t>(samples.size());
        Riff file;
        std::memcpy(file.bytes.data(), "RF64", 4);
        Bytes out =
            file.Chunk("ds64", ds64).Format(0x11).Chunk("data", samples, 0xFFFFFFFFu).Done();
        out.insert(out.end(), after.begin(), after.end());
        return out;
    };
    Bytes longList = {'L', 'I', 'S', 'T', 0xF0, 0xFF, 0xFF, 0x7F, 'I', 'N', 'F', 'O'};
    struct Case {
        const char* name;
        Bytes file;
        bool fits;
    };
    const auto with = [](Bytes head, const Bytes& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::vector<Case> cases = {
        {"plain", Riff().Format(1).Chunk("data", samples).Done(), true},
        {"data past the end", Riff().Format(1).Chunk("data", samples, 100000).Done(), true},
        {"trailing bytes that are no chunk",
         with(Riff().Format(0x11).Chunk("data", samples).Done(),
              {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0x7F}),
         true},
        {"an INFO list that fits",
         Riff()
             .Format(0x11)
             .Chunk("LIST", Info("ISFT", 4, {'s', 'o', 'x', 0}))
             .Chunk("data", samples)
             .Done(),
         true},
        {"a chunk past the end before the data",
         Riff().Format(0x11).Chunk("fact", {0, 0, 0, 0}, 1000).Chunk("data", samples).Done(),
         false},
        {"a list past the end",
         Riff()
             .Format(0x11)
             .Chunk("data", samples)
             .Chunk("LIST", Info("ISFT", 4, {'a', 0, 0, 0}), 0x7FFFFFF0)
             .Done(),
         false},
        {"a list item past its list, which libsndfile skips",
         Riff().Format(0x11).Chunk("LIST", Info("IKEY", 8, {})).Chunk("data", samples).Done(),
         true},
        {"a list item whose size wraps",
         Riff()
             .Format(0x11)
             .Chunk("LIST", Info("IKEY", 0xFFFFFFF8u, Bytes(8, 0)))
             .Chunk("data", samples)
             .Done(),
         false},
        // The list's type read as a sub-chunk of 0 bytes, then an item whose
        // size wraps the count (the WAVE fuzz target's three findings).
        {"a list of another type whose item wraps",
         Riff()
             .Format(0x11)
             .Chunk("LIST", with({'a', 'b', 'c', 'd', 0, 0, 0, 0, 'I', 'K', 'E', 'Y', 0xF0, 0xFF,
                                  0xFF, 0xFF},
                                 Bytes(8, 0)))
             .Chunk("data", samples)
             .Done(),
         false},
        {"a list of another type",
         Riff()
             .Format(0x11)
             .Chunk("LIST", with({'w', 'a', 'v', 'l'}, Info("ISFT", 4, {'a', 0, 0, 0})))
             .Chunk("data", samples)
             .Done(),
         true},
        {"data inside a list",
         Riff()
             .Format(0x11)
             .Chunk("LIST", Info("data", 4, {0, 0, 0, 0}))
             .Chunk("data", samples)
             .Done(),
         false},
        {"a second format chunk", Riff().Format(1).Format(0x11).Chunk("data", samples).Done(),
         false},
        {"RF64", rf64({}), true},
        {"RF64 with a list past the end after its data", rf64(longList), false},
        {"AIFF", with(with(aiff, comm), ssnd), true},
        {"AIFF whose COMM runs past the end", with(with(aiff, longComm), ssnd), false},
        {"CAF whose description runs past the end", caf, false},
        {"AU whose header runs past the end", au, false},
        {"Wave64 chunk shorter than its header", wave64, false},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("case");
        test::WriteFile(path, c.file);
        EXPECT_EQ(Fits(path), c.fits);
    }
}

}  // namespace
}  // namespace ostrel
