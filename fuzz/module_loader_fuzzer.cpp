// The module decoder on any bytes named after one tracker format
// (OSTREL_FUZZ_EXTENSION: it, xm, s3m or mod, chosen at build time): its
// checks of what DUMB trusts, then DUMB's loader for the bytes that pass, its
// render, the bounded length and the rewind from memory, as a looping source
// drives them. What DUMB does with bytes the checks refuse is not the
// library's to answer for, so the loaders are not called around the checks.

#include <cstddef>
#include <cstdint>

#include "decoders/module_decoder.h"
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
