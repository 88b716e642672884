/*
 * Holds the libsndfile reference loop and the rows that set SndFileDecoder against it. The loop is
 * also the reference for the converted WAVE encodings, which is why it can read float as well as
 * 16-bit samples; the rows here use 16-bit.
 */
#include <sndfile.h>

#include <vector>

#include "decoder_rows.h"
#include "decoders/sndfile/sndfile_decoder.h"

namespace ostrel::bench::decoders {

// libsndfile reading the same file into the sample type our decoder hands
// OpenAL, in blocks of the same size.
Pass SndFileReadPass(const std::string& path, bool asFloat) {
    Pass pass;
    // sf_open expects a zeroed SF_INFO when it reads a file that carries its own header.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return pass;
    // The channel count is a divisor just below.
    if (info.channels <= 0) {
        sf_close(file);
        return pass;
    }
    const std::size_t sampleBytes = asFloat ? 4 : 2;
    // sf_readf_* counts frames, one sample for each channel, not bytes. A 20480-byte block holds
    // 5120 stereo frames of 16-bit samples, or 2560 of float.
    const auto frames =
        static_cast<sf_count_t>(BlockBytes /
                                (sampleBytes * static_cast<std::size_t>(info.channels)));
    std::vector<unsigned char> block(BlockBytes);
    for (;;) {
        const sf_count_t got =
            asFloat ? sf_readf_float(file, reinterpret_cast<float*>(block.data()), frames)
                    : sf_readf_short(file, reinterpret_cast<short*>(block.data()), frames);
        if (got <= 0) break;
        // Back from frames to bytes, so the total compares with our decoder's: 5120 frames * 2
        // channels * 2 bytes = 20480.
        const std::size_t bytes = static_cast<std::size_t>(got) *
                                  static_cast<std::size_t>(info.channels) * sampleBytes;
        pass.bytes += bytes;
        pass.check += block[bytes - 1];
    }
    sf_close(file);
    return pass;
}

Row SndFileRow(const std::string& name, const Fixture& file, bool libraryLoaded) {
    const std::string path = file.path;
    return {name,
            "sf_readf_short",
            path,
            [path] { return OursPass<ostrel::SndFileDecoder>(path, WholeFile); },
            [path] { return SndFileReadPass(path, false); },
            libraryLoaded ? file.missing : "libsndfile did not load"};
}

}  // namespace ostrel::bench::decoders
