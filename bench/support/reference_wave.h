#pragma once

#include <string>

#include "support/scratch_folder.h"

namespace ostrel::bench {

// A two-second chord, 16-bit stereo 44.1 kHz: the plain WAVE the library
// streams without decoding work, so what it costs is the engine's own.
bool WriteReferenceWave(const std::string& path);

// Writes the reference WAVE into `folder`: its path, or empty once the
// reason is on standard error after `program`'s name.
std::string MakeReferenceWave(const ScratchFolder& folder, const char* program);

}  // namespace ostrel::bench
