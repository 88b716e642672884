#pragma once

#include <ostrel/sound_format_kind.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace ostrel::formats {

/// What a file's first bytes say it holds, whatever its name: the one list
/// of container signatures the library and the tools share.
enum class Content {
    Unknown,  ///< no format the tools know
    Empty,
    Text,
    Wave,
    OggVorbis,
    OggOther,  ///< Ogg, but not Vorbis (Opus, FLAC in Ogg, ...)
    Mpeg,
    Flac,
    Aiff,
    Au,
    Xm,
    It,
    S3m,
    Mod,
    // Not sound, but what a misnamed file most often is instead.
    Png,
    Jpeg,
    Gif,
    Pdf,
    Zip,
};

struct ContentInfo {
    Content kind = Content::Unknown;
    /// Channels, when the header says so without decoding; 0 when unknown.
    int channels = 0;
};

/// Reads the start of an open stream, from where it stands (and, past an ID3
/// tag, the first MPEG frame); leaves it open. The caller opens the file, so
/// that it can refuse what is not a regular file before reading.
ContentInfo SniffContent(std::FILE* file);
/// The same, on bytes already read.
ContentInfo SniffBytes(const unsigned char* bytes, std::size_t size);

/// A Scream Tracker 3 module's signature: "SCRM" at 0x2C and the file type of
/// a module (16) at 0x1D. The module decoder reads the header by it too.
bool IsS3mSignature(const unsigned char* bytes, std::size_t size);

/// The bytes of an ID3v2 tag's header, which starts the tag.
constexpr std::size_t Id3v2HeaderBytes = 10;
/// The whole length of an ID3v2 tag from its header (`head` holds
/// Id3v2HeaderBytes): the size field counts neither the header nor a v2.4
/// footer. 0 when the bytes are no tag header, their size field included.
std::uint64_t Id3v2TagBytes(const unsigned char* head);

/// True for the kinds that are known and hold no sound at all: text,
/// pictures, documents, archives.
bool IsKnownNonSound(Content kind);

/// For messages: "RIFF/WAVE data", "Ogg Vorbis data", "text", "PNG image
/// data", ...
const char* ContentDescription(Content kind);
/// The extension that gives the content to the right decoder ("wav");
/// empty for content no decoder reads.
const char* ContentExtension(Content kind);
/// The decoder the library uses for a file of this content named with
/// ContentExtension(); nothing for content no decoder reads.
std::optional<ostrel::SoundFormatKind> ContentDecoder(Content kind);

/// For messages: "WAVE", "Ogg Vorbis", "MPEG audio", "XM module", ...,
/// "libsndfile" for KindSndFile.
const char* DecoderName(ostrel::SoundFormatKind kind);

/// `path` with the extension of its last component replaced by (or, without
/// one, given) `extension`: "music/intro.ogg" and "wav" give "music/intro.wav".
std::string WithExtension(const std::string& path, const std::string& extension);

}  // namespace ostrel::formats
