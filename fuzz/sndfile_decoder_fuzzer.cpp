// The libsndfile decoder on any bytes: whatever container libsndfile
// recognises from the contents (FLAC, AIFF, AU, CAF, W64, VOC, ...).

#include <cstddef>
#include <cstdint>

#include "decoders/sndfile/sndfile_decoder.h"
#include "decoders/sndfile/sndfile_library.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ostrel::fuzz::PrepareProcess();
    if (!ostrel::IsSndFileLoaded()) ostrel::fuzz::Broken("libsndfile.so.1 is not loaded");
    // Not an extension the library gives a decoder of its own to, as in
    // ChooseDecoder; libsndfile goes by the contents.
    const std::string& path = ostrel::fuzz::WriteInput(data, size, "snd");
    ostrel::SndFileDecoder decoder;
    ostrel::fuzz::DriveDecoder(decoder, path);
    return 0;
}
