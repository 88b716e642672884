#pragma once

#include <string>

namespace ostrel::bench {

// A private folder under /tmp for a benchmark's generated files, removed
// with everything in it at the end.
class ScratchFolder {
public:
    // Named "/tmp/<prefix>-XXXXXX"; ok() tells whether it could be made.
    explicit ScratchFolder(const std::string& prefix = "ostrel-bench");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    // The path of a file in the folder.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace ostrel::bench
