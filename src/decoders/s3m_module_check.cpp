// The Scream Tracker 3 module check: the file walked as DUMB 0.9.3's S3M
// reader walks it (header, order list, pointers, then the sample headers
// and patterns in order of offset, each sample's data after the part it
// follows), refused wherever that reader would fail or trust a field it
// should not.

#include <vector>

#include "decoders/module_check.h"
#include "decoders/module_cursor.h"

namespace ostrel {

namespace {

constexpr long MaxSamples = 256;
constexpr long MaxPatterns = 256;
constexpr int DefaultPanPresent = 252;
constexpr std::size_t SampleDataOffset = 0x0E;  // in 16-byte paragraphs
constexpr std::size_t SampleLengthOffset = 0x10;
constexpr std::size_t SampleLoopStartOffset = 0x14;
constexpr std::size_t SampleLoopEndOffset = 0x18;
constexpr std::size_t SampleFlagsOffset = 0x1F;
constexpr std::size_t Paragraph = 16;
constexpr std::size_t EntryBytes = 7;
constexpr std::size_t PatternBuffer = 65536;

ModuleCheck Refuse(const char* why) {
    ModuleCheck check;
    check.refusal = why;
    return check;
}

struct SampleData {
    long length = 0;  // frames DUMB keeps
    long rate = 0;
    bool stereo = false;
    bool sixteenBits = false;
};

// One pattern, read as DUMB reads it: byte by byte until the 64th end of
// row, never past its 64 KB buffer. Sets `refusal` for a pattern DUMB would
// refuse or that uses the XM key-off effect, and files each event's slide.
void ReadPattern(ModuleCursor& file, ModuleCheck& check, std::vector<SlideCell>& cells) {
    static const unsigned char Used[8] = {0, 2, 1, 3, 2, 4, 3, 5};
    if (!file.Skip(2)) {  // its length, which writers disagree about
        check.refusal = "S3M pattern cut short";
        return;
    }
    std::size_t buffered = 0;
    std::size_t entries = 0;
    int rows = 0;
    for (;;) {
        const int read = file.Byte();
        const auto what = static_cast<unsigned char>(read);
        ++buffered;
        ++entries;
        const int fields = what >> 5;
        if (fields != 0) {
            if (buffered + Used[fields] >= PatternBuffer) {
                check.refusal = "S3M pattern larger than DUMB's buffer";
                return;
            }
            std::size_t at = file.Position();
            if (!file.Skip(Used[fields])) break;
            const unsigned char* event = file.Bytes();
            int note = -1;
            int volume = -1;
            int effect = -1;
            int value = 0;
            if (what & 32) {
                const int written = event[at];
                // Octave and semitone; 254 cuts the note, 255 is none.
                if (written != 255)
                    note = written == 254 ? 254 : (written >> 4) * 12 + (written & 15);
                at += 2;
            }
            if (what & 64) {
                if (event[at] != 255) volume = event[at];
                ++at;
            }
            if (what & 128) {
                if (event[at] != 255) effect = event[at];
                value = event[at + 1];
            }
            if (effect == DumbXmKeyOffEffect) {
                check.refusal = "an S3M effect number that is no S3M effect";
                return;
            }
            SlideCell cell = ItEventSlide(note, volume, effect, value);
            cell.row = static_cast<std::uint32_t>(rows);
            cell.channel = static_cast<std::uint8_t>(what & 31);
            cells.push_back(cell);
            buffered += Used[fields];
        } else {
            if (++rows == 64) break;
            if (buffered >= PatternBuffer) {
                check.refusal = "S3M pattern larger than DUMB's buffer";
                return;
            }
        }
        if (file.Failed()) break;
    }
    if (file.Failed()) {
        check.refusal = "S3M pattern cut short";
        return;
    }
    check.dumbBytes += entries * EntryBytes;
}

// A sample header, read as DUMB reads it; a sample that exists is filed
// under the part its data follow. Returns why the file is refused, or null.
const char* ReadSampleHeader(ModuleCursor& file, std::vector<ModulePart>& parts, std::size_t part,
                             std::vector<SampleData>& data, ModuleCheck& check) {
    const std::size_t header = file.Position();
    const int type = file.Byte();
    file.Skip(13);  // file name (and the top of a 24-bit pointer, which DUMB ignores)
    const long dataOffset = file.Word() * 16;
    const long length = file.Long();
    const long loopStart = file.Long();
    const long loopEnd = file.Long();
    file.Skip(2);  // volume, reserved
    if (file.Byte() != 0) return "a packed S3M sample";
    const int flags = file.Byte();
    const long rate = file.Long() * 2;
    file.Skip(12 + 28);  // unused, internal, name
    if (file.Failed()) return "S3M sample header cut short";
    if (type == 0) return nullptr;  // no sample: DUMB reads no more of it
    if (file.BigLong() != 0x53435253L) return "an S3M instrument DUMB does not read";  // "SCRS"
    if (length <= 0) return nullptr;
    long kept = length;
    if ((flags & 1) && static_cast<unsigned int>(loopEnd) <= static_cast<unsigned int>(length) &&
        static_cast<unsigned int>(loopStart) < static_cast<unsigned int>(loopEnd)) {
        // DUMB drops what follows the loop.
        kept = loopEnd;
    }
    // Scream Tracker slides are Amiga-style: DUMB bounds them not at all.
    if (!SampleRateIsSafe(static_cast<double>(rate), PitchReach{}))
        return "an S3M sample rate DUMB cannot play";
    SampleData& sample = data[static_cast<std::size_t>(parts[part].index)];
    sample.length = kept;
    sample.stereo = (flags & 2) != 0;
    sample.sixteenBits = (flags & 4) != 0;
    sample.rate = rate;
    check.timingPatches.push_back({header + SampleLengthOffset, 0, 4});
    // The pitch copy: the whole sample as one loop; a short one as a silent
    // sample of WatchedSampleFrames after the end of the file, as far as
    // DUMB's 16-bit paragraph numbers reach.
    auto copyLoopEnd = static_cast<std::uint32_t>(kept);
    if (kept < WatchedSampleFrames) {
        copyLoopEnd = static_cast<std::uint32_t>(WatchedSampleFrames);
        const std::size_t at = AppendToPitchCopy(check, file.Size(),
                                                 copyLoopEnd * (sample.stereo ? 2u : 1u) *
                                                     (sample.sixteenBits ? 2u : 1u),
                                                 Paragraph);
        if (at / Paragraph > 0xFFFF) return "an S3M too long to watch its short samples";
        check.pitchPatches.push_back({header + SampleDataOffset,
                                      static_cast<std::uint32_t>(at / Paragraph), 2});
        check.pitchPatches.push_back({header + SampleLengthOffset, copyLoopEnd, 4});
    }
    check.pitchPatches.push_back({header + SampleLoopStartOffset, 0, 4});
    check.pitchPatches.push_back({header + SampleLoopEndOffset, copyLoopEnd, 4});
    check.pitchPatches.push_back({header + SampleFlagsOffset, static_cast<std::uint32_t>(flags | 1),
                                  1});
    LinkSampleData(parts, part, dataOffset);
    return nullptr;
}

}  // namespace

ModuleCheck CheckS3mModule(const unsigned char* bytes, std::size_t size) {
    ModuleCursor file(bytes, size);
    file.Skip(28);  // song name
    if (file.Byte() != 0x1A || file.Byte() != 16) return Refuse("no S3M module type");
    file.Skip(2);
    const long orders = file.Word();
    const long samples = file.Word();
    const long patterns = file.Word();
    if (file.Failed()) return Refuse("S3M header cut short");
    if (orders <= 0 || samples > MaxSamples || patterns > MaxPatterns) {
        return Refuse("an S3M order, sample or pattern count out of range");
    }
    file.Skip(6);  // flags, tracker version, sample format
    if (file.BigLong() != 0x5343524DL) return Refuse("no S3M signature");  // "SCRM"
    file.Byte();                                                           // global volume
    file.Byte();  // speed: DUMB reads 0 as 6
    const int tempo = file.Byte();
    file.Skip(2);  // master volume, click removal
    const int defaultPan = file.Byte();
    file.Skip(8 + 2 + 32);  // reserved, special data pointer, channel settings
    const unsigned char* orderList = bytes + file.Position();
    if (!file.Skip(static_cast<std::size_t>(orders))) return Refuse("S3M header cut short");
    // DUMB divides by the tempo on every tick.
    if (tempo == 0) return Refuse("an S3M tempo of 0");

    std::vector<ModulePart> parts;
    for (long sample = 0; sample < samples; ++sample) {
        parts.push_back({ModulePart::Sample, static_cast<int>(sample), file.Word() * 16});
    }
    for (long pattern = 0; pattern < patterns; ++pattern) {
        const long offset = file.Word() * 16;
        // A pointer of 0 is an empty pattern, which DUMB makes up itself.
        if (offset != 0) parts.push_back({ModulePart::Pattern, static_cast<int>(pattern), offset});
    }
    if (file.Failed()) return Refuse("S3M header cut short");
    if (!SortModuleParts(parts)) return Refuse("two S3M parts at one offset");
    if (defaultPan == DefaultPanPresent) {
        // DUMB reads the pan block only when it ends before the first part,
        // and looks at that part's offset even when there is none.
        if (parts.empty()) return Refuse("an S3M with a pan block and nothing else");
        if (parts.front().offset >= static_cast<long>(file.Position()) + 32) file.Skip(32);
    }
    if (file.Failed()) return Refuse("S3M header cut short");

    ModuleCheck check;
    // Scream Tracker slides are Amiga-style: see module_slides.h. DUMB plays
    // an order naming no pattern (but 254, skip, and 255, end) as an empty one.
    check.slides.followed = true;
    for (long order = 0; order < orders; ++order) {
        const int pattern = orderList[order];
        check.slides.orderPatterns.push_back(pattern < patterns ? pattern : -1);
    }
    check.slides.patterns.resize(static_cast<std::size_t>(patterns));
    std::vector<SampleData> data(static_cast<std::size_t>(samples));
    for (std::size_t part = 0; part < parts.size(); ++part) {
        if (parts[part].offset < 0 ||
            !file.SeekForward(static_cast<std::size_t>(parts[part].offset))) {
            return Refuse("an S3M part outside the file or overlapping another");
        }
        if (parts[part].kind == ModulePart::Pattern) {
            ReadPattern(file, check,
                        check.slides.patterns[static_cast<std::size_t>(parts[part].index)]);
            if (!check) return check;
        } else {
            const char* refusal = ReadSampleHeader(file, parts, part, data, check);
            if (refusal != nullptr) return Refuse(refusal);
        }

        for (int next = parts[part].firstData; next >= 0;
             next = parts[static_cast<std::size_t>(next)].nextData) {
            const ModulePart& owner = parts[static_cast<std::size_t>(next)];
            const SampleData& sample = data[static_cast<std::size_t>(owner.index)];
            if (!file.SeekForward(static_cast<std::size_t>(owner.offset))) {
                return Refuse("S3M sample data outside the file or overlapping other parts");
            }
            auto bytesNeeded = static_cast<std::size_t>(sample.length);
            if (sample.stereo) bytesNeeded *= 2;
            if (sample.sixteenBits) bytesNeeded *= 2;
            if (!file.Skip(bytesNeeded)) return Refuse("S3M sample data cut short");
            check.dumbBytes += bytesNeeded;
            if (check.dumbBytes > MaxModuleDumbBytes) return Refuse("S3M samples too large");
        }
    }
    std::vector<SamplePitch> pitches;
    for (const SampleData& sample : data) {
        if (sample.length > 0) pitches.push_back({static_cast<double>(sample.rate), PitchReach{}});
    }
    if (!PlanPitchWatch(check, pitches))
        return Refuse("an S3M sample too slow to watch at every pitch its slides allow");
    return check;
}

}  // namespace ostrel
