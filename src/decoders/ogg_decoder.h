#pragma once

#include "decoders/stream_decoder.h"

namespace ostrel {

// Placeholder until this decoder lands: it accepts no file.
class OggDecoder final : public StreamDecoder {
public:
    bool Open(const char*) noexcept override { return false; }
    int GetFormat() noexcept override { return 0; }
    int GetFrequency() noexcept override { return 0; }
    PcmBlock Read() noexcept override { return {}; }
    void Rewind() noexcept override {}
    int GetKind() noexcept override { return 0; }
    float GetDuration() noexcept override { return 0.0f; }
    float GetElapsed() noexcept override { return 0.0f; }
};

}  // namespace ostrel
