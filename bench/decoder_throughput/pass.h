#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "decoders/stream_decoder.h"

// One pass of a decoding loop over a file: ours (a decoder of the library)
// or a reference (the library it wraps, called directly).

namespace ostrel::bench::decoders {

constexpr int Rate = 44100;
constexpr int Channels = 2;
constexpr double BytesPerAudioSecond = Rate * Channels * 2;
// The block sizes our decoders use, repeated here so that the reference
// loops stay free of our code.
constexpr std::size_t BlockBytes = 20480;
constexpr long ModuleFramesPerBlock = 5120;
constexpr std::size_t MadInputBytes = 20480;

// No limit on the bytes a pass reads: the whole file.
constexpr std::uint64_t WholeFile = UINT64_MAX;

// What one pass over a file produced. The check folds in one byte of every
// block, so that no compiler can drop the work of a loop whose output
// nobody reads.
struct Pass {
    std::uint64_t bytes = 0;
    unsigned check = 0;
};

using Loop = std::function<Pass()>;

// Our decoder's Open and Read loop up to `limit` bytes. Construction belongs
// to the cost: a source builds a decoder on every Play.
template <class Decoder>
Pass OursPass(const std::string& path, std::uint64_t limit) {
    Pass pass;
    Decoder decoder;
    if (!decoder.Open(path.c_str())) return pass;
    while (pass.bytes < limit) {
        const ostrel::PcmBlock block = decoder.Read();
        if (block.empty()) break;
        pass.bytes += block.size();
        pass.check += block.back();
    }
    return pass;
}

}  // namespace ostrel::bench::decoders
