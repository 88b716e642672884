/*
 * Times Mp3Decoder against a hand-written libmad loop on the same file. The reference keeps one
 * input buffer that it refills whenever libmad runs short, and turns each decoded frame into
 * 16-bit stereo, counting the bytes as it goes. Both loops are handed over as closures in a Row,
 * so nothing is decoded until the row is measured.
 */
#include <mad.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "decoder_rows.h"
#include "decoders/mpeg/mp3_decoder.h"

namespace ostrel::bench::decoders {

namespace {

// Clips to the range [-1, 1) and keeps the top 16 bits. With libmad's 28 fraction bits the shift
// is 13: MAD_F_ONE - 1 gives 32767, -MAD_F_ONE gives -32768 and one half gives 16384. Without the
// clip, louder samples would wrap around in the cast.
std::int16_t MadTo16(mad_fixed_t sample) {
    if (sample >= MAD_F_ONE) sample = MAD_F_ONE - 1;
    if (sample < -MAD_F_ONE) sample = -MAD_F_ONE;
    return static_cast<std::int16_t>(sample >> (MAD_F_FRACBITS + 1 - 16));
}

// The textbook libmad loop: top the input up with fread, decode, synthesise,
// interleave as 16-bit stereo into one frame's block.
Pass MadPass(const std::string& path) {
    Pass pass;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return pass;
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    // The extra guard bytes leave room for the zero padding added after the last, short read.
    std::vector<unsigned char> input(MadInputBytes + MAD_BUFFER_GUARD);
    std::vector<std::int16_t> block(1152 * 2);
    bool atEnd = false;
    for (;;) {
        if (stream.buffer == nullptr || stream.error == MAD_ERROR_BUFLEN) {
            if (atEnd) break;
            std::size_t kept = 0;
            // libmad stops at a frame that is cut off by the buffer's end. Its bytes move to the
            // front and fread fills in behind them: with 300 bytes kept, 20180 are wanted.
            if (stream.next_frame != nullptr) {
                kept = static_cast<std::size_t>(stream.bufend - stream.next_frame);
                // A full buffer of leftovers would leave nothing to read and no way forward, so it
                // is dropped.
                if (kept >= MadInputBytes) kept = 0;
                std::memmove(input.data(), stream.next_frame, kept);
            }
            const std::size_t wanted = MadInputBytes - kept;
            const std::size_t got = std::fread(input.data() + kept, 1, wanted, file);
            std::size_t length = kept + got;
            // A short read means the end of the file. libmad needs MAD_BUFFER_GUARD bytes beyond a
            // frame to decode it, so without the zeros the last frame would be lost.
            if (got < wanted) {
                atEnd = true;
                std::memset(input.data() + length, 0, MAD_BUFFER_GUARD);
                length += MAD_BUFFER_GUARD;
            }
            mad_stream_buffer(&stream, input.data(), length);
            // The test at the top of the loop looks at this field; a stale MAD_ERROR_BUFLEN could
            // cause a refill while input is still left.
            stream.error = MAD_ERROR_NONE;
        }
        if (mad_frame_decode(&frame, &stream) != 0) {
            // MAD_RECOVERABLE does not cover MAD_ERROR_BUFLEN, hence the second test: that one
            // goes back for more input, while a recoverable error just moves on to the next frame.
            if (MAD_RECOVERABLE(stream.error) || stream.error == MAD_ERROR_BUFLEN) continue;
            break;
        }
        mad_synth_frame(&synth, &frame);
        const mad_pcm& pcm = synth.pcm;
        const bool stereo = pcm.channels >= 2;
        for (unsigned i = 0; i < pcm.length; ++i) {
            block[2 * i] = MadTo16(pcm.samples[0][i]);
            // Mono is doubled, so a sample always counts as 4 bytes below: a frame of 1152 gives
            // 4608.
            block[2 * i + 1] = stereo ? MadTo16(pcm.samples[1][i]) : block[2 * i];
        }
        if (pcm.length > 0) {
            pass.bytes += pcm.length * 4u;
            pass.check += static_cast<std::uint16_t>(block[2 * pcm.length - 1]);
        }
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    std::fclose(file);
    return pass;
}

}  // namespace

Row Mp3Row(const Fixture& mp3) {
    const std::string path = mp3.path;
    return {"MP3 192k CBR",
            "mad_frame_decode + mad_synth_frame",
            path,
            [path] { return OursPass<ostrel::Mp3Decoder>(path, WholeFile); },
            [path] { return MadPass(path); },
            mp3.missing};
}

}  // namespace ostrel::bench::decoders
