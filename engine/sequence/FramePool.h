#pragma once
// Coroutine frames come from size-class free lists, so starting and ending sequences in a running
// game allocates nothing once the lists are warm.
#include <cstddef>

namespace gw {

class FramePool {
public:
    static void* Allocate(std::size_t size);
    static void Free(void* p, std::size_t size);
    // Heap allocations the pool itself has made (frames beyond the largest class included).
    static std::size_t HeapAllocations();
};

}  // namespace gw
