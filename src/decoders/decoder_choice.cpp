/*
 * Maps a path's extension to a newly made decoder, with libsndfile as the fallback for whatever
 * the built-in list does not name.
 */
#include "decoders/decoder_choice.h"

#include <cctype>

#include "decoders/module_decoder.h"
#include "decoders/mp3_decoder.h"
#include "decoders/ogg_decoder.h"
#include "decoders/sndfile_decoder.h"
#include "decoders/sndfile_library.h"
#include "decoders/wav_decoder.h"

namespace ostrel {

std::string ExtensionOf(const std::string& path) {
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos) return std::string();
    return path.substr(dot + 1);
}

std::unique_ptr<StreamDecoder> ChooseDecoder(const std::string& path) {
    std::string extension = ExtensionOf(path);
    for (char& c : extension) {
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension == "wav") return std::make_unique<WavDecoder>();
    if (extension == "ogg") return std::make_unique<OggDecoder>();
    if (extension == "mp3") return std::make_unique<Mp3Decoder>();
    if (extension == "mod" || extension == "s3m" || extension == "xm" || extension == "it") {
        return std::make_unique<ModuleDecoder>();
    }
    // Reached with an empty extension too; "song.FLAC" arrives here as "flac" and gets null unless
    // the library is loaded.
    if (IsSndFileLoaded()) return std::make_unique<SndFileDecoder>();
    return nullptr;
}

}  // namespace ostrel
