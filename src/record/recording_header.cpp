/*
 * Assembles the header byte by byte, low byte first, so neither padding nor host byte order
 * matters; the constructor leaves both sizes to SetDataBytes, which can run again.
 */
#include "record/recording_header.h"

#include <cstring>

namespace ostrel {

namespace {

void Put16(unsigned char* at, std::uint16_t value) {
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>(value >> 8);
}

// 22050 (0x5622) becomes 22 56 00 00.
void Put32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

void PutTag(unsigned char* at, const char* tag) { std::memcpy(at, tag, 4); }

}  // namespace

RecordingHeader::RecordingHeader() {
    unsigned char* b = bytes_.data();
    PutTag(b + 0, "RIFF");
    PutTag(b + 8, "WAVE");
    PutTag(b + 12, "fmt ");
    // Counts offsets 20 to 37, so the data tag must start at 38.
    Put32(b + 16, 18);
    Put16(b + 20, 1);  // integer PCM
    Put16(b + 22, Channels);
    Put32(b + 24, SampleRate);
    Put32(b + 28, SampleRate * BlockAlign);
    Put16(b + 32, BlockAlign);
    Put16(b + 34, BitsPerSample);
    Put16(b + 36, 0);
    PutTag(b + 38, "data");
    SetDataBytes(0);
}

void RecordingHeader::SetDataBytes(std::uint32_t dataBytes) {
    // Wraps unless dataBytes stays within MaxRecordingBytes; 4410 gives 4448.
    Put32(bytes_.data() + RiffSizeOffset, dataBytes + RiffOverhead);
    Put32(bytes_.data() + DataSizeOffset, dataBytes);
}

}  // namespace ostrel
