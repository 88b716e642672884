/*
 * Takes an Ogg stream apart into pages, changes or rebuilds them, and joins them again. Splitting
 * yields only complete pages, which the internal helpers rely on when they read header fields
 * without checking sizes. Whatever alters or builds a page here ends by recomputing its CRC. The
 * unseekable fixture uses all of this in turn: it splits the stream, gathers the audio packets
 * from their pages, packs them into two new pages, and joins those with the untouched header
 * pages.
 */
#include "support/ogg_pages.h"

#include <cstring>
#include <utility>

namespace ostrel::test {

namespace {

// The fixed part of a page. Its last byte, 26, counts the segments, and the table of their lengths
// follows it.
constexpr std::size_t HeaderBytes = 27;
constexpr std::size_t CrcAt = 22;

// Ogg's CRC-32: polynomial 0x04C11DB7, unreflected, initial 0, taken over
// the page with its CRC field zeroed.
void Reseal(OggPage& page) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        // The old CRC is read as zeros, so callers need not clear the field first.
        const std::uint8_t byte = i >= CrcAt && i < CrcAt + 4 ? 0 : page[i];
        crc ^= static_cast<std::uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    // Stored lowest byte first: 0x12345678 becomes 78 56 34 12.
    for (std::size_t b = 0; b < 4; ++b) page[CrcAt + b] = static_cast<std::uint8_t>(crc >> (8 * b));
}

// Leaves the CRC stale, so the page must be resealed after the last change.
void Put32(OggPage& page, std::size_t at, std::uint32_t value) {
    for (std::size_t b = 0; b < 4; ++b) page[at + b] = static_cast<std::uint8_t>(value >> (8 * b));
}

// A page of `packets` (each under 64 KB, all of them ending on the page);
// the serial, sequence number, granule position and flags given.
OggPage MakePage(std::uint32_t serial, std::uint32_t sequence, std::int64_t granule,
                 std::uint8_t flags, const std::vector<std::vector<std::uint8_t>>& packets) {
    OggPage page(HeaderBytes, 0);
    std::memcpy(page.data(), "OggS", 4);
    page[5] = flags;
    // Going through the unsigned type turns -1, no position, into eight 0xFF bytes.
    const auto position = static_cast<std::uint64_t>(granule);
    for (std::size_t b = 0; b < 8; ++b)
        page[6 + b] = static_cast<std::uint8_t>(position >> (8 * b));
    Put32(page, 14, serial);
    Put32(page, 18, sequence);
    std::vector<std::uint8_t> lacing;
    for (const auto& packet : packets) {
        // A packet is cut into lengths of 255 and a closing one below 255: 600 bytes give 255,
        // 255, 90, and 510 bytes give 255, 255, 0. The closing 0 is needed, or the packet would
        // seem to go on.
        lacing.insert(lacing.end(), packet.size() / 255, 255);
        lacing.push_back(static_cast<std::uint8_t>(packet.size() % 255));
    }
    // One byte holds at most 255, so the caller checks the packets with Segments first.
    page[26] = static_cast<std::uint8_t>(lacing.size());
    page.insert(page.end(), lacing.begin(), lacing.end());
    for (const auto& packet : packets) page.insert(page.end(), packet.begin(), packet.end());
    // Comes last because the CRC covers the segment table and the packets too.
    Reseal(page);
    return page;
}

std::uint32_t Serial(const OggPage& page) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
    // fit when shifted by 24.
    return static_cast<std::uint32_t>(page[14]) | static_cast<std::uint32_t>(page[15]) << 8 |
           static_cast<std::uint32_t>(page[16]) << 16 | static_cast<std::uint32_t>(page[17]) << 24;
}

// The packets of consecutive pages of one stream, put back together where
// they span pages.
std::vector<std::vector<std::uint8_t>> Packets(std::vector<OggPage>::const_iterator first,
                                               std::vector<OggPage>::const_iterator last) {
    std::vector<std::vector<std::uint8_t>> packets;
    // Lives outside the page loop so that a packet cut off at the end of one page goes on growing
    // with the next.
    std::vector<std::uint8_t> open;
    for (auto page = first; page != last; ++page) {
        const std::size_t segments = (*page)[26];
        std::size_t at = HeaderBytes + segments;
        for (std::size_t s = 0; s < segments; ++s) {
            const std::size_t length = (*page)[HeaderBytes + s];
            open.insert(open.end(), page->begin() + static_cast<long>(at),
                        page->begin() + static_cast<long>(at + length));
            at += length;
            // A length of 255 means that the packet continues in the next segment, perhaps on the
            // next page.
            if (length < 255) {
                packets.push_back(std::move(open));
                // A moved-from vector has no guaranteed content, so it is emptied before the next
                // packet.
                open.clear();
            }
        }
    }
    // A packet still open after the last page is left out.
    return packets;
}

std::size_t Segments(const std::vector<std::vector<std::uint8_t>>& packets) {
    std::size_t segments = 0;
    // Matches the table MakePage writes: 254 bytes take one segment, 255 take two.
    for (const auto& packet : packets) segments += packet.size() / 255 + 1;
    return segments;
}

