#pragma once

// Ogg pages taken apart and put back together, for fixtures that damage an
// encoded stream in one precise way (a granule position, a foreign logical
// stream) and keep every page's CRC right, so that the damage is what a
// reader meets rather than a page it drops.

#include <cstdint>
#include <vector>

namespace ostrel::test {

using OggPage = std::vector<std::uint8_t>;

/// The pages of an Ogg stream, in order; stops at the first byte that does
/// not start a page.
std::vector<OggPage> SplitOggPages(const std::vector<std::uint8_t>& file);
std::vector<std::uint8_t> JoinOggPages(const std::vector<OggPage>& pages);

/// -1 (no position) for what is too short to be a page.
std::int64_t OggGranule(const OggPage& page);
/// Sets the granule position and the CRC that goes with it; leaves what is
/// too short to be a page alone.
void SetOggGranule(OggPage& page, std::int64_t granule);

/// A stream vorbisfile plays to its end but cannot seek back in, made from
/// an encoded Vorbis stream: its audio goes into two pages, the first
/// without a granule position, and a logical stream that is not Vorbis
/// (announced with the Vorbis one) has a page between them. ov_pcm_seek's
/// bisection then ends on that page and fails, and vorbisfile is left with
/// no position. Empty when `encoded` has too little audio (the second page
/// must pass 2 KB); with `foreign` false, the same stream without the
/// foreign pages, which seeks.
std::vector<std::uint8_t> UnseekableOgg(const std::vector<std::uint8_t>& encoded,
                                        bool foreign = true);

}  // namespace ostrel::test
