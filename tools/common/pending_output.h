#pragma once

#include <cstdint>
#include <string>

#include "common/interrupts.h"

namespace ostrel::tools {

/// Both paths name one existing file: the same path, a hard or symbolic link
/// to it (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

/// Why a file in `folder` that has reached `size` bytes could not grow by
/// `step` more: "the disk is full", "the file size limit (ulimit -f) is
/// reached", or empty when neither is the reason.
std::string WhyWritingStopped(const std::string& folder, std::uint64_t size, std::uint64_t step);

/// A WAVE file a tool writes, made in a private folder beside its target and
/// renamed over the target only once it is complete. Until then an existing
/// target stays as it was, byte for byte, and a run that fails leaves nothing
/// behind: the destructor removes the folder and what is in it.
///
/// A target that is a symbolic link is written where the link points, so the
/// link stays a link.
class PendingOutput {
public:
    PendingOutput() = default;
    ~PendingOutput() { Discard(); }
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    /// Makes the private folder beside `target`; the writer is to write
    /// Path(), which is `fileName` in that folder. False, with "TARGET: why"
    /// in `error`, when the target is a folder or its folder cannot be
    /// written.
    bool Prepare(const std::string& target, const std::string& fileName, std::string& error);

    const std::string& Target() const { return target_; }
    const std::string& Path() const { return path_; }
    const std::string& Folder() const { return folder_; }
    /// Whether something is there now under the target's name (a file, or
    /// a link to one): a run cut short must leave it as it is.
    bool TargetExists() const;

    /// From now on a second interrupt keeps what was written: the file is
    /// made a valid WAVE file and renamed into place (when it holds any
    /// sound data) before the tool ends at once.
    void KeepOnSecondInterrupt();

    /// Makes the file a valid WAVE file of what it holds, gives it the
    /// permissions of the file it replaces, flushes it to disk and renames it
    /// over the target. False, with "TARGET: why" in `error`, when any of it
    /// fails (the target is then as it was).
    bool Commit(std::string& error);

    /// Removes the file and the folder; the target is left as it was.
    void Discard();

private:
    std::string target_;    // as the user gave it, for messages
    std::string resolved_;  // where the file goes: the target, links followed
    std::string folder_;
    std::string path_;
    LastResort lastResort_;
};

}  // namespace ostrel::tools
