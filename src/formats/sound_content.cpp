/*
 * Tells what a file holds from its first bytes and turns that answer into descriptions, extensions
 * and decoder kinds. SniffContent() reads up to 4096 bytes and hands them to SniffBytes(), which
 * tries one signature after another and stops at the first match, so the order of the tests is
 * part of the result. Distinctive signatures come first, the loose MPEG frame and text tests last.
 * The switch functions further down map the resulting kind and have to agree with one another when
 * a kind is added.
 */
#include "formats/sound_content.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ostrel::formats {
namespace {

// Enough for every signature below; MOD's sits at byte 1080.
constexpr std::size_t SniffBytesWanted = 4096;
// Text is judged on this much of the start.
constexpr std::size_t TextBytes = 512;

// The length test runs before the compare, so input too short for the signature is simply no
// match: "WAVE" at offset 8 needs 12 bytes. The length comes from strlen, so a signature cannot
// contain a zero byte.
bool At(const unsigned char* bytes, std::size_t size, std::size_t offset, const char* signature) {
    const std::size_t length = std::strlen(signature);
    return offset + length <= size && std::memcmp(bytes + offset, signature, length) == 0;
}

std::uint32_t Be32(const unsigned char* p) {
    // Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more shifted
    // by 24 would not fit.
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Valid UTF-8 (or ASCII) with no control characters but tab, newline,
// carriage return and form feed; a sequence cut at the end counts.
bool LooksLikeText(const unsigned char* bytes, std::size_t size) {
    const std::size_t end = size < TextBytes ? size : TextBytes;
    std::size_t i = 0;
    while (i < end) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
            if (c == 0x7f) return false;
            ++i;
            continue;
        }
        int follow = 0;
        // 0xC0 and 0xC1 could only start overlong forms of ASCII characters, so two-byte sequences
        // begin at 0xC2. The limit of 0xF4 further down is there because Unicode ends at U+10FFFF.
        if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            follow = 1;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            follow = 3;
        } else {
            return false;
        }
        for (int k = 1; k <= follow; ++k) {
            // The 512-byte window can split a character: a three-byte sequence starting at byte
            // 511 has its other two bytes outside. Refusing it would make the answer for a long
            // text depend on where the window happens to end.
            if (i + static_cast<std::size_t>(k) >= end) return true;
            if ((bytes[i + static_cast<std::size_t>(k)] & 0xC0) != 0x80) return false;
        }
        i += static_cast<std::size_t>(follow) + 1;
    }
    return true;
}

