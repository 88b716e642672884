/*
 * Keeps a WAVE file in a temporary folder until it can replace its target in one rename. Prepare()
 * makes the folder, the caller writes the file at Path(), and Commit() or Discard() ends the
 * attempt. A non-empty folder_ marks an attempt under way, and the last-resort action is changed
 * along with it, so that an interrupt finds paths that still apply. A failed Commit() keeps
 * folder_ set, which leaves the cleaning up to Discard() or the destructor.
 */
#include "common/pending_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/wave_file.h"

namespace ostrel::tools {
namespace {

// Longer chains than this are loops (the kernel gives up at 40 too).
constexpr int MaxLinks = 40;
// Room for the folder's prefix and suffix within NAME_MAX.
constexpr std::size_t MaxNameInFolder = 200;

// "a.wav" gives ".", "/a.wav" gives "/" and "out/a.wav" gives "out", so a slash and a name can be
// appended to the result.
std::string FolderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path a symbolic link chain ends at (the path itself when it is no
// link); the last step need not exist.
std::string FollowLinks(std::string path) {
    for (int i = 0; i < MaxLinks; ++i) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> link(PATH_MAX);
        // readlink() adds no terminating zero, so the string is built from the returned length.
        const ssize_t length = readlink(path.c_str(), link.data(), link.size() - 1);
        if (length <= 0) return path;
        const std::string to(link.data(), static_cast<std::size_t>(length));
        // A relative link counts from the folder it lies in, not from the working directory:
        // "out/mix.wav" pointing to "../a.wav" becomes "out/../a.wav".
        path = to.front() == '/' ? to : FolderOf(path) + "/" + to;
    }
    return path;
}

// Reads errno, so it must run before another call can change it.
std::string Reason(const std::string& target) { return target + ": " + std::strerror(errno); }

}  // namespace

std::string WhyWritingStopped(const std::string& folder, std::uint64_t size, std::uint64_t step) {
    struct statvfs disk {};
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 10 blocks of
    // 4096 are 40960 bytes, too few for a step of 65536. If statvfs() fails, the size limit is
    // still checked.
    if (statvfs(folder.c_str(), &disk) == 0 &&
        static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < step) {
        return "the disk is full";
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        size + step > limit.rlim_cur) {
        return "the file size limit (ulimit -f) is reached";
    }
    return {};
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool PendingOutput::Prepare(const std::string& target, const std::string& fileName,
                            std::string& error) {
    // Ends an earlier attempt first; its folder would otherwise be forgotten once folder_ is
    // overwritten.
    Discard();
    target_ = target;
    resolved_ = FollowLinks(target);
    struct stat info {};
    if (stat(resolved_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = target + ": is a folder";
        return false;
    }
    // Hidden, named after the target, so a folder left by a killed tool says
    // what it was for.
    std::string pattern = FolderOf(resolved_) + "/." +
                          NameOf(resolved_).substr(0, MaxNameInFolder) + ".ostrel-XXXXXX";
    // mkdtemp() fills in the XXXXXX in place. The folder sits beside the resolved target because
    // rename() cannot cross file systems. folder_ is set only after success, so a failure here
    // leaves Discard() nothing to remove.
    if (mkdtemp(pattern.data()) == nullptr) {
        error = Reason(target);
        return false;
    }
    folder_ = pattern;
    path_ = folder_ + "/" + fileName;
    // Until KeepOnSecondInterrupt(), a second interrupt leaves nothing.
    lastResort_ = LastResort::Remove(path_, folder_);
    return true;
}

bool PendingOutput::TargetExists() const {
    struct stat info {};
    // lstat() does not follow links, so a link whose file is gone still counts as something there.
    return !target_.empty() &&
           (lstat(target_.c_str(), &info) == 0 || lstat(resolved_.c_str(), &info) == 0);
}

void PendingOutput::KeepOnSecondInterrupt() {
    if (folder_.empty()) return;
    lastResort_ = LastResort::FinishWave(path_, resolved_, folder_);
}

bool PendingOutput::Commit(std::string& error) {
    if (folder_.empty()) {
        error = target_ + ": nothing was written";
        return false;
    }
    // The header is finished before the fsync() below, so the flush covers it, and the rename
    // comes last, so the target's name never leads to a half-finished file.
    if (FinishWaveFile(path_.c_str()) < 0) {
        error = target_ + ": the file written is no WAVE file";
        return false;
    }
    // Replacing a file keeps its permissions, as writing into it would.
    struct stat old {};
    if (stat(resolved_.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        chmod(path_.c_str(), old.st_mode & 07777);
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    // close() may change errno, and the message below needs the one from open() or fsync().
    const int syncErrno = errno;
    if (fd >= 0) close(fd);
    if (!synced) {
        errno = syncErrno;
        error = Reason(target_);
        return false;
    }
    if (rename(path_.c_str(), resolved_.c_str()) != 0) {
        error = Reason(target_);
        return false;
    }
    // Disarmed only after the rename, so an interrupt before it still has its action. The folder
    // is empty by now, which rmdir() requires.
    lastResort_.Disarm();
    rmdir(folder_.c_str());
    folder_.clear();
    path_.clear();
    return true;
}

void PendingOutput::Discard() {
    // Disarmed even when no folder is pending. The file goes before the folder, since rmdir()
    // removes only empty ones; clearing both paths makes a second call harmless.
    lastResort_.Disarm();
    if (folder_.empty()) return;
    unlink(path_.c_str());
    rmdir(folder_.c_str());
    folder_.clear();
    path_.clear();
}

}  // namespace ostrel::tools
