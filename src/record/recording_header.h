#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ostrel {

/// The 46-byte RIFF/WAVE header a recording starts with: 16-bit mono PCM at
/// 22050 Hz, with the 18-byte format chunk (it carries an extra-format-size
/// field of 0) that recordings have always had.
class RecordingHeader {
public:
    static constexpr std::size_t Size = 46;
    static constexpr long RiffSizeOffset = 4;
    static constexpr long DataSizeOffset = 42;
    static constexpr std::uint32_t SampleRate = 22050;
    static constexpr std::uint16_t Channels = 1;
    static constexpr std::uint16_t BitsPerSample = 16;
    static constexpr std::uint16_t BlockAlign = Channels * BitsPerSample / 8;
    /// The RIFF size counts everything after its own field: the rest of the
    /// header (38 bytes) and the data.
    static constexpr std::uint32_t RiffOverhead = Size - 8;

    /// The header of an empty recording (a RIFF size of 38, a data size of
    /// 0): the file is valid from its first write on.
    RecordingHeader();

    /// Sets the RIFF size to `dataBytes` + 38 and the data size to `dataBytes`.
    void SetDataBytes(std::uint32_t dataBytes);

    const unsigned char* Bytes() const { return bytes_.data(); }
    const unsigned char* At(long offset) const { return bytes_.data() + offset; }

private:
    std::array<unsigned char, Size> bytes_{};
};

/// The most sample data a recording can hold: both 32-bit size fields must
/// stay representable, and the data must end on a whole frame.
inline constexpr std::uint32_t MaxRecordingBytes = (UINT32_MAX - RecordingHeader::RiffOverhead) /
                                                   RecordingHeader::BlockAlign *
                                                   RecordingHeader::BlockAlign;

}  // namespace ostrel