// An MPEG audio frame header at `p`: sync, a known version, layer, bit rate
// and sample rate. Its channel count, or 0 when it is none.
int MpegFrameChannels(const unsigned char* p, std::size_t size) {
    // The sync is eleven set bits: all of the first byte and the top three of the second. The
    // fields follow in the remaining bits. For FF FB 90 00 they are version 3, layer 1, bit rate 9
    // and sample rate 0, none of them a reserved value, and channel mode 0, so the result is 2.
    // With C0 as the last byte the mode is 3, mono, and the result is 1.
    if (size < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    const int version = (p[1] >> 3) & 3;
    const int layer = (p[1] >> 1) & 3;
    const int bitrate = p[2] >> 4;
    const int rate = (p[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitrate == 15 || rate == 3) return 0;
    return (p[3] >> 6) == 3 ? 1 : 2;
}

bool IsModSignature(const unsigned char* bytes, std::size_t size) {
    // The tag follows a 20-byte title, 31 sample headers of 30 bytes, two single bytes and a
    // 128-byte order table: 20 + 930 + 2 + 128 = 1080. Its four bytes make 1084 the least size.
    if (size < 1084) return false;
    const unsigned char* tag = bytes + 1080;
    // ProTracker and its relatives, NoiseTracker ("N.T."), Startrekker
    // ("FLT"), Octalyser ("CD81"), Oktalyzer ("OKTA", "OCTA") and Digital
    // Tracker ("FA0n").
    for (const char* known : {"M.K.", "M!K!", "M&K!", "N.T.", "FLT4", "FLT8", "CD81", "OKTA",
                              "OCTA", "FA04", "FA06", "FA08"}) {
        if (std::memcmp(tag, known, 4) == 0) return true;
    }
    // "6CHN", "8CHN", and two digits before "CH" or "CN": "16CH", "32CN"
    // (FastTracker and TakeTracker).
    const auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
    if (digit(tag[0]) && std::memcmp(tag + 1, "CHN", 3) == 0) return true;
    return digit(tag[0]) && digit(tag[1]) && tag[2] == 'C' && (tag[3] == 'H' || tag[3] == 'N');
}

// Walks the RIFF chunks from byte 12, past "RIFF", the size and "WAVE", until it meets "fmt ".
// Gives 0 when that chunk is not within the bytes at hand, which may be just the start of the
// file.
int WaveChannels(const unsigned char* bytes, std::size_t size) {
    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::uint32_t chunk = static_cast<std::uint32_t>(bytes[at + 4]) |
                                    static_cast<std::uint32_t>(bytes[at + 5]) << 8 |
                                    static_cast<std::uint32_t>(bytes[at + 6]) << 16 |
                                    static_cast<std::uint32_t>(bytes[at + 7]) << 24;
        if (std::memcmp(bytes + at, "fmt ", 4) == 0) {
            // The chunk's data starts at +8 with a two-byte format tag; the channel count is the
            // little-endian 16-bit value after it, at +10 and +11.
            return at + 12 <= size ? bytes[at + 10] | bytes[at + 11] << 8 : 0;
        }
        // Chunks are padded to an even length and the size field leaves the pad byte out: a size
        // of 5 moves on by 8 + 5 + 1 = 14 bytes.
        const std::size_t next = at + 8 + chunk + (chunk & 1u);
        // Where size_t has 32 bits, a huge chunk size can wrap the sum around. Requiring the
        // offset to grow keeps the loop from standing still or going back.
        if (next <= at) return 0;
        at = next;
    }
    return 0;
}

// The first page of an Ogg stream carries the codec's identification packet.
ContentInfo OggContent(const unsigned char* bytes, std::size_t size) {
    if (size < 27) return {Content::OggOther, 0};
    const std::size_t segments = bytes[26];
    // The page header is 27 bytes, the last of which counts the entries of the segment table, one
    // byte each, that comes before the packet. With one segment the packet starts at 28. Seven
    // bytes of packet type and "vorbis" and four of version then put the channel count at packet +
    // 11, here byte 39.
    const std::size_t packet = 27 + segments;
    if (At(bytes, size, packet, "\x01vorbis") && packet + 12 <= size) {
        return {Content::OggVorbis, bytes[packet + 11]};
    }
    return {Content::OggOther, 0};
}

}  // namespace

std::uint64_t Id3v2TagBytes(const unsigned char* head) {
    if (std::memcmp(head, "ID3", 3) != 0 || head[3] == 0xff || head[4] == 0xff) return 0;
    std::uint64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if ((head[i] & 0x80) != 0) return 0;  // not a sync-safe integer: no tag
        // Seven bits of each byte count. Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so the
        // whole tag is 267 bytes, or 277 with a footer.
        size = (size << 7) | head[i];
    }
    const bool hasFooter = (head[5] & 0x10) != 0;
    return size + Id3v2HeaderBytes + (hasFooter ? Id3v2HeaderBytes : 0);
}

bool IsS3mSignature(const unsigned char* bytes, std::size_t size) {
    constexpr std::size_t TypeOffset = 0x1D;
    constexpr unsigned char TypeModule = 16;
    return bytes != nullptr && size > TypeOffset && bytes[TypeOffset] == TypeModule &&
           At(bytes, size, 0x2C, "SCRM");
}

