#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace ostrel::test {

/// A private folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

/// Where OpenAL Soft sends its output in a scenario.
enum class Output {
    WaveFile,     ///< the wave backend, rendering 16-bit stereo 44.1 kHz into a file
    NullDevice,   ///< the null backend: plays in real time, renders nothing
    Unavailable,  ///< no backend at all: every device open fails
    Inherit,      ///< whatever the environment already says (e.g. a sound server)
};

struct ScenarioOptions {
    Output output = Output::WaveFile;
    std::string renderPath;  ///< the WAV the wave backend writes (WaveFile only)
    std::map<std::string, std::string> environment;  ///< more variables for the child
    std::chrono::seconds timeout{120};
};

/// Options for a scenario rendering into `renderPath`, or using `output`.
inline ScenarioOptions RenderTo(const std::string& renderPath) {
    ScenarioOptions options;
    options.renderPath = renderPath;
    return options;
}
inline ScenarioOptions WithOutput(Output output) {
    ScenarioOptions options;
    options.output = output;
    return options;
}

/// Runs `body` in a forked child whose OpenAL reads its own configuration
/// (OpenAL Soft reads it once per process, and the library's device is
/// process-wide, so each scenario needs a fresh process). GoogleTest
/// assertions inside `body` count: the child's exit status reports them and
/// the calling test fails if the child failed, crashed or timed out.
/// Returns true when the child succeeded.
bool RunScenario(const ScenarioOptions& options, const std::function<void()>& body);

/// Polls `condition` until it holds or `timeout` passes; true when it held.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

/// How many file descriptors the process holds open; -1 when it cannot tell.
int OpenDescriptors();

/// Writes an OpenAL Soft configuration for the wave backend.
void WriteWaveConfig(const std::string& configPath, const std::string& renderPath);

}  // namespace ostrel::test
