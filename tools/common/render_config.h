#pragma once

#include <string>

#include "common/interrupts.h"
#include "formats/wave_render_config.h"

namespace ostrel::tools {

/// A private OpenAL Soft configuration file for this run, named by
/// ALSOFT_CONF. Set it up before InitAudioDevice(): OpenAL Soft reads its
/// configuration once per process, on first use. The file is removed when
/// the object goes, and by a second interrupt.
class OpenAlConfig {
public:
    OpenAlConfig() = default;
    ~OpenAlConfig();
    OpenAlConfig(const OpenAlConfig&) = delete;
    OpenAlConfig& operator=(const OpenAlConfig&) = delete;

    /// Points OpenAL Soft at its wave backend, rendering 16-bit stereo
    /// 44.1 kHz into `outputPath` instead of a sound card, binaural when
    /// `hrtf` is On. The output file is OpenAL's to create. On failure
    /// returns false with a reason in `error`.
    bool PrepareRender(const std::string& outputPath, formats::HrtfChoice hrtf, std::string& error);
    /// Keeps the user's own output and configuration (the file ALSOFT_CONF
    /// names, if any, copied first) and sets HRTF on or off after it. Does
    /// nothing for Auto.
    bool PrepareHrtf(formats::HrtfChoice hrtf, std::string& error);

private:
    bool Write(const std::string& config, std::string& error);

    std::string configPath_;
    LastResort lastResort_;
};

}  // namespace ostrel::tools