constexpr std::uint32_t ForeignSerial = 0x0BADF00Du;
const std::vector<std::uint8_t> ForeignPacket = {'n', 'o', 't', ' ', 'V', 'o', 'r', 'b', 'i', 's'};

}  // namespace

// Each size is checked before the bytes it covers are read: the fixed part, then the table, then
// the body. A page cut short by the end of the file ends the split and is not returned.
std::vector<OggPage> SplitOggPages(const std::vector<std::uint8_t>& file) {
    std::vector<OggPage> pages;
    std::size_t at = 0;
    while (at + HeaderBytes <= file.size() && std::memcmp(file.data() + at, "OggS", 4) == 0) {
        const std::size_t segments = file[at + 26];
        if (at + HeaderBytes + segments > file.size()) break;
        std::size_t size = HeaderBytes + segments;
        // Two segments of 255 and 45 bytes make a page of 27 + 2 + 300 = 329 bytes.
        for (std::size_t s = 0; s < segments; ++s) size += file[at + HeaderBytes + s];
        if (at + size > file.size()) break;
        pages.emplace_back(file.begin() + static_cast<long>(at),
                           file.begin() + static_cast<long>(at + size));
        at += size;
    }
    return pages;
}

std::vector<std::uint8_t> JoinOggPages(const std::vector<OggPage>& pages) {
    std::vector<std::uint8_t> out;
    for (const OggPage& page : pages) out.insert(out.end(), page.begin(), page.end());
    return out;
}

std::int64_t OggGranule(const OggPage& page) {
    if (page.size() < HeaderBytes) return -1;
    std::uint64_t value = 0;
    // Runs from the highest byte, 7, down to 0; testing before the decrement keeps the unsigned
    // index from wrapping.
    for (std::size_t b = 8; b-- > 0;) value = value << 8 | page[6 + b];
    return static_cast<std::int64_t>(value);
}

void SetOggGranule(OggPage& page, std::int64_t granule) {
    if (page.size() < HeaderBytes) return;
    const auto value = static_cast<std::uint64_t>(granule);
    for (std::size_t b = 0; b < 8; ++b) page[6 + b] = static_cast<std::uint8_t>(value >> (8 * b));
    Reseal(page);
}

std::vector<std::uint8_t> UnseekableOgg(const std::vector<std::uint8_t>& encoded, bool foreign) {
    const std::vector<OggPage> pages = SplitOggPages(encoded);
    // The header pages carry granule position 0; audio follows.
    std::size_t firstAudio = 1;
    while (firstAudio < pages.size() && OggGranule(pages[firstAudio]) == 0) ++firstAudio;
    // With no page past granule position 0 there is no audio to rebuild.
    if (pages.empty() || firstAudio >= pages.size()) return {};
    const std::vector<std::vector<std::uint8_t>> packets =
        Packets(pages.begin() + static_cast<long>(firstAudio), pages.end());
    if (packets.size() < 4) return {};

    // The audio again as two pages of half the packets each, so that the
    // last page is longer than the 2048 bytes vorbisfile reads at a time:
    // the bisection then cannot find it among what it has read already, and
    // ends on the foreign page before it.
    const std::uint32_t serial = Serial(pages[0]);
    // An odd packet goes to the back: 7 packets split into 3 and 4.
    const auto middle = packets.begin() + static_cast<long>(packets.size() / 2);
    const std::vector<std::vector<std::uint8_t>> front(packets.begin(), middle);
    const std::vector<std::vector<std::uint8_t>> back(middle, packets.end());
    std::size_t backBytes = 0;
    for (const auto& packet : back) backBytes += packet.size();
    // Each half must fit one page's segment table, and the back page must outgrow one read.
    if (Segments(front) > 255 || Segments(back) > 255 || backBytes <= 2048) return {};

    std::vector<OggPage> out = {pages[0]};
    // Flag 2 marks the beginning of a logical stream. Ogg wants all such pages ahead of any
    // others, so this one goes directly behind the Vorbis stream's first page.
    if (foreign) out.push_back(MakePage(ForeignSerial, 0, 0, 2, {ForeignPacket}));
    out.insert(out.end(), pages.begin() + 1, pages.begin() + static_cast<long>(firstAudio));
    // The header pages took the numbers below firstAudio. The foreign stream counts its own pages,
    // 0 and 1, and so leaves no gap in this one.
    auto sequence = static_cast<std::uint32_t>(firstAudio);
    out.push_back(MakePage(serial, sequence++, -1, 0, front));
    if (foreign) out.push_back(MakePage(ForeignSerial, 1, 0, 0, {ForeignPacket}));
    // Flag 4 marks the end of the stream, and the original last position keeps its length.
    out.push_back(MakePage(serial, sequence, OggGranule(pages.back()), 4, back));
    return JoinOggPages(out);
}

}  // namespace ostrel::test
