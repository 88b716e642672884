#include "formats/wave_render_config.h"

namespace ostrel::formats {

namespace {

// OpenAL Soft's "hrtf" key: "true" asks for HRTF on any stereo output, also
// one it does not take for headphones; "false" never uses it.
std::string HrtfLine(bool on) { return std::string("hrtf=") + (on ? "true" : "false") + "\n"; }

}  // namespace

// Every setting the analysis relies on is written out, even where it is
// OpenAL Soft's default: the system's and the user's alsoft.conf are read
// before this file, and a "bformat=true" there would turn the render into
// ambisonic B-Format.
std::string WaveRenderConfig(const std::string& file, HrtfChoice hrtf) {
    return "[general]\n"
           "drivers=wave\n"
           "channels=stereo\n"
           "sample-type=int16\n"
           "frequency=44100\n"
           "dither=false\n" +
           HrtfLine(hrtf == HrtfChoice::On) +
           "output-limiter=false\n"
           "[wave]\n"
           "bformat=false\n"
           "file=" +
           file + "\n";
}

std::string HrtfConfig(HrtfChoice hrtf) {
    if (hrtf == HrtfChoice::Auto) return {};
    return "[general]\n" + HrtfLine(hrtf == HrtfChoice::On);
}

}  // namespace ostrel::formats
