#pragma once

#include <cstdint>
#include <cstdio>

namespace ostrel::platform {

/// Sets the length of the file behind an open stream, which must have nothing
/// buffered; false when the system refuses. Works on the stream itself, so it
/// reaches the file that was opened, whatever its name means by now.
bool SetFileLength(std::FILE* file, std::uint64_t length);

}  // namespace ostrel::platform
