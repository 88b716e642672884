#include "decoders/module_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel {

namespace {

bool HasAt(const unsigned char* bytes, std::size_t size, std::size_t at, const char* text) {
    const std::size_t length = std::strlen(text);
    return size >= at + length && std::memcmp(bytes + at, text, length) == 0;
}

// The 31-sample tags DUMB's MOD reader knows (it takes anything else for a
// 15-sample Soundtracker module, which has no signature at all).
bool IsModTag(const unsigned char* tag) {
    const auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    for (const char* known :
         {"M.K.", "M!K!", "M&K!", "N.T.", "FLT4", "FLT8", "CD81", "OCTA", "OKTA", "16CN", "32CN"}) {
        if (std::memcmp(tag, known, 4) == 0) return true;
    }
    // "10CH" to "39CH", "1CHN" to "9CHN", "TDZ1" to "TDZ9".
    if (tag[2] == 'C' && tag[3] == 'H') return tag[0] >= '1' && tag[0] <= '3' && digit(tag[1]);
    if (tag[1] == 'C' && tag[2] == 'H' && tag[3] == 'N') return tag[0] >= '1' && tag[0] <= '9';
    if (tag[0] == 'T' && tag[1] == 'D' && tag[2] == 'Z') return tag[3] >= '1' && tag[3] <= '9';
    return false;
}

constexpr std::size_t ModTagOffset = 1080;

}  // namespace

ModuleFormat DetectModuleFormat(const unsigned char* bytes, std::size_t size) noexcept {
    if (bytes == nullptr) return ModuleFormat::Unknown;
    if (HasAt(bytes, size, 0, "DUH!")) return ModuleFormat::Duh;
    if (HasAt(bytes, size, 0, "IMPM")) return ModuleFormat::It;
    if (HasAt(bytes, size, 0, "Extended Module: ")) return ModuleFormat::Xm;
    if (size >= 0x30 && bytes[0x1C] == 0x1A && bytes[0x1D] == 16 &&
        HasAt(bytes, size, 0x2C, "SCRM")) {
        return ModuleFormat::S3m;
    }
    if (size >= ModTagOffset + 4 && IsModTag(bytes + ModTagOffset)) return ModuleFormat::Mod;
    return ModuleFormat::Unknown;
}

ModuleCheck CheckModule(ModuleFormat format, const unsigned char* bytes, std::size_t size) {
    switch (format) {
    case ModuleFormat::It: return CheckItModule(bytes, size);
    case ModuleFormat::Xm: return CheckXmModule(bytes, size);
    case ModuleFormat::S3m: return CheckS3mModule(bytes, size);
    case ModuleFormat::Mod: return CheckModModule(bytes, size);
    case ModuleFormat::Duh: {
        ModuleCheck check;
        check.refusal = "DUMB's own format, for which no signal type is registered";
        return check;
    }
    case ModuleFormat::Unknown: break;
    }
    ModuleCheck check;
    check.refusal = "no module signature";
    return check;
}

namespace {

void ApplyPatches(std::vector<unsigned char>& bytes,
                  const std::vector<ModulePatch>& patches) noexcept {
    for (const ModulePatch& patch : patches) {
        if (patch.offset + static_cast<std::size_t>(patch.width) > bytes.size()) continue;
        for (int i = 0; i < patch.width; ++i) {
            bytes[patch.offset + static_cast<std::size_t>(i)] =
                static_cast<unsigned char>(patch.value >> (8 * i));
        }
    }
}

}  // namespace

void MakeTimingCopy(std::vector<unsigned char>& bytes, const ModuleCheck& check) noexcept {
    ApplyPatches(bytes, check.timingPatches);
    if (check.timingCuts.empty()) return;
    std::size_t write = check.timingCuts.front().offset;
    for (std::size_t i = 0; i < check.timingCuts.size(); ++i) {
        const std::size_t from = std::min(check.timingCuts[i].offset + check.timingCuts[i].length,
                                          bytes.size());
        const std::size_t to = i + 1 < check.timingCuts.size() ? check.timingCuts[i + 1].offset
                                                               : bytes.size();
        if (to > from) {
            std::memmove(bytes.data() + write, bytes.data() + from, to - from);
            write += to - from;
        }
    }
    bytes.resize(write);
}

