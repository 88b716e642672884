// The tools' own pure parts: what --effect takes from the library's
// effect table, the status line's fit, the key decoder, what first bytes say, and
// the WAVE repair a second interrupt relies on.

#include <gtest/gtest.h>

#include <ostrel/effect_index.h>
#include <ostrel/filter_kind.h>

#include <algorithm>
#include <optional>
#include <ostream>

#include "common/effect_choice.h"
#include "common/keyboard.h"
#include "common/status_text.h"
#include "common/wave_file.h"
#include "formats/efx_defaults.h"
#include "formats/sound_content.h"
#include "support/recording_checks.h"
#include "support/scenario.h"
#include "support/wav_file.h"

namespace ostrel::tools {
namespace {

using namespace ostrel::formats;
using test::TempDir;

TEST(EffectChoices, AreExactlyTheKindsTheLibraryCanAttach) {
    for (unsigned index = 0; index < ostrel::EffectIndexCount; ++index) {
        SCOPED_TRACE(ostrel::EffectIndexName(index));
        EXPECT_EQ(EffectChoiceOf(index) != nullptr, ostrel::IsAttachableEffect(index));
    }
}

TEST(FilterChoices, NameEveryFilterKindInOrder) {
    ASSERT_EQ(FilterChoices().size(), static_cast<std::size_t>(ostrel::FilterKindCount));
    for (int kind = 0; kind < ostrel::FilterKindCount; ++kind)
        EXPECT_EQ(FilterChoices()[static_cast<std::size_t>(kind)].kind, kind);
}

// What --effect takes for a kind is the library's own table of its
// defaults, less the vectors, in EFX's order: the help lists them so.
TEST(EffectParameters, AreTheLibrarysSingleValuesInEfxsOrder) {
    for (const EffectChoice& effect : EffectChoices()) {
        SCOPED_TRACE(effect.name);
        const formats::EffectDefaults* defaults = formats::DefaultsForEffect(effect.index);
        ASSERT_NE(defaults, nullptr);
        std::size_t taken = 0;
        for (std::size_t i = 0; i < defaults->parameterCount; ++i) {
            const formats::EfxParameter& parameter = defaults->parameters[i];
            const bool listed = std::count(effect.parameters.begin(), effect.parameters.end(),
                                           &parameter) == 1;
            EXPECT_EQ(listed, parameter.type != formats::EfxValueType::Vector) << parameter.name;
            taken += listed ? 1 : 0;
        }
        EXPECT_EQ(effect.parameters.size(), taken) << "a parameter from elsewhere";
        for (std::size_t i = 1; i < effect.parameters.size(); ++i)
            EXPECT_LT(effect.parameters[i - 1]->number, effect.parameters[i]->number);
    }
}

TEST(EffectParameters, TheLibrarysOwnSettingsAreTakenAndOthersAreNot) {
    EffectRequest request;
    ASSERT_EQ(ParseEffect("reverb:decay=1.49,gain=0.32", request), std::nullopt);
    ASSERT_EQ(request.values.size(), 2u);
    EXPECT_EQ(UnsettableParameter(request), std::nullopt);
    ASSERT_EQ(ParseEffect("reverb:gain=0.32,decay=2", request), std::nullopt);
    const std::optional<std::string> refused = UnsettableParameter(request);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->rfind("reverb decay cannot be set to 2:", 0), 0u) << *refused;
}

struct StatusCase {
    const char* name;
    PlayStatus status;
};

void PrintTo(const StatusCase& status, std::ostream* out) { *out << status.name; }

class PlayStatusWidth : public ::testing::TestWithParam<StatusCase> {};

TEST_P(PlayStatusWidth, NeverExceedsTheWidthAndKeepsTheTimeWhereItFits) {
    const PlayStatus& status = GetParam().status;
    const std::string time = FormatTime(status.elapsed);
    for (int width = 1; width <= 200; ++width) {
        const std::string text = PlayStatusText(status, width);
        ASSERT_LE(static_cast<int>(text.size()), width) << text;
        // However narrow, a line shown starts with the time played; below
        // its width, none is shown rather than a part of it.
        if (width >= static_cast<int>(time.size())) {
            EXPECT_EQ(text.rfind(time, 0), 0u) << width << ": " << text;
        } else {
            EXPECT_EQ(text, "") << width;
        }
    }
    EXPECT_NE(PlayStatusText(status, 120).find("["), std::string::npos) << "a wide line has a bar";
}

PlayStatus Status(double elapsed, double duration, const char* state, float gain, bool placed,
                  Vector3 at, const char* note = "") {
    PlayStatus status;
    status.elapsed = elapsed;
    status.duration = duration;
    status.state = state;
    status.gain = gain;
    status.placed = placed;
    status.at = at;
    status.note = note;
    return status;
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, PlayStatusWidth,
    ::testing::Values(
        StatusCase{"Once", Status(1.2, 3.0, "once", 1.0f, true, {1.0f, 0.0f, -2.0f})},
        StatusCase{"LongLoop",
                   Status(3599.9, 7200.0, "loop 123", 15.5f, true, {-123.4f, 56.7f, -999.9f})},
        StatusCase{"Paused", Status(0.5, 0.0, "paused", 0.0f, true, {0.0f, 0.0f, 0.0f})},
        StatusCase{"Unplaced", Status(2.0, 4.0, "once", 1.0f, false, {0.0f, 0.0f, 0.0f})}),
    [](const auto& named) { return std::string(named.param.name); });

TEST(PlayStatusText, AtFortyColumnsShowsTimeDurationGainAndPosition) {
    const std::string text =
        PlayStatusText(Status(1.2, 3.0, "loop 2", 0.5f, true, {1.0f, 0.0f, -2.0f}), 39);
    EXPECT_EQ(text, "0:01.2/0:03.0 loop 2 g0.5 (+1,+0,-2)");
}

struct KeyCase {
    const char* name;
    std::vector<std::string> reads;  // what each read brought
    std::vector<Key> keys;
};

void PrintTo(const KeyCase& keys, std::ostream* out) { *out << keys.name; }

class KeyDecoding : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoding, TurnsTheTerminalsBytesIntoKeys) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (const std::string& bytes : GetParam().reads) {
        const std::vector<Key> got = decoder.Decode(bytes);
        keys.insert(keys.end(), got.begin(), got.end());
    }
    EXPECT_EQ(keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, KeyDecoding,
    ::testing::Values(KeyCase{"Letters",
                              {" pq+-=_*/x"},
                              {Key::PauseResume, Key::PauseResume, Key::Quit, Key::GainUp,
                               Key::GainDown, Key::GainUp, Key::GainDown, Key::GainUp,
                               Key::GainDown}},
                      KeyCase{"Arrows",
                              {"\033[A\033[B\033[C\033[D"},
                              {Key::Forward, Key::Back, Key::Right, Key::Left}},
                      KeyCase{"ApplicationModeArrows", {"\033OC\033OD"}, {Key::Right, Key::Left}},
                      KeyCase{"ArrowWithAModifier", {"\033[1;5C"}, {Key::Right}},
                      KeyCase{"ASequenceSplitAcrossReads", {"\033", "[", "C"}, {Key::Right}},
                      KeyCase{"ALoneEscapeIsNothing", {"\033", "", "q"}, {Key::Quit}},
                      KeyCase{"OtherSequencesAreIgnored", {"\033[5~q"}, {Key::Quit}},
                      KeyCase{"AltAndAKeyIsTheKey", {"\033q"}, {Key::Quit}}),
    [](const auto& named) { return std::string(named.param.name); });

