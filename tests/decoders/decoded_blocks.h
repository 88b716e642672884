#pragma once

// What the decoder tests share: reading a decoder to the end of its data,
// the blocks as one byte string or as 16-bit samples, and the check that
// every block but the last is as full as whole frames allow.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "decoders/stream_decoder.h"

namespace ostrel::test {

/// Every block up to the empty one that ends the data; `afterEachRead` runs
/// after each Read that gave a block. More than `limit` blocks fail the
/// calling test: the decoder never ends.
inline std::vector<PcmBlock> ReadAll(StreamDecoder& decoder, std::size_t limit = 100000,
                                     const std::function<void()>& afterEachRead = {}) {
    std::vector<PcmBlock> blocks;
    for (;;) {
        PcmBlock block = decoder.Read();
        if (block.empty()) break;
        if (afterEachRead) afterEachRead();
        blocks.push_back(std::move(block));
        if (blocks.size() > limit) {
            ADD_FAILURE() << "the decoder never ends";
            break;
        }
    }
    return blocks;
}

inline std::vector<std::uint8_t> Joined(const std::vector<PcmBlock>& blocks) {
    std::vector<std::uint8_t> bytes;
    for (const PcmBlock& block : blocks) bytes.insert(bytes.end(), block.begin(), block.end());
    return bytes;
}

inline std::vector<std::size_t> BlockSizes(const std::vector<PcmBlock>& blocks) {
    std::vector<std::size_t> sizes;
    for (const PcmBlock& block : blocks) sizes.push_back(block.size());
    return sizes;
}

/// Signed 16-bit little-endian samples; a trailing odd byte is left out.
inline std::vector<std::int16_t> Samples16(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return samples;
}

inline std::vector<std::int16_t> Samples16(const std::vector<PcmBlock>& blocks) {
    return Samples16(Joined(blocks));
}

/// Every block but the last holds the most whole frames that fit in
/// `blockBytes`; the last holds at least one and at most that many.
inline void ExpectFullBlocks(const std::vector<std::size_t>& sizes, std::size_t blockBytes,
                             std::size_t frameBytes) {
    const std::size_t full = blockBytes - blockBytes % frameBytes;
    ASSERT_FALSE(sizes.empty());
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        ASSERT_EQ(sizes[i], full) << "block " << i;
    }
    EXPECT_GT(sizes.back(), 0u);
    EXPECT_LE(sizes.back(), full);
    EXPECT_EQ(sizes.back() % frameBytes, 0u);
}

}  // namespace ostrel::test
