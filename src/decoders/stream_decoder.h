#pragma once

#include <cstddef>
#include <vector>

namespace ostrel {

/// The library's numbers for kinds of sound file, as decoders report them.
enum SoundKind : int {
    SoundKindWave = 0,
    SoundKindOggVorbis = 1,
    SoundKindMpeg = 2,
    SoundKindXm = 3,
    SoundKindIt = 4,
    SoundKindMod = 5,
    SoundKindS3m = 6,
    SoundKindSndFile = 18,
};

/// The highest frame rate a decoder takes from a file. 768 kHz is the top
/// rate audio hardware offers (sixteen times 48 kHz); a file that claims
/// more is damaged or hostile, and past 2^31 the rate would not even fit
/// the int OpenAL takes, so the playback would be silence.
inline constexpr unsigned MaxSampleRate = 768000;

using PcmBlock = std::vector<unsigned char>;

/// A new block holding `size` bytes from `data`; empty when memory runs out,
/// which ends the data as a read error does.
inline PcmBlock CopyBlock(const unsigned char* data, std::size_t size) noexcept {
    try {
        return PcmBlock(data, data + size);
    } catch (...) {
        return {};
    }
}

/// Turns one sound file into blocks of PCM for OpenAL buffers.
///
/// Open is called once, right after construction; after a false Open the
/// decoder is only destroyed. Calls never overlap: the owning source
/// serialises them. Format and frequency describe the block most recently
/// read. An empty block ends the data, also after a read or decoding error.
class StreamDecoder {
public:
    virtual ~StreamDecoder() = default;

    virtual bool Open(const char* path) noexcept = 0;
    /// OpenAL buffer format of the last block; 0 when none fits.
    virtual int GetFormat() noexcept = 0;
    /// Frames per second of the last block.
    virtual int GetFrequency() noexcept = 0;
    virtual PcmBlock Read() noexcept = 0;
    /// Goes back to the start, so that the next Read gives the first block.
    virtual void Rewind() noexcept = 0;
    virtual int GetKind() noexcept = 0;
    /// Total length in seconds.
    virtual float GetDuration() noexcept = 0;
    /// Seconds from the start to the data handed out so far.
    virtual float GetElapsed() noexcept = 0;
    /// Why the last Open refused its file, in a user's words ("no Vorbis
    /// stream in it"); null after an Open that succeeded. For the tools and
    /// the tests: the host only ever sees Play answer false.
    virtual const char* GetRefusal() const noexcept = 0;
};

}  // namespace ostrel