bool SampleRateIsSafe(double rate, const PitchReach& reach, double slowest) {
    if (!(rate > 0.0)) return false;
    // In octaves from middle C at the sample's rate.
    const double lowestNote = reach.linearSlides ? -128.0 / 12 : -60.0 / 12;
    const double highestNote = reach.linearSlides ? 128.0 / 12 : (reach.highestNote - 60) / 12.0;
    const double arpeggio = 15.0 / 12;
    // A vibrato of depth d swings by up to 64 * d / 16 of DUMB's pitch
    // steps (3072 to the octave); an envelope node of n, by n * 128.
    const double vibrato = 4.0 * reach.vibratoDepth / 3072;
    const double envelope = reach.pitchEnvelope * 128.0 / 3072;
    // DUMB's time units (1/65536 s) per output frame: the step for a note
    // at the sample's own rate, in 16.16 fixed point, is rate * this.
    const double perFrame = 65536.0 / ModuleDecoder::Frequency;
    const double smallest = rate * perFrame * std::exp2(lowestNote - vibrato - envelope);
    const double largest = rate * perFrame * std::exp2(highestNote + arpeggio + vibrato + envelope);
    // At least one 65536th of a source frame per output frame, and room to
    // spare below 2^31 for the float arithmetic DUMB does on the way.
    return smallest >= slowest && largest < 1073741824.0;
}

bool PlanPitchWatch(ModuleCheck& check, const std::vector<SamplePitch>& pitches) {
    // DUMB lets a voice with Amiga-style slides live until its step, before
    // arpeggio and a sample's vibrato and pitch envelope, passes 32768
    // frames per 65536th of a second. At the watch's pace the largest step
    // that can give, in 16.16 fixed point, has to stay below 2^31; 15 % to
    // spare for DUMB's float arithmetic.
    int vibratoDepth = 0;
    int pitchEnvelope = 0;
    for (const SamplePitch& pitch : pitches) {
        vibratoDepth = std::max(vibratoDepth, pitch.reach.vibratoDepth);
        pitchEnvelope = std::max(pitchEnvelope, pitch.reach.pitchEnvelope);
    }
    const double octaves = 15.0 / 12 + 4.0 * vibratoDepth / 3072 + pitchEnvelope * 128.0 / 3072;
    const double perFrame = 65536.0 / ModuleDecoder::Frequency;
    check.watchSlowdown = 1.15 * perFrame * std::exp2(octaves);
    // The watch's slowest step has to be at least a 65536th of a frame too.
    return std::all_of(pitches.begin(), pitches.end(), [&check](const SamplePitch& pitch) {
        return SampleRateIsSafe(pitch.rate, pitch.reach, check.watchSlowdown);
    });
}

std::vector<unsigned char> MakePitchCopy(const std::vector<unsigned char>& bytes,
                                         const ModuleCheck& check) {
    std::vector<unsigned char> patched = bytes;
    ApplyPatches(patched, check.pitchPatches);
    if (check.pitchInserts.empty()) return patched;
    std::size_t added = 0;
    for (const ModuleInsert& insert : check.pitchInserts) added += insert.length;
    std::vector<unsigned char> copy;
    copy.reserve(patched.size() + added);
    std::size_t from = 0;
    for (const ModuleInsert& insert : check.pitchInserts) {
        const std::size_t at = std::min(std::max(insert.offset, from), patched.size());
        copy.insert(copy.end(), patched.begin() + static_cast<std::ptrdiff_t>(from),
                    patched.begin() + static_cast<std::ptrdiff_t>(at));
        copy.insert(copy.end(), insert.length, 0);
        from = at;
    }
    copy.insert(copy.end(), patched.begin() + static_cast<std::ptrdiff_t>(from), patched.end());
    return copy;
}

std::size_t AppendToPitchCopy(ModuleCheck& check, std::size_t size, std::size_t length,
                              std::size_t align) {
    std::size_t end = size;
    for (const ModuleInsert& insert : check.pitchInserts) {
        if (insert.offset >= size) end += insert.length;
    }
    const std::size_t padding = (align - end % align) % align;
    check.pitchInserts.push_back({size, padding + length});
    return end + padding;
}

bool SortModuleParts(std::vector<ModulePart>& parts) {
    std::stable_sort(parts.begin(), parts.end(),
                     [](const ModulePart& a, const ModulePart& b) { return a.offset < b.offset; });
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].offset == parts[i - 1].offset) return false;
    }
    return true;
}

void LinkSampleData(std::vector<ModulePart>& parts, std::size_t headerPart, long dataOffset) {
    // The last part at or before the data, counting from the header on.
    std::size_t after = headerPart + 1;
    while (after < parts.size() && parts[after].offset <= dataOffset) ++after;
    int* link = &parts[after - 1].firstData;
    while (*link >= 0 && parts[static_cast<std::size_t>(*link)].offset <= dataOffset) {
        link = &parts[static_cast<std::size_t>(*link)].nextData;
    }
    parts[headerPart].nextData = *link;
    *link = static_cast<int>(headerPart);
    parts[headerPart].offset = dataOffset;
}

}  // namespace ostrel
