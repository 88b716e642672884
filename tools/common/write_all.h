#pragma once

#include <cstddef>

namespace ostrel::tools {

/// Writes all `size` bytes to the descriptor, going on after a write cut
/// short or interrupted by a signal; false (errno set) on a write error.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace ostrel::tools