struct SniffCase {
    const char* name;
    std::vector<unsigned char> bytes;
    Content kind;
    int channels;
};

void PrintTo(const SniffCase& sniff, std::ostream* out) { *out << sniff.name; }

class FirstBytes : public ::testing::TestWithParam<SniffCase> {};

TEST_P(FirstBytes, SayWhatTheFileHolds) {
    const ContentInfo info = SniffBytes(GetParam().bytes.data(), GetParam().bytes.size());
    EXPECT_EQ(info.kind, GetParam().kind);
    EXPECT_EQ(info.channels, GetParam().channels);
}

std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<unsigned char> WaveOf(int channels) {
    const std::vector<std::uint8_t> wav = test::EncodeWav(test::Sine(440.0, 0.01, 8000, channels),
                                                          channels, 8000, 16);
    return {wav.begin(), wav.end()};
}

std::vector<unsigned char> ModOf(const char* tag) {
    std::vector<unsigned char> bytes(1084, 0);
    std::copy(tag, tag + 4, bytes.begin() + 1080);
    return bytes;
}

std::vector<unsigned char> OggVorbis(int channels) {
    std::vector<unsigned char> page = Bytes("OggS");
    page.resize(26, 0);
    page.push_back(1);   // one segment
    page.push_back(30);  // of 30 bytes
    for (const unsigned char c : Bytes("\x01vorbis")) page.push_back(c);
    page.insert(page.end(), {0, 0, 0, 0, static_cast<unsigned char>(channels)});
    page.resize(27 + 1 + 30, 0);
    return page;
}

