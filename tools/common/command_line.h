#pragma once

#include <ostrel/sound_format_kind.h>

#include <optional>
#include <string>

namespace ostrel::tools {

/// Three coordinates as the tools take them: "X,Y,Z".
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

/// A finite float written in full (no trailing characters), or nothing.
std::optional<float> ParseFloat(const std::string& text);
/// A whole number written in full, or nothing.
std::optional<int> ParseInt(const std::string& text);
/// "X,Y,Z" with three finite floats, or nothing.
std::optional<Vector3> ParseVector(const std::string& text);

/// The text after the last '.' anywhere in the path, lower-cased: the
/// extension as the library reads it to choose a decoder, so a dot in a
/// folder's name counts ("dir.v2/file" gives "v2/file"). Empty when the
/// path has no '.' or ends in one.
std::string LowerExtension(const std::string& path);

/// The kind of sound file the library takes `path` for, by its extension
/// alone, as it chooses the decoder: KindSndFile for every extension it has
/// no decoder of its own for (libsndfile, when it is loaded, tries those).
ostrel::SoundFormatKind FileKindOf(const std::string& path);

}  // namespace ostrel::tools
