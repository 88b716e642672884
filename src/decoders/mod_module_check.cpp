// The Protracker module check: the file walked as DUMB 0.9.3's MOD reader
// walks it (title, 31 sample headers, order list, tag, patterns, then the
// sample data in turn), refused wherever that reader would fail. Only
// modules with a tag DUMB knows at offset 1080 reach it: DUMB reads anything
// else as a 15-sample Soundtracker module, which has no signature at all.

#include <algorithm>
#include <cstring>

#include "decoders/module_check.h"
#include "decoders/module_cursor.h"

namespace ostrel {

namespace {

constexpr int Samples = 31;
constexpr std::size_t SampleLengthInHeader = 22;
constexpr std::size_t SampleLoopInHeader = 26;  // start and length, in words
constexpr std::size_t TagOffset = 1080;
constexpr std::size_t EntryBytes = 7;
constexpr int Rows = 64;

// A big-endian 16-bit value as a patch writes it (little-endian).
std::uint32_t BigEndianWord(long value) {
    const auto word = static_cast<std::uint32_t>(value) & 0xFFFF;
    return (word >> 8) | ((word & 0xFF) << 8);
}

ModuleCheck Refuse(const char* why) {
    ModuleCheck check;
    check.refusal = why;
    return check;
}

// The channels DUMB gives a tag: 0 for one it would not read as a
// 31-sample module.
int TagChannels(const unsigned char* tag) {
    const auto is = [&](const char* text) { return std::memcmp(tag, text, 4) == 0; };
    if (is("M.K.") || is("M!K!") || is("M&K!") || is("N.T.") || is("FLT4")) return 4;
    if (is("CD81") || is("OCTA") || is("OKTA")) return 8;
    if (is("16CN")) return 16;
    if (is("32CN")) return 32;
    const auto digit = [](unsigned char c) { return c >= '0' && c <= '9' ? c - '0' : -1; };
    if (tag[2] == 'C' && tag[3] == 'H' && tag[0] >= '1' && tag[0] <= '3' && digit(tag[1]) >= 0) {
        return digit(tag[0]) * 10 + digit(tag[1]);
    }
    if (tag[1] == 'C' && tag[2] == 'H' && tag[3] == 'N' && digit(tag[0]) >= 1) return digit(tag[0]);
    if (tag[0] == 'T' && tag[1] == 'D' && tag[2] == 'Z' && digit(tag[3]) >= 1) return digit(tag[3]);
    return 0;
}

}  // namespace

ModuleCheck CheckModModule(const unsigned char* bytes, std::size_t size) {
    if (size < TagOffset + 4) return Refuse("too short for a MOD");
    // DUMB's reader halves the order list for an FLT8 module before it has
    // one: it writes through a pointer it never set.
    if (std::memcmp(bytes + TagOffset, "FLT8", 4) == 0)
        return Refuse("an FLT8 MOD, which DUMB cannot read");
    const int channels = TagChannels(bytes + TagOffset);
    if (channels == 0) return Refuse("no MOD tag DUMB knows");

    ModuleCursor file(bytes, size);
    file.Skip(20);  // title
    ModuleCheck check;
    long lengths[Samples] = {};
    for (long& sampleLength : lengths) {
        const std::size_t header = file.Position();
        file.Skip(22);  // name
        const long length = file.BigWord() * 2;
        file.Skip(2);  // finetune (which keeps the rate within a semitone of 16726), volume
        const long loopStart = file.BigWord() * 2;
        const long loopEnd = loopStart + (file.BigWord() * 2);
        if (file.Failed()) return Refuse("MOD sample headers cut short");
        if (length <= 0) continue;
        // DUMB drops what follows a loop (one of more than two bytes).
        const long end = loopEnd > length ? length : loopEnd;
        sampleLength = length;
        check.dumbBytes += static_cast<std::size_t>(end - loopStart > 2 ? end : length);
        check.timingPatches.push_back({header + SampleLengthInHeader, 0, 2});
        // The pitch copy: the whole sample as one loop, a short one made
        // WatchedSampleFrames long with silence after its data.
        const long words = std::max(length, WatchedSampleFrames) / 2;
        check.pitchPatches.push_back({header + SampleLengthInHeader, BigEndianWord(words), 2});
        check.pitchPatches.push_back({header + SampleLoopInHeader, 0, 2});
        check.pitchPatches.push_back({header + SampleLoopInHeader + 2, BigEndianWord(words), 2});
    }
    const int orders = file.Byte();
    file.Byte();  // restart position: DUMB copes with any
    if (orders <= 0 || orders > 128) return Refuse("a MOD order count out of range");
    const unsigned char* orderList = bytes + file.Position();
    if (!file.Skip(128 + 4)) return Refuse("MOD order list cut short");  // orders, tag
    // DUMB reads as many patterns as the highest entry of all 128 orders.
    int patterns = 0;
    for (int order = 0; order < 128; ++order) {
        if (orderList[order] + 1 > patterns) patterns = orderList[order] + 1;
    }
    // Protracker slides are Amiga-style: see module_slides.h.
    SlideMap& slides = check.slides;
    slides.followed = true;
    for (int order = 0; order < orders; ++order) slides.orderPatterns.push_back(orderList[order]);
    slides.patterns.resize(static_cast<std::size_t>(patterns));
    const std::size_t patternBytes = static_cast<std::size_t>(Rows) *
                                     static_cast<std::size_t>(channels) * 4;
    for (int pattern = 0; pattern < patterns; ++pattern) {
        const unsigned char* data = bytes + file.Position();
        if (!file.Skip(patternBytes)) return Refuse("MOD patterns cut short");
        std::size_t entries = Rows;
        for (std::size_t at = 0; at < patternBytes; at += 4) {
            if ((data[at] | data[at + 1] | data[at + 2] | data[at + 3]) == 0) continue;
            ++entries;
            // A period (any: DUMB turns it into a note it can play), the
            // effect and its value.
            const int period = (data[at] & 0x0F) << 8 | data[at + 1];
            SlideCell cell = XmEventSlide(period != 0 ? 1 : -1, -1, data[at + 2] & 0x0F,
                                          data[at + 3], true);
            cell.row = static_cast<std::uint32_t>(at / 4 / static_cast<std::size_t>(channels));
            cell.channel = static_cast<std::uint8_t>(at / 4 % static_cast<std::size_t>(channels));
            slides.patterns[static_cast<std::size_t>(pattern)].push_back(cell);
        }
        check.dumbBytes += entries * EntryBytes;
    }
    for (const long length : lengths) {
        if (!file.Skip(static_cast<std::size_t>(length)))
            return Refuse("MOD sample data cut short");
        if (length > 0 && length < WatchedSampleFrames) {
            check.pitchInserts.push_back({file.Position(),
                                          static_cast<std::size_t>(WatchedSampleFrames - length)});
        }
    }
    // Finetune keeps every rate within a semitone of 16726.
    if (!PlanPitchWatch(check, {{15787, PitchReach{}}, {17721, PitchReach{}}}))
        return Refuse("a MOD sample too slow to watch at every pitch its slides allow");
    return check;
}

}  // namespace ostrel
