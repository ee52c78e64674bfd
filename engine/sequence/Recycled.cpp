#include "engine/sequence/Recycled.h"

#include <algorithm>
#include <bit>
#include <new>
#include <thread>

namespace gw::recycled {

namespace {
struct FreeBlock {
    FreeBlock* next;
};
constexpr std::size_t kFineClasses = kFine / kGranule;
constexpr std::size_t kClasses = kFineClasses + std::bit_width(kLargest / kFine) - 1;
struct Keep {
    std::thread::id owner = std::this_thread::get_id();
    FreeBlock* lists[kClasses] = {};
    std::size_t bytes = 0;
    // Blocks of each size handed out by the keep and not given back yet (a block that came from
    // the heap on another thread and is given back here counts down to 0 at most).
    std::size_t inUse[kClasses] = {};
    std::size_t free[kClasses] = {};  // blocks in each list
    std::size_t heapBlocks = 0;
};
Keep& Kept() {
    // Never destroyed: objects that outlive the statics (templates' prototypes in the asset
    // cache) still give their memory back at exit.
    static Keep* k = new Keep;
    return *k;
}
// The size class of a request, or -1 for one too large to keep.
int ClassOf(std::size_t bytes) {
    if (bytes == 0 || bytes > kLargest) return -1;
    if (bytes <= kFine) return static_cast<int>((bytes - 1) / kGranule);
    // 1025 to 2048 bytes: the first power-of-two class.
    return static_cast<int>(kFineClasses + std::bit_width(bytes - 1) - std::bit_width(kFine));
}
std::size_t BytesOf(int cls) {
    const auto c = static_cast<std::size_t>(cls);
    return c < kFineClasses ? (c + 1) * kGranule : kFine << (c - kFineClasses + 1);
}

// Under the address sanitizer every block goes back to the heap at once, so that a use after
// destruction is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeeps = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kKeeps = false;
#else
constexpr bool kKeeps = true;
#endif
#else
constexpr bool kKeeps = true;
#endif

bool Keeps(const Keep& k) { return kKeeps && k.owner == std::this_thread::get_id(); }

void Push(Keep& k, int cls, void* p) {
    auto* b = static_cast<FreeBlock*>(p);
    b->next = k.lists[cls];
    k.lists[cls] = b;
    k.bytes += BytesOf(cls);
    ++k.free[cls];
}

// A request the keep has no block for takes a batch from the heap, the way a list grows: as many
// blocks as are in use in that size (kMinBatch at least, kMaxBatchBytes at most), within the
// bound. Growing to a new peak then asks the heap again only once the blocks in use have doubled,
// not on every object made past the old peak. Every block is a heap block of its own, so each
// can still go back to the heap alone.
void RefillOne(Keep& k, int cls) {
    const std::size_t size = BytesOf(cls);
    const std::size_t most = std::max<std::size_t>(1, kMaxBatchBytes / size);
    std::size_t n = std::clamp(k.inUse[cls], size <= kFine ? kMinBatch : 1, most);
    n = std::min(n, (kKeepBytes - std::min(kKeepBytes, k.bytes)) / size);
    for (std::size_t i = 0; i < n; ++i) {
        Push(k, cls, ::operator new(size));
        ++k.heapBlocks;
    }
}

// The sizes in use grow together (an object and its components): when one asks the heap, every
// size running low (fewer kept than half its blocks in use) takes its batch in the same go, so
// their doublings fall in one frame rather than each in a frame of its own.
void Refill(Keep& k, int cls) {
    RefillOne(k, cls);
    for (int c = 0; c < static_cast<int>(kClasses); ++c)
        if (c != cls && k.inUse[c] >= 2 * kMinBatch && k.free[c] < k.inUse[c] / 2) RefillOne(k, c);
}
}  // namespace

void* Take(std::size_t bytes) {
    const int cls = ClassOf(bytes);
    if (cls < 0) return ::operator new(bytes);
    Keep& k = Kept();
    if (Keeps(k)) {
        if (!k.lists[cls]) Refill(k, cls);
        if (FreeBlock* b = k.lists[cls]) {
            k.lists[cls] = b->next;
            k.bytes -= BytesOf(cls);
            --k.free[cls];
            ++k.inUse[cls];
            return b;
        }
    }
    if (Keeps(k)) ++k.heapBlocks;
    return ::operator new(BytesOf(cls));
}

void Give(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    const int cls = ClassOf(bytes);
    if (cls >= 0) {
        Keep& k = Kept();
        if (Keeps(k)) {
            if (k.inUse[cls] > 0) --k.inUse[cls];
            if (k.bytes + BytesOf(cls) <= kKeepBytes) {
                Push(k, cls, p);
                return;
            }
        }
    }
    ::operator delete(p);
}

std::size_t KeptBytes() { return Kept().bytes; }

std::size_t HeapBlocks() { return Kept().heapBlocks; }

}  // namespace gw::recycled
