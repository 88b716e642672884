#pragma once

#include <string>

#include "common/interrupts.h"

namespace ostrel::tools {

/// Points OpenAL Soft at its wave backend, rendering 16-bit stereo 44.1 kHz
/// into a file instead of a sound card, through a private configuration
/// file named by ALSOFT_CONF. Call before InitAudioDevice(): OpenAL Soft
/// reads its configuration once per process, on first use. The
/// configuration file is removed when the object goes, and by a second
/// interrupt.
class WaveRender {
public:
    WaveRender() = default;
    ~WaveRender();
    WaveRender(const WaveRender&) = delete;
    WaveRender& operator=(const WaveRender&) = delete;

    /// Writes the configuration and sets the environment. On failure returns
    /// false with a reason in `error`. The output file is OpenAL's to create.
    bool Prepare(const std::string& outputPath, std::string& error);

private:
    std::string configPath_;
    LastResort lastResort_;
};

}  // namespace ostrel::tools