ContentInfo SniffBytes(const unsigned char* bytes, std::size_t size) {
    if (size == 0) return {Content::Empty, 0};
    // RIFF is a general container that also carries AVI and WebP, so the form type at byte 8 has
    // to match as well.
    if (At(bytes, size, 0, "RIFF") && At(bytes, size, 8, "WAVE"))
        return {Content::Wave, WaveChannels(bytes, size)};
    if (At(bytes, size, 0, "OggS")) return OggContent(bytes, size);
    if (At(bytes, size, 0, "fLaC")) {
        // STREAMINFO follows the block header: 3 bits of channels - 1 at byte 20.
        return {Content::Flac, size > 20 ? ((bytes[20] >> 1) & 7) + 1 : 0};
    }
    if (At(bytes, size, 0, "FORM") && (At(bytes, size, 8, "AIFF") || At(bytes, size, 8, "AIFC"))) {
        return {Content::Aiff, 0};
    }
    if (At(bytes, size, 0, ".snd")) {
        // The AU header is six big-endian 32-bit fields and the channel count is the sixth, at
        // byte 20, hence the 24 bytes asked for.
        return {Content::Au, size >= 24 ? static_cast<int>(Be32(bytes + 20)) : 0};
    }
    // The 2 given for the module kinds is a constant, not a number read from the header.
    if (At(bytes, size, 0, "Extended Module: ")) return {Content::Xm, 2};
    if (At(bytes, size, 0, "IMPM")) return {Content::It, 2};
    if (IsS3mSignature(bytes, size)) return {Content::S3m, 2};
    if (IsModSignature(bytes, size)) return {Content::Mod, 2};
    if (At(bytes, size, 0, "\x89PNG\r\n\x1a\n")) return {Content::Png, 0};
    if (At(bytes, size, 0, "\xff\xd8\xff")) return {Content::Jpeg, 0};
    if (At(bytes, size, 0, "GIF87a") || At(bytes, size, 0, "GIF89a")) return {Content::Gif, 0};
    if (At(bytes, size, 0, "%PDF-")) return {Content::Pdf, 0};
    // A local file header, or the end record of an empty archive.
    if (At(bytes, size, 0, "PK\x03\x04") || At(bytes, size, 0, "PK\x05\x06"))
        return {Content::Zip, 0};
    // The tag itself says nothing about channels. The 0 is what makes SniffContent() look for the
    // first frame behind the tag.
    if (At(bytes, size, 0, "ID3")) return {Content::Mpeg, 0};
    if (const int channels = MpegFrameChannels(bytes, size); channels > 0)
        return {Content::Mpeg, channels};
    // Text has to come last because several signatures are themselves plain ASCII: a file starting
    // with "%PDF-" or "GIF89a" could pass this test too.
    if (LooksLikeText(bytes, size)) return {Content::Text, 0};
    return {Content::Unknown, 0};
}

ContentInfo SniffContent(std::FILE* file) {
    std::vector<unsigned char> bytes(SniffBytesWanted);
    // Shrinks the buffer to what was really read, so short files are judged on their own bytes; a
    // stream that yields none is reported as Empty. The stream's position is not restored
    // afterwards.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    ContentInfo info = SniffBytes(bytes.data(), bytes.size());
    // Past an ID3v2 tag the first frame tells the channels; a tag can hold
    // pictures, so it may be far in.
    if (info.kind == Content::Mpeg && info.channels == 0 && bytes.size() >= Id3v2HeaderBytes) {
        // Under 2^28 + 20 bytes: a long holds it.
        const std::uint64_t tag = Id3v2TagBytes(bytes.data());
        unsigned char frame[4];
        // Any step that fails here leaves the count at 0, unknown, while the kind stays Mpeg. The
        // frame is looked for at the tag's exact end, with no search beyond it.
        if (tag != 0 && std::fseek(file, static_cast<long>(tag), SEEK_SET) == 0 &&
            std::fread(frame, 1, 4, file) == 4) {
            info.channels = MpegFrameChannels(frame, 4);
        }
    }
    return info;
}

