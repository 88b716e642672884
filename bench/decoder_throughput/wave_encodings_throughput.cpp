/*
 * Times WavDecoder against libsndfile on one WAVE encoding. `asFloat` has to match the samples
 * WavDecoder hands out: it picks the reference's sample type and the byte rate, 352800 a second
 * for float against 176400 for 16-bit, and a mismatch would put the reported audio length off by a
 * factor of two.
 */
#include "decoder_rows.h"
#include "decoders/wave/wav_decoder.h"

namespace ostrel::bench::decoders {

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