INSTANTIATE_TEST_SUITE_P(
    Files, FirstBytes,
    ::testing::Values(
        SniffCase{"Empty", {}, Content::Empty, 0},
        SniffCase{"Text", Bytes("hello, world\n"), Content::Text, 0},
        SniffCase{"Utf8Text", Bytes("caf\xc3\xa9 cr\xc3\xa8me\n"), Content::Text, 0},
        SniffCase{"Binary", {0x00, 0x13, 0x9f, 0xfe, 0x01}, Content::Unknown, 0},
        SniffCase{"MonoWave", WaveOf(1), Content::Wave, 1},
        SniffCase{"StereoWave", WaveOf(2), Content::Wave, 2},
        SniffCase{"StereoOggVorbis", OggVorbis(2), Content::OggVorbis, 2},
        SniffCase{"OggOpus",
                  Bytes(std::string("OggS") + std::string(22, '\0') + "\x01\x13OpusHead" +
                        std::string(17, '\0')),
                  Content::OggOther, 0},
        // Layer III, 128 kbit/s, 44.1 kHz; mode bits 11 (mono) or 00 (stereo).
        SniffCase{"MonoMp3Frame", {0xFF, 0xFB, 0x90, 0xC4, 0, 0}, Content::Mpeg, 1},
        SniffCase{"StereoMp3Frame", {0xFF, 0xFB, 0x90, 0x04, 0, 0}, Content::Mpeg, 2},
        SniffCase{"Id3Tag", Bytes(std::string("ID3\x04") + std::string(6, '\0')), Content::Mpeg, 0},
        SniffCase{"Flac", Bytes(std::string("fLaC") + std::string(16, '\0') + "\x02"),
                  Content::Flac, 2},
        SniffCase{"Xm", Bytes("Extended Module: tune"), Content::Xm, 2},
        SniffCase{"It", Bytes("IMPMtune"), Content::It, 2},
        // The file type at 0x1D says module (16), the signature at 0x2C.
        SniffCase{"S3m", Bytes(std::string(0x1D, ' ') + "\x10" + std::string(14, ' ') + "SCRM"),
                  Content::S3m, 2},
        SniffCase{"S3mSignatureOfAnotherFileType",
                  Bytes(std::string(0x1D, ' ') + "\x11" + std::string(14, ' ') + "SCRM"),
                  Content::Unknown, 0},
        SniffCase{"ProTrackerMod", ModOf("M.K."), Content::Mod, 2},
        SniffCase{"EightChannelMod", ModOf("8CHN"), Content::Mod, 2},
        SniffCase{"NoiseTrackerMod", ModOf("N.T."), Content::Mod, 2},
        SniffCase{"TakeTrackerMod", ModOf("16CN"), Content::Mod, 2},
        SniffCase{"FastTrackerMod", ModOf("32CH"), Content::Mod, 2},
        SniffCase{"DigitalTrackerMod", ModOf("FA06"), Content::Mod, 2},
        SniffCase{"NoModTag", ModOf("M.K!"), Content::Unknown, 0},
        SniffCase{"Png", Bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"), Content::Png, 0},
        SniffCase{"Jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'}, Content::Jpeg, 0},
        SniffCase{"Gif", Bytes("GIF89a\x01\0\x01\0"), Content::Gif, 0},
        SniffCase{"Pdf", Bytes("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"), Content::Pdf, 0},
        SniffCase{"Zip", Bytes(std::string("PK\x03\x04\x14\0\0\0", 8)), Content::Zip, 0},
        SniffCase{"Aiff", Bytes(std::string("FORM\0\0\0\0AIFF", 12)), Content::Aiff, 0}),
    [](const auto& named) { return std::string(named.param.name); });

TEST(WithExtension, ReplacesOnlyTheExtensionOfTheFilesOwnName) {
    EXPECT_EQ(WithExtension("intro.ogg", "wav"), "intro.wav");
    EXPECT_EQ(WithExtension("music/intro.ogg", "wav"), "music/intro.wav");
    EXPECT_EQ(WithExtension("dir.v2/tone", "wav"), "dir.v2/tone.wav");
    EXPECT_EQ(WithExtension(".hidden", "wav"), ".hidden.wav");
    EXPECT_EQ(WithExtension("a.b.c", "mp3"), "a.b.mp3");
}

// A WAVE file as a writer stopped half-way leaves it: both size fields
// zero, and a last frame cut in two.
std::vector<std::uint8_t> HalfWritten(std::size_t frames) {
    std::vector<std::uint8_t> wav =
        test::EncodeWav(test::Sine(440.0, static_cast<double>(frames) / 8000.0, 8000, 2), 2, 8000,
                        16);
    for (const std::size_t field : {std::size_t{4}, std::size_t{40}})
        std::fill_n(wav.begin() + static_cast<long>(field), 4, 0);
    wav.push_back(0x12);
    return wav;
}

TEST(FinishWaveFile, MakesAStoppedWriterItsFileValid) {
    TempDir dir;
    const std::string path = dir.File("cut.wav");
    test::WriteFile(path, HalfWritten(800));
    EXPECT_EQ(FinishWaveFile(path.c_str()), 800 * 4);
    const std::vector<std::uint8_t> bytes = test::ReadFile(path);
    EXPECT_EQ(bytes.size(), 44u + 800 * 4) << "the half frame stays";
    EXPECT_EQ(test::ReadLe32(bytes, 4) + 8u, bytes.size());
    EXPECT_EQ(test::ReadLe32(bytes, 40), 800u * 4);
    EXPECT_EQ(test::ReadWav(path).Frames(), 800u);
    // Again changes nothing.
    EXPECT_EQ(FinishWaveFile(path.c_str()), 800 * 4);
    EXPECT_EQ(test::ReadFile(path), bytes);
}

TEST(FinishWaveFile, LeavesAnythingElseAlone) {
    TempDir dir;
    const std::string text = dir.File("notes.wav");
    test::WriteFile(text, {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e', '\n'});
    EXPECT_EQ(FinishWaveFile(text.c_str()), -1);
    EXPECT_EQ(test::FileSize(text), 11u);
    EXPECT_EQ(FinishWaveFile(dir.File("missing.wav").c_str()), -1);
}

TEST(SummariseWave, TellsSilenceFromSound) {
    TempDir dir;
    const std::string silent = dir.File("silent.wav");
    test::WriteWav(silent, std::vector<float>(2000, 0.0f), 2, 8000);
    const WaveSummary quiet = SummariseWave(silent);
    EXPECT_TRUE(quiet.valid);
    EXPECT_EQ(quiet.channels, 2);
    EXPECT_EQ(quiet.frames, 1000u);
    EXPECT_FALSE(quiet.holdsSound);
    const std::string tone = dir.File("tone.wav");
    test::WriteWav(tone, test::Sine(440.0, 0.1, 8000, 1, 0.001), 1, 8000);
    EXPECT_TRUE(SummariseWave(tone).holdsSound);
    EXPECT_FALSE(SummariseWave(dir.File("missing.wav")).valid);
}

}  // namespace
}  // namespace ostrel::tools
