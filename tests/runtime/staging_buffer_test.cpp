#include "runtime/staging_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace ostrel {
namespace {

// The sizes the decoders and the recorder ask for, and small ones that the
// allocator serves from its own pools.
TEST(StagingBuffer, GivesWritableBlocksOfEverySizeUsed) {
    PrepareSmallObjectAllocator();
    const std::size_t sizes[] = {1, 4, 64, 255, 256, 257, 4096, 4410, 20480, 40960};
    std::vector<std::unique_ptr<StagingBuffer>> buffers;
    for (std::size_t size : sizes) {
        buffers.push_back(std::make_unique<StagingBuffer>(size));
        StagingBuffer& buffer = *buffers.back();
        ASSERT_TRUE(buffer) << size;
        ASSERT_NE(buffer.Data(), nullptr);
        EXPECT_EQ(buffer.Size(), size);
        std::memset(buffer.Data(), static_cast<int>(size & 0xFF), size);
    }
    // No block overlaps another: each still holds its own fill.
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const StagingBuffer& buffer = *buffers[i];
        const auto fill = static_cast<unsigned char>(sizes[i] & 0xFF);
        for (std::size_t b = 0; b < buffer.Size(); ++b) {
            ASSERT_EQ(buffer.Data()[b], fill) << "size " << sizes[i] << " byte " << b;
        }
    }
}

// Decoders are destroyed on worker threads while the host builds others:
// blocks above the small-object limit must be safe to take and give back
// from several threads at once once the allocator exists.
TEST(StagingBuffer, LargeBlocksComeAndGoOnSeveralThreads) {
    PrepareSmallObjectAllocator();
    auto churn = [] {
        for (int i = 0; i < 200; ++i) {
            StagingBuffer block(i % 2 == 0 ? 20480 : 4410);
            ASSERT_TRUE(block);
            block.Data()[0] = 1;
            block.Data()[block.Size() - 1] = 2;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(churn);
    for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace ostrel
