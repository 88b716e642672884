#pragma once

#include <string>

namespace ostrel::formats {

/// The OpenAL Soft configuration every render uses, the tools' and the
/// tests': the wave backend writing 16-bit stereo at 44.1 kHz, undithered,
/// without HRTF, without the output limiter (which would bend every level
/// near full scale; a mix too loud is clipped, where a reader can count it),
/// as plain WAVE (not B-Format), into `file`. `file` is written
/// as it stands: OpenAL Soft cuts a line at '#' and expands '$', so a caller
/// with an arbitrary path passes a "${VARIABLE}" that names it instead.
std::string WaveRenderConfig(const std::string& file);

}  // namespace ostrel::formats
