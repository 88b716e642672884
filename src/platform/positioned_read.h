#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ostrel::platform {

/// Reads up to `size` bytes of the file behind `file` from `offset`, whatever
/// the stream's own position and buffer (which it leaves alone); fewer only
/// at the end of the file or on a read error. One system call a block where
/// stdio, its buffer left a few bytes into a page by an earlier read, would
/// split each block into two reads and a copy.
std::size_t ReadAt(std::FILE* file, std::uint64_t offset, void* out, std::size_t size) noexcept;

}  // namespace ostrel::platform
