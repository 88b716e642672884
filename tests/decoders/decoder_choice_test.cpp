// The decoder a path gets, by its extension alone.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "decoders/decoder_choice.h"
#include "decoders/module/module_decoder.h"
#include "decoders/mpeg/mp3_decoder.h"
#include "decoders/ogg/ogg_decoder.h"
#include "decoders/sndfile/sndfile_decoder.h"
#include "decoders/sndfile/sndfile_library.h"
#include "decoders/wave/wav_decoder.h"
#include "formats/extension_table.h"
#include "support/scenario.h"

namespace ostrel {
namespace {

// Checks how an extension is cut from a path and which decoder type ChooseDecoder returns for it.
// One table of paths serves two tests, the first with libsndfile unloaded and the second with it
// loaded, and WhatWasBuilt turns each result into a value to compare. Whether the library is
// loaded is state shared between the tests, which is why a test that loads it unloads it at its
// end. The last two tests go on to Open, with missing files and with paths that are no regular
// file.
TEST(ExtensionOf, TakesTheTextAfterTheLastDot) {
    // Case is kept, and a backslash does not separate folders: `C:\sounds.old\intro` is cut at its
    // only dot and gives `old\intro`. A trailing dot and no dot at all both give an empty
    // extension.
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"song.ogg", "ogg"},
        {"Song.OGG", "OGG"},
        {"music.tar.xm", "xm"},
        {"/home/me/sounds/boom.wav", "wav"},
        {"C:\\sounds.old\\intro", "old\\intro"},
        {"intro.", ""},
        {"intro", ""},
        {"", ""},
        {".wav", "wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formats::ExtensionOf(c.path), c.extension) << c.path;
    }
}

enum class Built { Nothing, Wav, Ogg, Mp3, Module, SndFile };

Built WhatWasBuilt(const StreamDecoder* decoder) {
    if (decoder == nullptr) return Built::Nothing;
    if (dynamic_cast<const WavDecoder*>(decoder) != nullptr) return Built::Wav;
    if (dynamic_cast<const OggDecoder*>(decoder) != nullptr) return Built::Ogg;
    if (dynamic_cast<const Mp3Decoder*>(decoder) != nullptr) return Built::Mp3;
    if (dynamic_cast<const ModuleDecoder*>(decoder) != nullptr) return Built::Module;
    if (dynamic_cast<const SndFileDecoder*>(decoder) != nullptr) return Built::SndFile;
    // Returning Nothing alone would let a row that expects no decoder pass, so the failure is
    // recorded as well.
    ADD_FAILURE() << "a decoder of an unknown type";
    return Built::Nothing;
}

struct ChoiceCase {
    const char* path;
    // Compared as it stands when libsndfile is loaded; only the SndFile rows change when it is
    // not.
    Built withoutSndFile;
};

// `Built::SndFile` in the last column reads: libsndfile when it is loaded,
// nothing otherwise.
const ChoiceCase ChoiceCases[] = {
    {"boom.wav", Built::Wav},         {"BOOM.WAV", Built::Wav},
    {"dir.ogg/boom.Wav", Built::Wav}, {"Song.OGG", Built::Ogg},
    {"Song.Ogg", Built::Ogg},         {"song.ogg", Built::Ogg},
    {"track.MP3", Built::Mp3},        {"music.tar.xm", Built::Module},
    {"tune.IT", Built::Module},       {"a.mod", Built::Module},
    {"a.S3M", Built::Module},         {"C:\\sounds.old\\intro", Built::SndFile},
    {"intro.", Built::SndFile},       {"intro", Built::SndFile},
    {"a.wave", Built::SndFile},       {"a.oga", Built::SndFile},
    {"a.mp2", Built::SndFile},        {"a.flac", Built::SndFile},
    {"a.wav ", Built::SndFile},       {"a.w\xC1v", Built::SndFile},
};

TEST(ChooseDecoder, GoesByTheLowerCasedExtension) {
    // With the library left loaded, the SndFile rows would build a decoder where this test expects
    // none.
    ASSERT_FALSE(IsSndFileLoaded());
    for (const ChoiceCase& c : ChoiceCases) {
        // `a.flac` is listed as SndFile and so expected as Nothing here, while `boom.wav` stays
        // Wav.
        const Built expected = c.withoutSndFile == Built::SndFile ? Built::Nothing
                                                                  : c.withoutSndFile;
        EXPECT_EQ(WhatWasBuilt(ChooseDecoder(c.path).get()), expected) << c.path;
    }
}

TEST(ChooseDecoder, SendsEveryOtherExtensionToLibsndfile) {
    if (!LoadSndFileLibrary()) GTEST_SKIP() << "the libsndfile binding loads nothing here";
    for (const ChoiceCase& c : ChoiceCases) {
        EXPECT_EQ(WhatWasBuilt(ChooseDecoder(c.path).get()), c.withoutSndFile) << c.path;
    }
    UnloadSndFileLibrary();
    // The same path gave an SndFile decoder in the loop above, so the choice must follow the
    // library's present state.
    EXPECT_EQ(WhatWasBuilt(ChooseDecoder("a.flac").get()), Built::Nothing);
}

TEST(ChooseDecoder, EveryRowRefusesAMissingFile) {
    for (const char* path :
         {"missing.wav", "missing.ogg", "missing.mp3", "missing.it", "missing.xm"}) {
        std::unique_ptr<StreamDecoder> decoder = ChooseDecoder(path);
        // A missing file still gets its decoder, because the choice does not depend on the file;
        // the refusal comes from Open.
        ASSERT_NE(decoder, nullptr) << path;
        EXPECT_FALSE(decoder->Open(path)) << path;
    }
}

// Directories, FIFOs and devices under the names of sound files: the decoders
// that open the file themselves refuse them without waiting for a FIFO's
// writer or reading an endless device. (Play refuses all of these before any
// decoder sees them; this holds for a decoder used on its own.)
TEST(ChooseDecoder, DecodersRefuseWhatIsNoRegularFileWithoutWaiting) {
    const bool sndFile = LoadSndFileLibrary();
    test::TempDir dir;
    std::vector<std::string> extensions = {"wav", "ogg"};
    if (sndFile) extensions.push_back("flac");
    for (const std::string& extension : extensions) {
        const std::string folder = dir.File("folder." + extension);
        const std::string fifo = dir.File("pipe." + extension);
        const std::string zero = dir.File("zero." + extension);
        const std::string random = dir.File("random." + extension);
        std::filesystem::create_directory(folder);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::filesystem::create_symlink("/dev/zero", zero);
        std::filesystem::create_symlink("/dev/urandom", random);
        for (const std::string& path : {folder, fifo, zero, random}) {
            SCOPED_TRACE(path);
            std::unique_ptr<StreamDecoder> decoder = ChooseDecoder(path);
            ASSERT_NE(decoder, nullptr);
            // Open runs on its own thread so that the wait for it can be bounded. The lambda holds
            // references, so decoder and path must outlive the task.
            std::future<bool> opened = std::async(std::launch::async,
                                                  [&] { return decoder->Open(path.c_str()); });
            if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                ADD_FAILURE() << "Open waits";
                // A writer lets an open waiting on the FIFO go.
                std::ofstream writer(path);
                // Keeps the writer open and the decoder alive until Open has returned.
                opened.wait();
                continue;
            }
            EXPECT_FALSE(opened.get());
        }
    }
    if (sndFile) UnloadSndFileLibrary();
}

}  // namespace
}  // namespace ostrel
