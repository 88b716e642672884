#include "formats/wave_render_config.h"

namespace ostrel::formats {

// Every setting the analysis relies on is written out, even where it is
// OpenAL Soft's default: the system's and the user's alsoft.conf are read
// before this file, and a "bformat=true" there would turn the render into
// ambisonic B-Format.
std::string WaveRenderConfig(const std::string& file) {
    return "[general]\n"
           "drivers=wave\n"
           "channels=stereo\n"
           "sample-type=int16\n"
           "frequency=44100\n"
           "dither=false\n"
           "hrtf=false\n"
           "output-limiter=false\n"
           "[wave]\n"
           "bformat=false\n"
           "file=" +
           file + "\n";
}

}  // namespace ostrel::formats
