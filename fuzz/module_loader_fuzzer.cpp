// The module decoder on any bytes named after one tracker format
// (OSTREL_FUZZ_EXTENSION: it, xm, s3m or mod, chosen at build time):
// libopenmpt's loader and its length measure, the choice of the four formats
// the decoder plays, the render, the bounded length and the rewind from
// memory, as a looping source drives them.

#include <cstddef>
#include <cstdint>

#include "decoders/module/module_decoder.h"
#include "fuzz_support.h"

#ifndef OSTREL_FUZZ_EXTENSION
#error "OSTREL_FUZZ_EXTENSION is the file extension of the format this target fuzzes"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ostrel::fuzz::PrepareProcess();
    const std::string& path = ostrel::fuzz::WriteInput(data, size, OSTREL_FUZZ_EXTENSION);
    ostrel::ModuleDecoder decoder;
    // Module blocks are 20480 bytes of 44.1 kHz stereo; a few seconds of
    // render reach well into most songs without making each run slow.
    ostrel::fuzz::DriveLimits limits;
    limits.blocks = 24;
    ostrel::fuzz::DriveDecoder(decoder, path, limits);
    return 0;
}
