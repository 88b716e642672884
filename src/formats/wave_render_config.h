#pragma once

#include <string>

namespace ostrel::formats {

/// HRTF (binaural mixing for headphones) as a tool asks for it: OpenAL
/// Soft's own choice, forced on, or forced off.
enum class HrtfChoice { Auto, On, Off };

/// The OpenAL Soft configuration every render uses, the tools' and the
/// tests': the wave backend writing 16-bit stereo at 44.1 kHz, undithered,
/// without HRTF unless `hrtf` is On, without the output limiter (which would
/// bend every level near full scale; a mix too loud is clipped, where a
/// reader can count it), as plain WAVE (not B-Format), into `file`. `file` is
/// written as it stands: OpenAL Soft cuts a line at '#' and expands '$', so a
/// caller with an arbitrary path passes a "${VARIABLE}" that names it instead.
std::string WaveRenderConfig(const std::string& file, HrtfChoice hrtf = HrtfChoice::Off);

/// What playback through the user's own output adds to the user's own
/// configuration for `hrtf`; empty for Auto. OpenAL Soft takes the last
/// value a key is given, so these lines go after the user's.
std::string HrtfConfig(HrtfChoice hrtf);

}  // namespace ostrel::formats
