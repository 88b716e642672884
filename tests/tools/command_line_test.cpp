// The tools' reading of command-line words: numbers, vectors, and a path's
// extension and kind, which must be the library's own reading of the path.

#include <gtest/gtest.h>

#include <ostrel/sound_format_kind.h>

#include <optional>
#include <string>

#include "common/command_line.h"
#include "decoders/decoder_choice.h"
#include "decoders/module/module_decoder.h"
#include "decoders/mpeg/mp3_decoder.h"
#include "decoders/ogg/ogg_decoder.h"
#include "decoders/sndfile/sndfile_decoder.h"
#include "decoders/sndfile/sndfile_library.h"
#include "decoders/wave/wav_decoder.h"
#include "formats/extension_table.h"

namespace ostrel::tools {
namespace {

struct PathCase {
    const char* path;
    const char* extension;  // lower-cased, as the library compares it
    SoundFormatKind kind;   // KindSndFile: libsndfile when loaded, else no decoder
};

// The library's answers: the text after the last '.' of the whole path,
// folders included, and the decoder that text selects.
const PathCase Paths[] = {
    {"song.ogg", "ogg", KindOggVorbis},
    {"/home/me/sounds/boom.wav", "wav", KindWave},
    {"SONG.OGG", "ogg", KindOggVorbis},
    {"Track.Mp3", "mp3", KindMpeg},
    {"tune.XM", "xm", KindXm},
    {"tune.It", "it", KindIt},
    {"a.MOD", "mod", KindMod},
    {"a.s3m", "s3m", KindS3m},
    {"music.tar.xm", "xm", KindXm},
    {"song", "", KindSndFile},
    {"", "", KindSndFile},
    {"song.flac", "flac", KindSndFile},
    {"a.wave", "wave", KindSndFile},
    {"a.wav ", "wav ", KindSndFile},
    // A dot in a folder's name starts the extension.
    {"dir.v2/file", "v2/file", KindSndFile},
    {"DIR.V2/File", "v2/file", KindSndFile},
    {"dir.wav/file", "wav/file", KindSndFile},
    {"dir.ogg/", "ogg/", KindSndFile},
    {"./song", "/song", KindSndFile},
    {"dir.v2/file.WAV", "wav", KindWave},
    {"../up.ogg", "ogg", KindOggVorbis},
    // A trailing dot leaves no extension.
    {"song.", "", KindSndFile},
    {"dir.v2/file.", "", KindSndFile},
    {".", "", KindSndFile},
    // A hidden file's name is all extension.
    {".ogg", "ogg", KindOggVorbis},
    {"dir/.ogg", "ogg", KindOggVorbis},
    {".config/tune", "config/tune", KindSndFile},
};

TEST(FileKind, ToolsReadAPathAsTheLibraryDoes) {
    for (const PathCase& c : Paths) {
        SCOPED_TRACE(std::string("path '") + c.path + "'");
        EXPECT_EQ(LowerExtension(c.path), c.extension);
        EXPECT_EQ(FileKindOf(c.path), c.kind);
    }
}

// The kinds a decoder of the library reads, KindSndFile for libsndfile's.
bool Reads(const StreamDecoder* decoder, SoundFormatKind kind) {
    switch (kind) {
    case KindWave: return dynamic_cast<const WavDecoder*>(decoder) != nullptr;
    case KindOggVorbis: return dynamic_cast<const OggDecoder*>(decoder) != nullptr;
    case KindMpeg: return dynamic_cast<const Mp3Decoder*>(decoder) != nullptr;
    case KindXm:
    case KindIt:
    case KindMod:
    case KindS3m: return dynamic_cast<const ModuleDecoder*>(decoder) != nullptr;
    case KindSndFile: break;
    }
    return dynamic_cast<const SndFileDecoder*>(decoder) != nullptr;
}

// The table is checked against the library itself, so that a change to
// how the library reads a path shows here and not as a tool's wrong words.
TEST(FileKind, TheTableIsTheLibrarysOwnReading) {
    const bool sndFile = LoadSndFileLibrary();
    for (const PathCase& c : Paths) {
        SCOPED_TRACE(std::string("path '") + c.path + "'");
        EXPECT_EQ(formats::LowerExtension(c.path), c.extension);
        const std::unique_ptr<StreamDecoder> decoder = ChooseDecoder(c.path);
        if (c.kind == KindSndFile && !sndFile) {
            EXPECT_EQ(decoder, nullptr);
        } else {
            EXPECT_TRUE(Reads(decoder.get(), c.kind));
        }
    }
    if (sndFile) UnloadSndFileLibrary();
}

TEST(CommandLineWords, NumbersAreWrittenInFull) {
    const struct {
        const char* text;
        std::optional<float> asFloat;
        std::optional<int> asInt;
    } cases[] = {
        {"0", 0.0f, 0},
        {"-5", -5.0f, -5},
        {"2.5", 2.5f, std::nullopt},
        {"1e3", 1000.0f, std::nullopt},
        {"2147483647", 2147483647.0f, 2147483647},
        {"2147483648", 2147483648.0f, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"1x", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"1e99", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(ParseFloat(c.text), c.asFloat);
        EXPECT_EQ(ParseInt(c.text), c.asInt);
    }
}

TEST(CommandLineWords, VectorsAreThreeNumbers) {
    const std::optional<Vector3> good = ParseVector("1,-2.5,3e1");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->x, 1.0f);
    EXPECT_EQ(good->y, -2.5f);
    EXPECT_EQ(good->z, 30.0f);
    for (const char* bad : {"", "1,2", "1,2,3,4", "1,,3", "1,2,z", "1, 2,3", ",1,2", "1,2,inf"}) {
        EXPECT_FALSE(ParseVector(bad).has_value()) << "'" << bad << "'";
    }
}

}  // namespace
}  // namespace ostrel::tools
