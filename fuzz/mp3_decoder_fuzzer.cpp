// The MPEG audio decoder on any bytes named .mp3: the tag measuring, the
// search for frames, libmad's decoding and the Xing/Info/VBRI frame counts.

#include <cstddef>
#include <cstdint>

#include "decoders/mpeg/mp3_decoder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ostrel::fuzz::PrepareProcess();
    const std::string& path = ostrel::fuzz::WriteInput(data, size, "mp3");
    ostrel::Mp3Decoder decoder;
    ostrel::fuzz::DriveDecoder(decoder, path);
    return 0;
}
