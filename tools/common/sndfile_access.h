#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ostrel::tools {

/// The libsndfile the process has loaded (the library loads it at run time
/// when it is installed): the file it was loaded from and its version text.
struct LoadedSndFile {
    std::string path;
    std::string version;
};

/// Asks the dynamic linker about a libsndfile.so.1 already in the process,
/// without loading one.
std::optional<LoadedSndFile> FindLoadedSndFile();

/// The tool's own use of libsndfile, loaded as the library loads it (by its
/// soname, at run time), for the mono downmix: the library decodes only
/// into OpenAL, so a downmix needs a decoder of the tool's own.
class SndFileAccess {
public:
    /// Loads libsndfile.so.1 once per process; false when it is missing or
    /// lacks an entry point the tool uses.
    static bool Available();

    /// The number of channels libsndfile reads in the file; 0 when it cannot
    /// read it (or libsndfile is not available).
    static int Channels(const std::string& path);

    /// Writes a mono downmix of `input` (its channels averaged) into a new
    /// 16-bit WAVE file `output`. Stops early, returning false with an empty
    /// `error`, once `cancelled` says so; on any other failure returns false
    /// with the reason in `error`.
    static bool WriteMonoDownmix(const std::string& input, const std::string& output,
                                 const std::function<bool()>& cancelled, std::string& error);
};

}  // namespace ostrel::tools
