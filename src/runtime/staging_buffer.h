#pragma once

#include <cstddef>

namespace ostrel {

/// Creates the shared small-object allocator. Its singleton is not safe to
/// create concurrently, so the host's thread does it before any worker runs.
void PrepareSmallObjectAllocator();

/// A fixed-size byte block from the shared small-object allocator; requests
/// above its small-object limit go on to the general heap.
class StagingBuffer {
public:
    explicit StagingBuffer(std::size_t size);
    ~StagingBuffer();
    StagingBuffer(const StagingBuffer&) = delete;
    StagingBuffer& operator=(const StagingBuffer&) = delete;

    unsigned char* Data() const { return data_; }
    std::size_t Size() const { return data_ == nullptr ? 0 : size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    unsigned char* data_ = nullptr;
    std::size_t size_;
};

}  // namespace ostrel
