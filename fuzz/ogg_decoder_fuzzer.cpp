// The Ogg Vorbis decoder on any bytes named .ogg: vorbisfile's open of a
// seekable stream (chained links included), decoding, the rewind's fresh
// open and the time queries after it.

#include <cstddef>
#include <cstdint>

#include "decoders/ogg/ogg_decoder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ostrel::fuzz::PrepareProcess();
    const std::string& path = ostrel::fuzz::WriteInput(data, size, "ogg");
    ostrel::OggDecoder decoder;
    ostrel::fuzz::DriveDecoder(decoder, path);
    return 0;
}
