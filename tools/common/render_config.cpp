#include "common/render_config.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/write_all.h"
#include "formats/wave_render_config.h"

namespace ostrel::tools {
namespace {

// The output path travels in an environment variable that the configuration
// names: OpenAL Soft cuts a configuration line at '#', caps values at 255
// characters and expands '$' in them, but inserts a variable's value as it
// stands. So any path a user can type reaches the wave backend unchanged.
constexpr const char* PathVariable = "OSTREL_RENDER_FILE";

}  // namespace

OpenAlConfig::~OpenAlConfig() {
    lastResort_.Disarm();
    if (!configPath_.empty()) unlink(configPath_.c_str());
}

bool OpenAlConfig::Write(const std::string& config, std::string& error) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/ostrel-render-XXXXXX";
    // mkstemp creates the file 0600 and never follows an existing name.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = "cannot create a temporary OpenAL configuration in " + pattern + ": " +
                std::strerror(errno);
        return false;
    }
    configPath_ = pattern;
    lastResort_ = LastResort::Remove(configPath_, "");
    const bool written = WriteAll(fd, config.data(), config.size());
    const int savedErrno = errno;
    close(fd);
    if (!written) {
        error = "cannot write " + configPath_ + ": " + std::strerror(savedErrno);
        return false;
    }
    setenv("ALSOFT_CONF", configPath_.c_str(), 1);
    return true;
}

bool OpenAlConfig::PrepareRender(const std::string& outputPath, formats::HrtfChoice hrtf,
                                 std::string& error) {
    if (!Write(formats::WaveRenderConfig(std::string("${") + PathVariable + "}", hrtf), error))
        return false;
    setenv(PathVariable, outputPath.c_str(), 1);
    // The variable outranks the configuration's driver list.
    unsetenv("ALSOFT_DRIVERS");
    return true;
}

bool OpenAlConfig::PrepareHrtf(formats::HrtfChoice hrtf, std::string& error) {
    if (hrtf == formats::HrtfChoice::Auto) return true;
    // ALSOFT_CONF names one file; the user's own goes first, so that only
    // the HRTF setting changes.
    std::string config;
    if (const char* own = getenv("ALSOFT_CONF"); own != nullptr && *own != '\0') {
        std::ifstream in(own, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        config = text.str();
        if (!config.empty() && config.back() != '\n') config += '\n';
    }
    return Write(config + formats::HrtfConfig(hrtf), error);
}

}  // namespace ostrel::tools
