/*
 * Maps a path's extension family to a new decoder, and separately supplies the libsndfile decoder
 * for compressed WAVE data; both routes check that the library is loaded before building that one.
 */
#include "decoders/decoder_choice.h"

#include "decoders/module/module_decoder.h"
#include "decoders/mpeg/mp3_decoder.h"
#include "decoders/ogg/ogg_decoder.h"
#include "decoders/sndfile/sndfile_decoder.h"
#include "decoders/sndfile/sndfile_library.h"
#include "decoders/wave/wav_decoder.h"
#include "formats/extension_table.h"
#include "runtime/make_unique_or_null.h"

namespace ostrel {

std::unique_ptr<StreamDecoder> ChooseDecoder(const std::string& path) {
    switch (formats::FamilyOf(path)) {
    case formats::DecoderFamily::Wave: return std::make_unique<WavDecoder>();
    case formats::DecoderFamily::OggVorbis: return std::make_unique<OggDecoder>();
    case formats::DecoderFamily::Mpeg: return std::make_unique<Mp3Decoder>();
    case formats::DecoderFamily::Module: return std::make_unique<ModuleDecoder>();
    // Leaves the switch rather than returning, because this decoder alone depends on the load
    // check below.
    case formats::DecoderFamily::SndFile: break;
    }
    if (IsSndFileLoaded()) return std::make_unique<SndFileDecoder>();
    // Null means only that libsndfile is not loaded: std::make_unique throws when memory runs out.
    return nullptr;
}

std::unique_ptr<StreamDecoder> MakeCompressedWaveDecoder() {
    if (!IsSndFileLoaded()) return nullptr;
    return MakeUniqueOrNull<SndFileDecoder>();
}

}  // namespace ostrel
