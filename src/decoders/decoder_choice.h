#pragma once

#include <memory>
#include <string>

#include "decoders/stream_decoder.h"

namespace ostrel {

/// The highest frame rate a decoder takes from a file. 768 kHz is the top
/// rate audio hardware offers (sixteen times 48 kHz); a file that claims
/// more is damaged or hostile, and past 2^31 the rate would not even fit
/// the int OpenAL takes, so the playback would be silence.
inline constexpr unsigned MaxSampleRate = 768000;

/// The text after the last '.' anywhere in `path`; empty when it ends in '.'
/// or has no '.' at all.
std::string ExtensionOf(const std::string& path);

/// The decoder the path's lower-cased extension selects; null when none does
/// (an unknown extension while libsndfile is not loaded). Never looks at the
/// file itself.
std::unique_ptr<StreamDecoder> ChooseDecoder(const std::string& path);

}  // namespace ostrel
