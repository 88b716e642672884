#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

namespace ostrel::platform {

/// Sets the length of the file behind an open stream, which must have nothing
/// buffered; false when the system refuses. Works on the stream itself, so it
/// reaches the file that was opened, whatever its name means by now.
bool SetFileLength(std::FILE* file, std::uint64_t length);

/// The length of the file behind an open stream, as a seek to its end finds
/// it; the stream's position is left where it was. Nothing when the stream
/// cannot seek or tell. Never more than a long holds (stdio tells positions
/// as longs), so a caller that seeks by long may take it as one.
std::optional<std::uint64_t> FileLength(std::FILE* file);

}  // namespace ostrel::platform
