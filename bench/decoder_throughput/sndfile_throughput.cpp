#include <sndfile.h>

#include <vector>

#include "decoder_rows.h"
#include "decoders/sndfile_decoder.h"

namespace ostrel::bench::decoders {

namespace {

Pass SndFilePass(const std::string& path) {
    Pass pass;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return pass;
    if (info.channels <= 0) {
        sf_close(file);
        return pass;
    }
    const auto frameBytes = static_cast<std::size_t>(info.channels) * 2;
    const auto frames = static_cast<sf_count_t>(BlockBytes / frameBytes);
    std::vector<short> block(BlockBytes / 2);
    for (;;) {
        const sf_count_t got = sf_readf_short(file, block.data(), frames);
        if (got <= 0) break;
        const auto samples = static_cast<std::size_t>(got) *
                             static_cast<std::size_t>(info.channels);
        pass.bytes += samples * 2;
        pass.check += static_cast<unsigned short>(block[samples - 1]);
    }
    sf_close(file);
    return pass;
}

}  // namespace

Row SndFileRow(const std::string& name, const Fixture& file, bool libraryLoaded) {
    const std::string path = file.path;
    return {name,
            "sf_readf_short",
            path,
            [path] { return OursPass<ostrel::SndFileDecoder>(path, WholeFile); },
            [path] { return SndFilePass(path); },
            libraryLoaded ? file.missing : "libsndfile did not load"};
}

}  // namespace ostrel::bench::decoders
