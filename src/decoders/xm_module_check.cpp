// The Fast Tracker II module check: the file walked as DUMB 0.9.3's XM
// reader walks it (header, order list, patterns, then each instrument with
// its sample headers and their data), refused wherever that reader would
// fail, since it leaks the samples it has read when it does.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "decoders/module_check.h"
#include "decoders/module_cursor.h"

namespace ostrel {

namespace {

constexpr long MaxOrders = 256;
constexpr long MaxPatterns = 256;
constexpr long MaxInstruments = 128;
constexpr long MaxChannels = 64;
constexpr long MaxSamplesPerInstrument = 16;
constexpr long MaxEnvelopeNodes = 12;
constexpr int SampleHeaderBytes = 40;
// What DUMB's reader reads of an instrument header: size, name, type and
// sample count, and with samples the sample header size, map, envelopes,
// vibrato, fadeout and two reserved bytes.
constexpr long InstrumentBytesWithoutSamples = 4 + 22 + 1 + 2;
constexpr long InstrumentBytesWithSamples = InstrumentBytesWithoutSamples + 4 + 96 + 48 + 48 + 14 +
                                            2 + 2;
// DUMB keeps each pattern entry in 7 bytes.
constexpr std::size_t EntryBytes = 7;

constexpr long LinearSlides = 1;
constexpr int SampleSixteenBits = 16;
constexpr int SampleStereo = 32;
constexpr int SampleForwardLoop = 1;
constexpr int SamplePingPongLoop = 2;

ModuleCheck Refuse(const char* why) {
    ModuleCheck check;
    check.refusal = why;
    return check;
}

// A pattern's packed data as DUMB counts it, each event's slide filed in
// `cells` (when not null): false when the entries run past the data (DUMB would read on into
// its buffer, whose bytes are whatever an earlier pattern or the allocator
// left there) or the rows found differ from the rows declared.
bool ReadPatternData(const unsigned char* data, long size, long channels, long rows,
                     std::size_t& entries, int& highestInstrument, std::vector<SlideCell>* cells) {
    long position = 0;
    long channel = 0;
    long row = 0;
    entries = 0;
    while (position < size) {
        const unsigned char first = data[position];
        // A packed event says which of its five fields follow; an unpacked
        // one has all five, the first being this byte.
        const int fields = (first & 0x80) ? (first & 31) : 31;
        if (fields != 0) ++entries;
        long at = position + ((first & 0x80) ? 1 : 0);
        int values[5] = {-1, -1, -1, 0, 0};  // note, instrument, volume, effect, value
        for (int field = 0; field < 5; ++field) {
            if (!(fields & (1 << field))) continue;
            if (at >= size) return false;
            values[field] = data[at++];
        }
        if (values[1] > highestInstrument) highestInstrument = values[1];
        if (fields != 0 && cells != nullptr) {
            SlideCell cell = XmEventSlide(values[0], values[2], values[3], values[4], false);
            cell.row = static_cast<std::uint32_t>(row);
            cell.channel = static_cast<std::uint8_t>(channel);
            cells->push_back(cell);
        }
        position = at;
        if (++channel >= channels) {
            channel = 0;
            ++row;
            ++entries;
        }
    }
    return position == size && row == rows;
}

}  // namespace

ModuleCheck CheckXmModule(const unsigned char* bytes, std::size_t size) {
    ModuleCursor file(bytes, size);
    if (!file.Expect("Extended Module: ")) return Refuse("no XM signature");
    file.Skip(20);  // song name
    if (file.Byte() != 0x1A) return Refuse("no 0x1A after the XM song name");
    if (!file.Skip(20)) return Refuse("XM header cut short");  // tracker name
    if (file.Word() != 0x0104) return Refuse("an XM version DUMB does not read");
    if (file.Long() != 0x0114) return Refuse("an XM header size DUMB does not read");

    const long orders = file.Word();
    file.Word();  // restart position: DUMB copes with any
    const long channels = file.Word();
    const long patterns = file.Word();
    const long instruments = file.Word();
    const long flags = file.Word();
    const long speed = file.Word();
    const long tempo = file.Word();
    if (file.Failed()) return Refuse("XM header cut short");
    if (orders <= 0 || orders > MaxOrders) return Refuse("an XM order count out of range");
    if (patterns > MaxPatterns || instruments > MaxInstruments || channels > MaxChannels) {
        return Refuse("an XM pattern, instrument or channel count out of range");
    }
    // DUMB keeps the tempo in a byte and divides by it every tick; a speed
    // of 0 it reads as 6.
    if (tempo <= 0 || tempo > 255) return Refuse("an XM tempo of 0 or past 255");
    if (speed > 255) return Refuse("an XM speed past 255");

    const unsigned char* orderList = bytes + file.Position();
    file.Skip(static_cast<std::size_t>(orders));
    if (!file.Skip(static_cast<std::size_t>(MaxOrders - orders)))
        return Refuse("XM order list cut short");

    ModuleCheck check;
    PitchReach reach;
    std::vector<SamplePitch> pitches;
    reach.linearSlides = (flags & LinearSlides) != 0;
    // Amiga-style slides are followed as the song plays (module_slides.h).
    // DUMB plays an order naming no pattern as an empty one.
    if (!reach.linearSlides) {
        check.slides.followed = true;
        for (long order = 0; order < orders; ++order) {
            const int pattern = orderList[order];
            check.slides.orderPatterns.push_back(pattern < patterns ? pattern : -1);
        }
        check.slides.patterns.resize(static_cast<std::size_t>(patterns));
    }
    for (long pattern = 0; pattern < patterns; ++pattern) {
        if (file.Long() != 9) return Refuse("an XM pattern header size DUMB does not read");
        if (file.Byte() != 0) return Refuse("an XM pattern packing DUMB does not read");
        const long rows = file.Word();
        const long packed = file.Word();
        if (file.Failed()) return Refuse("XM pattern cut short");
        // DUMB notices a loop back to the start only when it comes from a
        // pattern with rows; through one without, the song never ends.
        if (rows == 0) return Refuse("an XM pattern of no rows");
        if (packed == 0) continue;
        if (packed > 1280 * channels) return Refuse("XM pattern data larger than 256 full rows");
        const unsigned char* data = bytes + file.Position();
        if (!file.Skip(static_cast<std::size_t>(packed)))
            return Refuse("XM pattern data cut short");
        std::size_t entries = 0;
        int highestInstrument = 0;
        std::vector<SlideCell>* cells =
            check.slides.followed ? &check.slides.patterns[static_cast<std::size_t>(pattern)]
                                  : nullptr;
        if (!ReadPatternData(data, packed, channels, rows, entries, highestInstrument, cells)) {
            return Refuse("XM pattern data that do not make whole rows");
        }
        // A note off looks the channel's instrument up by its number, which
        // an event may set to anything: DUMB then reads past its instruments,
        // as far as 170 KB.
        if (highestInstrument > instruments)
            return Refuse("an XM pattern naming an instrument the module lacks");
        check.dumbBytes += entries * EntryBytes;
    }

    for (long instrument = 0; instrument < instruments; ++instrument) {
        const long headerSize = file.Long();
        file.Skip(22 + 1);  // name and type
        const long samples = file.Word();
        if (file.Failed()) return Refuse("XM instrument cut short");
        if (samples > MaxSamplesPerInstrument)
            return Refuse("more than 16 samples in an XM instrument");
        long headerRead = InstrumentBytesWithoutSamples;
        if (samples > 0) {
            if (file.Long() != SampleHeaderBytes)
                return Refuse("an XM sample header size DUMB does not read");
            const std::size_t pointsAt = file.Position() + 96;
            file.Skip(96 + 48 + 48);  // sample map, envelope points
            const int volumeNodes = file.Byte();
            const int panNodes = file.Byte();
            file.Skip(6);  // sustain and loop points
            const int volumeType = file.Byte();
            const int panType = file.Byte();
            const int vibratoType = file.Byte();
            file.Byte();  // vibrato sweep
            reach.vibratoDepth = file.Byte();
            file.Skip(1 + 2 + 2);  // vibrato rate, fadeout, reserved
            if (file.Failed()) return Refuse("XM instrument cut short");
            const unsigned char* points = bytes + pointsAt;
            // DUMB refuses a bad envelope only when it is switched on.
            const auto badEnvelope = [](const unsigned char* nodes, int count) {
                if (count > MaxEnvelopeNodes) return true;
                for (int node = 0; node < count; ++node) {
                    if (Le16At(nodes, 4 * static_cast<std::size_t>(node) + 2) > 64) return true;
                }
                return false;
            };
            if ((volumeType & 1) && volumeNodes > 0 && badEnvelope(points, volumeNodes)) {
                return Refuse("an XM volume envelope DUMB refuses");
            }
            if ((panType & 1) && panNodes > 0 && badEnvelope(points + 48, panNodes)) {
                return Refuse("an XM panning envelope DUMB refuses");
            }
            if (vibratoType >= 4) return Refuse("an XM vibrato type DUMB refuses");
            headerRead = InstrumentBytesWithSamples;
        }
        // DUMB skips the rest of the header by the difference, which for a
        // header shorter than what it read is negative: a seek backwards that
        // reads the same bytes again as something else.
        if (headerSize < headerRead)
            return Refuse("an XM instrument header shorter than its fields");
        if (!file.Skip(static_cast<std::size_t>(headerSize - headerRead)))
            return Refuse("XM instrument cut short");
        if (samples == 0) continue;

        // The headers first, then each sample's data in turn.
        long dataLengths[MaxSamplesPerInstrument] = {};
        // Bytes the pitch copy adds after each sample's data.
        long lengthened[MaxSamplesPerInstrument] = {};
        for (long sample = 0; sample < samples; ++sample) {
            const std::size_t header = file.Position();
            const long length = file.Long();
            const long loopStart = file.Long();
            const long loopLength = file.Long();
            file.Byte();  // volume
            const int fineTune = SignedByte(file.Byte());
            const int type = file.Byte();
            file.Byte();  // panning
            const int relativeNote = SignedByte(file.Byte());
            file.Skip(1 + 22);  // reserved, name
            if (file.Failed()) return Refuse("XM sample header cut short");

            dataLengths[sample] = length;
            check.timingPatches.push_back({header, 0, 4});

            // Lengths and loop points in samples, as DUMB converts them.
            int shift = 0;
            if (type & SampleSixteenBits) ++shift;
            if (type & SampleStereo) ++shift;
            const long frames = length >> shift;
            const long loopEnd = (loopStart + loopLength) >> shift;
            const long loopFrom = loopStart >> shift;
            if (frames <= 0) continue;
            long kept = frames;
            const bool loops =
                (type & (SampleForwardLoop | SamplePingPongLoop)) != 0 &&
                static_cast<unsigned int>(loopFrom) < static_cast<unsigned int>(loopEnd) &&
                static_cast<unsigned int>(loopEnd) <= static_cast<unsigned int>(frames);
            if (loops && loopEnd < frames) kept = loopEnd;
            const std::size_t channelsInSample = (type & SampleStereo) ? 2 : 1;
            const std::size_t bytesPerFrame = (type & SampleSixteenBits) ? 2 : 1;
            check.dumbBytes += static_cast<std::size_t>(kept) * channelsInSample * bytesPerFrame;

            const double rate = 16726.0 *
                                std::pow(1.059463094359295309843105314939748495817, relativeNote) *
                                std::pow(1.000225659305069791926712241547647863626, fineTune * 2);
            if (!SampleRateIsSafe(std::floor(rate), reach)) {
                return Refuse("an XM sample whose note and finetune give a rate DUMB cannot play");
            }
            if (!reach.linearSlides) {
                pitches.push_back({std::floor(rate), reach});
                // The pitch copy: the whole sample as one forward loop (or
                // its ping-pong), a short one made WatchedSampleFrames long
                // with silence after its data.
                const long bytesLong = std::max(frames, WatchedSampleFrames) << shift;
                if (frames < WatchedSampleFrames) {
                    lengthened[sample] = bytesLong - length;
                    check.pitchPatches.push_back({header, static_cast<std::uint32_t>(bytesLong),
                                                  4});
                }
                const int loop = (type & (SampleForwardLoop | SamplePingPongLoop)) ==
                                         SamplePingPongLoop
                                     ? SamplePingPongLoop
                                     : SampleForwardLoop;
                check.pitchPatches.push_back({header + 4, 0, 4});
                check.pitchPatches.push_back({header + 8, static_cast<std::uint32_t>(bytesLong),
                                              4});
                check.pitchPatches.push_back(
                    {header + 14,
                     static_cast<std::uint32_t>((type & ~(SampleForwardLoop | SamplePingPongLoop)) |
                                                loop),
                     1});
            }
        }
        for (long sample = 0; sample < samples; ++sample) {
            // However DUMB splits a sample's data (frames, the part after the
            // loop it drops, a stray byte after 16-bit data), it reads the
            // length the header gives.
            const std::size_t at = file.Position();
            const auto length = static_cast<std::size_t>(dataLengths[sample]);
            if (!file.Skip(length)) return Refuse("XM sample data cut short");
            if (length > 0) check.timingCuts.push_back({at, length});
            if (lengthened[sample] > 0) {
                check.pitchInserts.push_back({file.Position(),
                                              static_cast<std::size_t>(lengthened[sample])});
            }
        }
        if (check.dumbBytes > MaxModuleDumbBytes) return Refuse("XM samples too large");
    }
    if (!reach.linearSlides && !PlanPitchWatch(check, pitches))
        return Refuse("an XM sample too slow to watch at every pitch its slides allow");
    return check;
}

}  // namespace ostrel
