/*
 * Times WavDecoder against plain fread calls, the least work that gets the file's bytes into
 * memory. The reference does not parse anything, so its byte count includes the header and comes
 * out slightly above the decoder's.
 */
#include <cstdio>
#include <vector>

#include "decoder_rows.h"
#include "decoders/wave/wav_decoder.h"

namespace ostrel::bench::decoders {

namespace {

Pass FreadPass(const std::string& path) {
    Pass pass;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return pass;
    std::vector<unsigned char> block(BlockBytes);
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        // fread gives 0 at the end of the file and on an error; either ends the pass. A shorter
        // last block is still counted, by `got`.
        if (got == 0) break;
        pass.bytes += got;
        pass.check += block[got - 1];
    }
    std::fclose(file);
    return pass;
}

}  // namespace

Row WaveRow(const Fixture& wave) {
    const std::string path = wave.path;
    return {"WAVE",
            "fread",
            path,
            [path] { return OursPass<ostrel::WavDecoder>(path, WholeFile); },
            [path] { return FreadPass(path); },
            wave.missing};
}

}  // namespace ostrel::bench::decoders
