#pragma once

#include <string>

#include "fixtures.h"
#include "measure.h"

// One row per decoder family, each in a file of its own with the reference
// loop it is measured against.

namespace ostrel::bench::decoders {

// WavDecoder against a plain fread loop over the whole file.
Row WaveRow(const Fixture& wave);
// WavDecoder on an encoding it converts (or reads through libsndfile)
// against libsndfile reading the same file into the same sample type.
Row WaveEncodingRow(const std::string& name, const Fixture& wave, bool asFloat);
// OggDecoder against ov_read.
Row OggRow(const Fixture& ogg);
// Mp3Decoder against the textbook libmad loop.
Row Mp3Row(const Fixture& mp3);
// ModuleDecoder against duh_render, over the first `seconds` of `module`.
Row ModuleRow(const std::string& module, double seconds);
// libsndfile reading `path` into 16-bit or float samples in our block size:
// the reference of the libsndfile rows and of the converted WAVE rows.
Pass SndFileReadPass(const std::string& path, bool asFloat);
// SndFileDecoder against sf_readf_short.
Row SndFileRow(const std::string& name, const Fixture& file, bool libraryLoaded);

}  // namespace ostrel::bench::decoders
