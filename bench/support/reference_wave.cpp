/*
 * Builds a complete WAVE file in memory, header first and then the samples, and writes it out in
 * one call. MakeReferenceWave puts it in a scratch folder, so the file lasts only as long as that
 * folder object.
 */
#include "support/reference_wave.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace ostrel::bench {

namespace {

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

// Low half first, like the bytes in Put16, since RIFF fields are little-endian.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

}  // namespace

bool WriteReferenceWave(const std::string& path) {
    constexpr int Rate = 44100;
    constexpr int Frames = Rate * 2;
    std::vector<std::uint8_t> wav;
    const std::uint32_t dataBytes = Frames * 4;
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36, plus 352800 bytes of samples.
    Put32(wav, 36 + dataBytes);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(wav, 16);
    Put16(wav, 1);
    Put16(wav, 2);
    Put32(wav, Rate);
    Put32(wav, Rate * 4);
    Put16(wav, 4);
    Put16(wav, 16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    Put32(wav, dataBytes);
    for (int i = 0; i < Frames; ++i) {
        const double t = static_cast<double>(i) / Rate;
        // Two sines at 0.2 each stay within 0.4, about 13107 after scaling, so the sample fits 16
        // bits.
        const double v = 0.2 *
                         (std::sin(2 * 3.14159265 * 220 * t) + std::sin(2 * 3.14159265 * 277 * t));
        const auto sample = static_cast<std::int16_t>(std::lround(v * 32767));
        Put16(wav, static_cast<std::uint16_t>(sample));
        Put16(wav, static_cast<std::uint16_t>(sample));
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(wav.data(), 1, wav.size(), file) == wav.size();
    // fclose comes first so that the file is closed even after a short write; its flush can fail
    // too.
    return std::fclose(file) == 0 && ok;
}

std::string MakeReferenceWave(const ScratchFolder& folder, const char* program) {
    if (!folder.ok()) {
        std::fprintf(stderr, "%s: cannot create a folder under /tmp\n", program);
        return {};
    }
    std::string path = folder.File("reference.wav");
    if (!WriteReferenceWave(path)) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
        return {};
    }
    return path;
}

}  // namespace ostrel::bench