const char* ContentDescription(Content kind) {
    switch (kind) {
    case Content::Unknown: return "data of no sound format known here";
    case Content::Empty: return "nothing";
    case Content::Text: return "text";
    case Content::Wave: return "RIFF/WAVE data";
    case Content::OggVorbis: return "Ogg Vorbis data";
    case Content::OggOther: return "Ogg data that is not Vorbis";
    case Content::Mpeg: return "MPEG audio";
    case Content::Flac: return "FLAC data";
    case Content::Aiff: return "AIFF data";
    case Content::Au: return "Sun/NeXT AU data";
    case Content::Xm: return "an XM module";
    case Content::It: return "an IT module";
    case Content::S3m: return "an S3M module";
    case Content::Mod: return "a MOD module";
    case Content::Png: return "PNG image data";
    case Content::Jpeg: return "JPEG image data";
    case Content::Gif: return "GIF image data";
    case Content::Pdf: return "a PDF document";
    case Content::Zip: return "a ZIP archive";
    }
    return "";
}

bool IsKnownNonSound(Content kind) {
    switch (kind) {
    case Content::Text:
    case Content::Png:
    case Content::Jpeg:
    case Content::Gif:
    case Content::Pdf:
    case Content::Zip: return true;
    // Unknown, Empty and OggOther land here with the sound formats: none of them is known to be
    // without sound. A new enumerator counts as possible sound until it is listed above.
    default: return false;
    }
}

const char* ContentExtension(Content kind) {
    switch (kind) {
    case Content::Wave: return "wav";
    case Content::OggVorbis: return "ogg";
    case Content::Mpeg: return "mp3";
    case Content::Flac: return "flac";
    case Content::Aiff: return "aiff";
    case Content::Au: return "au";
    case Content::Xm: return "xm";
    case Content::It: return "it";
    case Content::S3m: return "s3m";
    case Content::Mod: return "mod";
    case Content::Unknown:
    case Content::Empty:
    case Content::Text:
    case Content::OggOther:
    case Content::Png:
    case Content::Jpeg:
    case Content::Gif:
    case Content::Pdf:
    case Content::Zip: break;
    }
    return "";
}

// Has to stay in step with ContentExtension() and the extension table. FLAC, for instance, is
// given "flac", which has no row in that table, so a file of that name goes to libsndfile, the
// same answer as here.
std::optional<ostrel::SoundFormatKind> ContentDecoder(Content kind) {
    switch (kind) {
    case Content::Wave: return ostrel::KindWave;
    case Content::OggVorbis: return ostrel::KindOggVorbis;
    case Content::Mpeg: return ostrel::KindMpeg;
    case Content::Xm: return ostrel::KindXm;
    case Content::It: return ostrel::KindIt;
    case Content::S3m: return ostrel::KindS3m;
    case Content::Mod: return ostrel::KindMod;
    case Content::Flac:
    case Content::Aiff:
    case Content::Au: return ostrel::KindSndFile;
    case Content::Unknown:
    case Content::Empty:
    case Content::Text:
    case Content::OggOther:
    case Content::Png:
    case Content::Jpeg:
    case Content::Gif:
    case Content::Pdf:
    case Content::Zip: break;
    }
    return std::nullopt;
}

const char* DecoderName(ostrel::SoundFormatKind kind) {
    switch (kind) {
    case ostrel::KindWave: return "WAVE";
    case ostrel::KindOggVorbis: return "Ogg Vorbis";
    case ostrel::KindMpeg: return "MPEG audio";
    case ostrel::KindXm: return "XM module";
    case ostrel::KindIt: return "IT module";
    case ostrel::KindMod: return "MOD module";
    case ostrel::KindS3m: return "S3M module";
    case ostrel::KindSndFile: break;
    }
    return "libsndfile";
}

std::string WithExtension(const std::string& path, const std::string& extension) {
    const std::string::size_type slash = path.rfind('/');
    const std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
    const std::string::size_type dot = path.rfind('.');
    // A leading dot names a hidden file, not an extension.
    const bool hasExtension = dot != std::string::npos && dot > start;
    return (hasExtension ? path.substr(0, dot) : path) + "." + extension;
}

}  // namespace ostrel::formats
