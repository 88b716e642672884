// The WAVE decoder on any bytes named .wav: the chunk walk, every encoding it
// converts, and the compressed encodings it hands to libsndfile.

#include <cstddef>
#include <cstdint>

#include "decoders/wave/wav_decoder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ostrel::fuzz::PrepareProcess();
    const std::string& path = ostrel::fuzz::WriteInput(data, size, "wav");
    ostrel::WavDecoder decoder;
    ostrel::fuzz::DriveDecoder(decoder, path);
    return 0;
}
