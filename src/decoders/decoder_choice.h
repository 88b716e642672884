#pragma once

#include <memory>
#include <string>

#include "decoders/stream_decoder.h"

namespace ostrel {

/// The decoder the path's lower-cased extension selects; null when none does
/// (an unknown extension while libsndfile is not loaded). Never looks at the
/// file itself.
std::unique_ptr<StreamDecoder> ChooseDecoder(const std::string& path);

/// The decoder a RIFF/WAVE file in an encoding the WAVE decoder does not
/// read itself (ADPCM, GSM 6.10, ...) is handed to: libsndfile's when it is
/// loaded, null otherwise. The WAVE family asks here, so that no family
/// knows another.
std::unique_ptr<StreamDecoder> MakeCompressedWaveDecoder();

}  // namespace ostrel
