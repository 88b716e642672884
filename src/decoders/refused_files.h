#pragma once

#include <cstdio>

namespace ostrel {

/// The libraries that lose memory of their own on some files they refuse.
enum class RefusingLibrary {
    /// vorbisfile 1.3.7: a chained file whose later link is damaged leaves a
    /// list of serial numbers (8 bytes), and once that link's headers were
    /// read its info and comments, inside _bisect_forward_serialno.
    Vorbisfile,
    /// libsndfile 1.2.0: an Ogg Vorbis stream it refuses as malformed leaves
    /// its codec setup (about 6 KB).
    SndFile,
};

/// Files a library refused, remembered so that it is not asked again.
///
/// Nothing outside those libraries can free what they lose, so a host that
/// retries such a file (every frame, say) would grow without end. A refusal
/// is remembered by the file's identity (device, inode, length and time of
/// last write, read through the caller's own open stream) and its first
/// four kilobytes: the same unchanged file is refused again without the
/// library, and a file that was written to, or another file under the
/// name, is asked afresh. A file written in the last two seconds is not
/// remembered, so that a later write, stamped by however coarse a clock,
/// always tells. The last RefusalsKept refusals are kept, for the whole
/// process.
constexpr int RefusalsKept = 64;

/// Whether `library` refused the file behind `file`, unchanged since.
bool WasRefused(RefusingLibrary library, std::FILE* file) noexcept;
/// Remembers that `library` refused the file behind `file` as it is now,
/// unless it was written too lately to be told from its next version.
void RememberRefusal(RefusingLibrary library, std::FILE* file) noexcept;

}  // namespace ostrel
