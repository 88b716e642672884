/*
 * Times OggDecoder against a bare ov_read loop on the same file. The reference opens the file
 * itself, reads until the stream ends and folds the last byte of each read into the check.
 */
#include <cstdio>
#include <vector>

#include "decoder_rows.h"
// Brings vorbisfile in, without the static callback tables nobody here uses.
#include "decoders/ogg/ogg_decoder.h"

namespace ostrel::bench::decoders {

namespace {

Pass VorbisPass(const std::string& path) {
    Pass pass;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return pass;
    OggVorbis_File vorbis{};
    // vorbisfile takes over the FILE only when ov_open succeeds, so on failure it must be closed
    // here.
    if (ov_open(file, &vorbis, nullptr, 0) != 0) {
        std::fclose(file);
        return pass;
    }
    std::vector<char> block(BlockBytes);
    for (;;) {
        int section = 0;
        // The constants ask for little-endian, 2-byte, signed samples. A read may return far less
        // than the block, so the count and the check go by `got`.
        const long got = ov_read(&vorbis, block.data(), static_cast<int>(block.size()), 0, 2, 1,
                                 &section);
        // A hole is a gap in the data that decoding can continue after; other negative results end
        // the pass, as does 0 at the end.
        if (got == OV_HOLE) continue;
        if (got <= 0) break;
        pass.bytes += static_cast<std::uint64_t>(got);
        pass.check += static_cast<unsigned char>(block[static_cast<std::size_t>(got) - 1]);
    }
    ov_clear(&vorbis);  // closes the file too
    return pass;
}

}  // namespace

Row OggRow(const Fixture& ogg) {
    const std::string path = ogg.path;
    return {"Ogg Vorbis",
            "ov_read",
            path,
            [path] { return OursPass<ostrel::OggDecoder>(path, WholeFile); },
            [path] { return VorbisPass(path); },
            ogg.missing};
}

}  // namespace ostrel::bench::decoders
