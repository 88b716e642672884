#include "runtime/staging_buffer.h"

#include <loki/SmallObj.h>

namespace ostrel {

namespace {
using SmallObjectAllocator = Loki::AllocatorSingleton<>;
}

void PrepareSmallObjectAllocator() { (void)SmallObjectAllocator::Instance(); }

StagingBuffer::StagingBuffer(std::size_t size) : size_(size) {
    // Allocate(size, false) returns null rather than throwing.
    data_ = static_cast<unsigned char*>(SmallObjectAllocator::Instance().Allocate(size, false));
}

StagingBuffer::~StagingBuffer() {
    // Giving the size back lets the allocator route the block to the heap
    // without looking it up in its pools.
    if (data_ != nullptr) SmallObjectAllocator::Instance().Deallocate(data_, size_);
}

}  // namespace ostrel
