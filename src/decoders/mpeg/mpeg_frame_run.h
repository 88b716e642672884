#pragma once

#include <cstddef>
#include <optional>

namespace ostrel {

/// How far past the leading tags the first frame of a stream may begin. Some
/// rippers leave a few hundred bytes of junk there; a file whose audio starts
/// later than this is refused, and the search stays short on any input.
constexpr std::size_t FrameSearchBytes = 64 * 1024;
/// Bytes to hand FindFrameRun from the start of the audio: the search window
/// and room for a run that begins at its very end, free-format frames at
/// 8 kHz (the longest Layer III has) included.
constexpr std::size_t FrameRunBytes = FrameSearchBytes + 32 * 1024;

/// Where in `data` the first run of MPEG audio frames begins: frames whose
/// headers libmad reads, each starting exactly where the one before ends,
/// all of one layer and sample rate; three of them, or two that end exactly
/// at the end of the audio (a last frame cut short by the end counts by its
/// header). A free-format run needs one frame more, as its frame length is
/// found by looking for a second header, not foretold by the first. Only
/// starts within the first FrameSearchBytes are tried.
///
/// `endsAudio` says that the audio ends with the last of the `size` bytes;
/// then MAD_BUFFER_GUARD zero bytes must follow them, as libmad reads a frame
/// only with that many bytes behind it. Empty when there is no run.
std::optional<std::size_t> FindFrameRun(const unsigned char* data, std::size_t size,
                                        bool endsAudio) noexcept;

/// Where the run of frames that begins at `start` in `data` (FindFrameRun's
/// answer) ends: just past the last frame whose header stands exactly where
/// the frame before it ended, with the same layer and sample rate, and that
/// lies whole within the `size` bytes. `start` itself when no frame does.
/// MAD_BUFFER_GUARD bytes must follow the `size` (the file's next bytes, or
/// zeros at its end): libmad reads a header only with that many behind its
/// frame.
std::size_t FrameRunEnd(const unsigned char* data, std::size_t size, std::size_t start) noexcept;

}  // namespace ostrel
