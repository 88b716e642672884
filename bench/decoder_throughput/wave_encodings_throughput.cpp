#include <sndfile.h>

#include <vector>

#include "decoder_rows.h"
#include "decoders/wav_decoder.h"

namespace ostrel::bench::decoders {

namespace {

// libsndfile reading the same file into the sample type our decoder hands
// OpenAL, in blocks of the same size.
Pass SndFileReadPass(const std::string& path, bool asFloat) {
    Pass pass;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return pass;
    if (info.channels <= 0) {
        sf_close(file);
        return pass;
    }
    const std::size_t sampleBytes = asFloat ? 4 : 2;
    const auto frames =
        static_cast<sf_count_t>(BlockBytes /
                                (sampleBytes * static_cast<std::size_t>(info.channels)));
    std::vector<unsigned char> block(BlockBytes);
    for (;;) {
        const sf_count_t got =
            asFloat ? sf_readf_float(file, reinterpret_cast<float*>(block.data()), frames)
                    : sf_readf_short(file, reinterpret_cast<short*>(block.data()), frames);
        if (got <= 0) break;
        const std::size_t bytes = static_cast<std::size_t>(got) *
                                  static_cast<std::size_t>(info.channels) * sampleBytes;
        pass.bytes += bytes;
        pass.check += block[bytes - 1];
    }
    sf_close(file);
    return pass;
}

}  // namespace

Row WaveEncodingRow(const std::string& name, const Fixture& wave, bool asFloat) {
    const std::string path = wave.path;
    return {name,
            asFloat ? "sf_readf_float" : "sf_readf_short",
            path,
            [path] { return OursPass<ostrel::WavDecoder>(path, WholeFile); },
            [path, asFloat] { return SndFileReadPass(path, asFloat); },
            wave.missing,
            asFloat ? 2 * BytesPerAudioSecond : BytesPerAudioSecond};
}

}  // namespace ostrel::bench::decoders
