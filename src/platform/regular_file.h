#pragma once

#include "platform/file_handle.h"

namespace ostrel::platform {

/// Whether `path` names a regular file (a symbolic link counts as what it
/// points to). Looks at the name only, never opens it: a FIFO would block
/// the open until a writer came, and a device such as /dev/zero never ends.
/// False for a null or empty path and for anything that cannot be looked at.
bool IsRegularFile(const char* path) noexcept;

/// Opens `path` for reading as a binary stream, but only when it is a regular
/// file; an empty handle otherwise. The check is made on the opened file
/// itself, so a name swapped for a FIFO or a device between a caller's
/// IsRegularFile and this open is still refused, and the open never waits.
FileHandle OpenRegularFile(const char* path) noexcept;

/// A second stream on the file behind `file`, at its start: the same file
/// whatever its name means by now (renamed, deleted or replaced), and open
/// after `file` is closed. An empty handle when the system refuses.
FileHandle ReopenAtStart(std::FILE* file) noexcept;

}  // namespace ostrel::platform
