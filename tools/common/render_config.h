#pragma once

#include <string>

namespace ostrel::tools {

/// Points OpenAL Soft at its wave backend, rendering 16-bit stereo 44.1 kHz
/// into a file instead of a sound card, through a private configuration
/// file named by ALSOFT_CONF. Call before InitAudioDevice(): OpenAL Soft
/// reads its configuration once per process, on first use. The
/// configuration file is removed when the object goes.
class WaveRender {
public:
    WaveRender() = default;
    ~WaveRender();
    WaveRender(const WaveRender&) = delete;
    WaveRender& operator=(const WaveRender&) = delete;

    /// Writes the configuration and sets the environment. On failure returns
    /// false with a reason in `error`.
    bool Prepare(const std::string& outputPath, std::string& error);

private:
    std::string configPath_;
};

}  // namespace ostrel::tools
