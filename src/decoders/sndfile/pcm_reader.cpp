#include "decoders/sndfile/pcm_reader.h"

namespace ostrel {

// Out of line, so the interface's table lives in one object file.
PcmReader::~PcmReader() = default;

}  // namespace ostrel
