#pragma once

#include <ostrel/sound_format_kind.h>

#include <string>

namespace ostrel::formats {

/// The decoders the library has, one per family of files.
enum class DecoderFamily {
    Wave,
    OggVorbis,
    Mpeg,
    Module,
    /// Whatever libsndfile reads, when it is loaded.
    SndFile,
};

/// The text after the last '.' anywhere in `path`, so a dot in a folder's
/// name counts ("dir.v2/file" gives "v2/file"); empty when it ends in '.' or
/// has no '.' at all.
std::string ExtensionOf(const std::string& path);

/// ExtensionOf(path) lower-cased byte by byte (std::tolower): the extension
/// as the library reads it to choose a decoder.
std::string LowerExtension(const std::string& path);

/// The family the library's decoder choice gives a file named `path`, by its
/// extension alone: SndFile for every extension it has no decoder of its own
/// for (the empty one included).
DecoderFamily FamilyOf(const std::string& path);

/// The kind of sound file the library takes `path` for, by its extension
/// alone, as it chooses the decoder: KindSndFile for every extension it has
/// no decoder of its own for (libsndfile, when it is loaded, tries those).
ostrel::SoundFormatKind FileKindOf(const std::string& path);

}  // namespace ostrel::formats
