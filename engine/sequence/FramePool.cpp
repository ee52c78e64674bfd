/*
 * Rounds requests up to multiples of 64 bytes and keeps freed blocks on one list per size for
 * reuse; those above 2048 bytes go straight to the heap and back.
 */
#include "engine/sequence/FramePool.h"

#include <new>
#include <vector>

namespace gw {

namespace {
constexpr std::size_t kClassBytes = 64;
constexpr std::size_t kClasses = 32;  // frames up to 2 KiB are pooled

struct FreeNode {
    FreeNode* next;
};
struct PoolState {
    FreeNode* heads[kClasses] = {};
    std::size_t heapAllocations = 0;
    ~PoolState() {
        for (auto& h : heads) {
            while (h) {
                FreeNode* n = h->next;
                ::operator delete(static_cast<void*>(h));
                h = n;
            }
        }
    }
};
PoolState& State() {
    static PoolState s;
    return s;
}
}  // namespace

void* FramePool::Allocate(std::size_t size) {
    auto& s = State();
    // Rounds up: 100 bytes give (100 + 63) / 64 = 2, a 128-byte block from heads[1].
    std::size_t c = (size + kClassBytes - 1) / kClassBytes;
    if (c == 0) c = 1;
    if (c > kClasses) {
        ++s.heapAllocations;
        return ::operator new(size);
    }
    if (FreeNode* n = s.heads[c - 1]) {
        s.heads[c - 1] = n->next;
        return n;
    }
    ++s.heapAllocations;
    return ::operator new(c* kClassBytes);
}

void FramePool::Free(void* p, std::size_t size) {
    if (!p) return;
    auto& s = State();
    // Blocks carry no header, so `size` must be the one given to Allocate; another could put the
    // block on the wrong list.
    std::size_t c = (size + kClassBytes - 1) / kClassBytes;
    if (c == 0) c = 1;
    if (c > kClasses) {
        ::operator delete(p);
        return;
    }
    auto* n = static_cast<FreeNode*>(p);
    n->next = s.heads[c - 1];
    s.heads[c - 1] = n;
}

std::size_t FramePool::HeapAllocations() { return State().heapAllocations; }

}  // namespace gw
