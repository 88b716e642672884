/*
 * Chooses a decoder family and a sound format kind from a path's extension. Both public lookups go
 * through Find(), which lower-cases the extension and scans one constant table, so the two answers
 * for a path come from the same row. An extension with no row gets libsndfile in both.
 */
#include "formats/extension_table.h"

#include <cctype>

namespace ostrel::formats {
namespace {

struct Extension {
    const char* name;
    DecoderFamily family;
    ostrel::SoundFormatKind kind;
};

// Compared whole and exactly with the lower-cased extension. The kind of a
// module is the one its name promises; the module decoder itself reports
// what the file loaded as.
constexpr Extension Extensions[] = {
    {"wav", DecoderFamily::Wave, ostrel::KindWave},
    {"ogg", DecoderFamily::OggVorbis, ostrel::KindOggVorbis},
    {"mp3", DecoderFamily::Mpeg, ostrel::KindMpeg},
    {"mod", DecoderFamily::Module, ostrel::KindMod},
    {"s3m", DecoderFamily::Module, ostrel::KindS3m},
    {"xm", DecoderFamily::Module, ostrel::KindXm},
    {"it", DecoderFamily::Module, ostrel::KindIt},
};

const Extension* Find(const std::string& path) {
    const std::string extension = LowerExtension(path);
    for (const Extension& known : Extensions) {
        if (extension == known.name) return &known;
    }
    return nullptr;
}

}  // namespace

std::string ExtensionOf(const std::string& path) {
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos) return std::string();
    return path.substr(dot + 1);
}

std::string LowerExtension(const std::string& path) {
    std::string extension = ExtensionOf(path);
    // std::tolower is defined for EOF and for values an unsigned char can hold. A plain char may
    // be negative for bytes from 0x80 up, as in a UTF-8 name, so each byte is made unsigned before
    // the call.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

DecoderFamily FamilyOf(const std::string& path) {
    const Extension* known = Find(path);
    return known != nullptr ? known->family : DecoderFamily::SndFile;
}

ostrel::SoundFormatKind FileKindOf(const std::string& path) {
    const Extension* known = Find(path);
    return known != nullptr ? known->kind : ostrel::KindSndFile;
}

}  // namespace ostrel::formats
