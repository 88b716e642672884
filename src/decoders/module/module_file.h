#pragma once

#include <cstddef>
#include <vector>

namespace ostrel {

/// The largest module file the decoder reads. Real modules run to a few
/// megabytes; libopenmpt keeps a module's samples in memory as the file holds
/// them, so this also bounds what a module costs to load.
constexpr std::size_t MaxModuleFileBytes = std::size_t{64} << 20;

/// Reads the whole of the file at `path` into `bytes`. False, leaving
/// `bytes` empty, when the path names no regular file (a FIFO, a device or a
/// folder is neither read nor waited on), when the file holds more than
/// MaxModuleFileBytes or when it cannot be read.
bool ReadModuleFile(const char* path, std::vector<unsigned char>& bytes) noexcept;

}  // namespace ostrel
