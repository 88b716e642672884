#include "common/library_decoding.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "common/wave_file.h"
#include "decoders/decoder_choice.h"
#include "decoders/sndfile/sndfile_library.h"
#include "formats/extension_table.h"
#include "formats/sound_content.h"
#include "openal/sample_format.h"

namespace ostrel::tools {
namespace {

// This copy of the library's internals is the tool's own, apart from the
// shared library's, so it loads libsndfile itself: the same library file,
// found the same way, so it reads what the shared library would.
void LoadSndFileOnce() {
    static const bool tried = (ostrel::LoadSndFileLibrary(), true);
    static_cast<void>(tried);
}

// "WAVE", "Ogg Vorbis", ..., "libsndfile": what reads a file of that name.
const char* Reader(const std::string& chosenAs) {
    return formats::DecoderName(formats::FileKindOf(chosenAs));
}

constexpr const char* NoSndFile = "libsndfile is not installed";

// The decoder the library would play `input` with and whether it opened
// the file; no decoder when libsndfile, the one loaded at run time, is
// missing.
struct OpenAttempt {
    std::unique_ptr<ostrel::StreamDecoder> decoder;
    bool opened = false;
};

OpenAttempt TryOpen(const std::string& input, const std::string& chosenAs) {
    LoadSndFileOnce();
    OpenAttempt attempt{ostrel::ChooseDecoder(chosenAs)};
    attempt.opened = attempt.decoder != nullptr && attempt.decoder->Open(input.c_str());
    return attempt;
}

// The decoder the library would play `input` with, opened; null with the
// reason in `error` when there is none or it refuses the file.
std::unique_ptr<ostrel::StreamDecoder> OpenDecoder(const std::string& input,
                                                   const std::string& chosenAs,
                                                   std::string& error) {
    OpenAttempt attempt = TryOpen(input, chosenAs);
    if (attempt.decoder == nullptr) {
        error = NoSndFile;
        return nullptr;
    }
    if (!attempt.opened) {
        const char* why = attempt.decoder->GetRefusal();
        error = formats::FileKindOf(chosenAs) == ostrel::KindSndFile
                    ? std::string("libsndfile cannot read it")
                    : std::string("the ") + Reader(chosenAs) + " decoder cannot read it";
        if (why != nullptr) error += std::string(": ") + why;
        return nullptr;
    }
    return std::move(attempt.decoder);
}

// One block as floats in [-1, 1], interleaved as the block is; empty for a
// format the table does not know.
std::vector<float> ToFloat(const ostrel::PcmBlock& block, const ostrel::FormatLayout& layout) {
    std::vector<float> samples;
    if (layout.bits == 8) {
        samples.reserve(block.size());
        for (const unsigned char byte : block)
            samples.push_back((static_cast<float>(byte) - 128.0f) / 128.0f);
    } else if (layout.bits == 16) {
        samples.reserve(block.size() / 2);
        for (std::size_t i = 0; i + 1 < block.size(); i += 2) {
            const auto value = static_cast<std::int16_t>(static_cast<unsigned>(block[i]) |
                                                         block[i + 1] << 8);
            samples.push_back(static_cast<float>(value) / 32768.0f);
        }
    } else if (layout.floatBits == 32) {
        samples.resize(block.size() / sizeof(float));
        std::memcpy(samples.data(), block.data(), samples.size() * sizeof(float));
    }
    return samples;
}

}  // namespace

std::string DecoderRefusal(const std::string& input, const std::string& chosenAs) {
    const OpenAttempt attempt = TryOpen(input, chosenAs);
    if (attempt.decoder == nullptr) return NoSndFile;
    if (attempt.opened) return {};
    const char* why = attempt.decoder->GetRefusal();
    return why != nullptr ? why : "refused";
}

int DecodedChannels(const std::string& input, const std::string& chosenAs) {
    std::string ignored;
    const std::unique_ptr<ostrel::StreamDecoder> decoder = OpenDecoder(input, chosenAs, ignored);
    if (decoder == nullptr) return 0;
    if (decoder->Read().empty()) return 0;
    return ostrel::LayoutOfSampleFormat(decoder->GetFormat()).channels;
}

bool WriteMonoDownmix(const std::string& input, const std::string& chosenAs,
                      const std::string& output, const std::function<bool()>& cancelled,
                      std::string& error) {
    const std::unique_ptr<ostrel::StreamDecoder> decoder = OpenDecoder(input, chosenAs, error);
    if (decoder == nullptr) return false;
    WaveWriter writer;
    bool opened = false;
    std::vector<float> mono;
    for (;;) {
        if (cancelled()) {
            error.clear();
            return false;
        }
        const ostrel::PcmBlock block = decoder->Read();
        if (block.empty()) break;
        // Asked after every block, frequency first, as the engine asks.
        const int rate = decoder->GetFrequency();
        const ostrel::FormatLayout layout = ostrel::LayoutOfSampleFormat(decoder->GetFormat());
        const std::vector<float> samples = ToFloat(block, layout);
        // A block OpenAL would refuse is skipped, as the engine's upload of
        // it fails.
        if (samples.empty() || layout.channels <= 0) continue;
        if (!opened) {
            // The first block's rate holds for the file: the only decoder
            // whose rate may change (MPEG, frame by frame) plays each block
            // at its own rate, which one WAVE file cannot follow.
            if (!writer.Open(output, 1, rate)) {
                error = output + ": " + std::strerror(errno);
                return false;
            }
            opened = true;
        }
        const auto channels = static_cast<std::size_t>(layout.channels);
        mono.resize(samples.size() / channels);
        for (std::size_t frame = 0; frame < mono.size(); ++frame) {
            float sum = 0.0f;
            for (std::size_t c = 0; c < channels; ++c) sum += samples[frame * channels + c];
            // The mean, not the sum: channels that carry the same sound stay
            // at its level and nothing clips.
            mono[frame] = sum / static_cast<float>(channels);
        }
        if (!writer.Write(mono.data(), mono.size())) {
            error = output + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!opened) {
        error = std::string("the ") + Reader(chosenAs) + " decoder decoded no sound from it";
        return false;
    }
    if (!writer.Close()) {
        error = output + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace ostrel::tools
