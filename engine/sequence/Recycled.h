#pragma once
// Recycled memory for small, short-lived blocks: coroutine frames, and the scene's objects,
// components and the lists they own. A block given back is kept (by size: in steps of 16 bytes up
// to kFine, in powers of two above it up to kLargest) and handed out again to the next request of
// its size, so objects made and destroyed all through a run (a sparkle, an arc bullet) and the
// sequences they start reuse the memory of those gone before instead of asking the heap each
// time. A request the keep has nothing for brings in a batch: as many blocks of its size as are in
// use, so a run growing to a new peak asks for memory once per doubling rather than once per
// object, and the sizes running low (fewer kept than half those in use) take their batches at the
// same time, so the sizes an object and its components use double in one frame together.
//
// Blocks up to kFine are cut one after another from arenas, kArenaBytes at a time (on Linux at a
// huge page's alignment, and past the first kPlainArenas marked for huge pages: the tens of
// thousands of objects a frame then walks cost a few address translations, not one per page), and
// stay in the keep for good: memory freed at a peak waits for the next objects of its size. Larger blocks are heap
// blocks of their own, and those kept are bounded (kKeepBytes): past it, they go back to the heap.
//
// Only the thread that first used it keeps blocks (the game's objects live on the main thread);
// on any other thread requests go straight to the heap, and a block given back there goes to the
// heap, or home to the keep if it was cut from an arena, so memory may be given back on a thread
// other than the one it came from.
#include <cstddef>
#include <cstdint>

namespace gw {

namespace recycled {
inline constexpr std::size_t kGranule = 16;
inline constexpr std::size_t kFine = 1024;
inline constexpr std::size_t kLargest = 64u << 10;
inline constexpr std::size_t kKeepBytes = 8u << 20;
// A request the keep has no block for brings in a batch of blocks of its size: as many as are in
// use, within these bounds (kMinBatch at least for sizes up to kFine, one above).
inline constexpr std::size_t kMinBatch = 4;
inline constexpr std::size_t kMaxBatchBytes = 256u << 10;
inline constexpr std::size_t kArenaBytes = 2u << 20;
// The arenas made before any is marked for huge pages (a start-up's worth of small blocks).
inline constexpr std::size_t kPlainArenas = 4;

void* Take(std::size_t bytes);
void Give(void* p, std::size_t bytes) noexcept;
// Bytes kept for reuse now (for tests and tools).
std::size_t KeptBytes();
// Blocks the keep has brought in so far (from arenas or the heap), on the thread that keeps them
// (for tests).
std::size_t HeapBlocks();
// Bytes cut from arenas so far, the few left unused at an arena's end included: memory the heap's
// own figures do not show (for the benchmarks' heap figures).
std::size_t ArenaBytes();
// Arenas made so far: each is one request to the system, as a heap allocation is (the
// benchmarks' allocation counts include them).
std::size_t ArenasMade();
}  // namespace recycled

// A standard allocator over the recycled blocks, for the lists an object or component owns.
template <class T>
struct Recycling {
    using value_type = T;
    Recycling() = default;
    template <class U>
    Recycling(const Recycling<U>&) noexcept {}  // NOLINT: rebinding, as allocators convert
    T* allocate(std::size_t n) { return static_cast<T*>(recycled::Take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { recycled::Give(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const Recycling<U>&) const noexcept {
        return true;
    }
};

}  // namespace gw
