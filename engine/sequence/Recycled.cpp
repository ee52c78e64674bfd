#include "engine/sequence/Recycled.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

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
    std::size_t largeBytes = 0;  // of `bytes`, those in blocks above kFine (the bounded part)
    // The arena being cut, and the bytes cut from arenas so far.
    char* arenaNext = nullptr;
    char* arenaEnd = nullptr;
    std::size_t arenaBytes = 0;
};
// What other threads may look at: where the arenas are (to tell an arena block given back there
// from a heap block), and the arena blocks given back there, for the keeping thread to take in.
struct ReturnedBlock {
    ReturnedBlock* next;
    int cls;
};
struct Arenas {
    std::mutex lock;
    std::vector<std::uintptr_t> starts;  // sorted; each arena is kArenaBytes long
    ReturnedBlock* returned = nullptr;
    std::atomic<bool> anyReturned{false};
};
Arenas& SharedArenas() {
    static Arenas* a = new Arenas;  // never destroyed, as the keep
    return *a;
}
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
// Up to kFine: cut from an arena, never bounded. Larger: a heap block, within the bound.
bool IsFine(int cls) { return cls < static_cast<int>(kFineClasses); }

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
    if (!IsFine(cls)) k.largeBytes += BytesOf(cls);
    ++k.free[cls];
}

bool InArena(const Arenas& a, const void* p) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    auto next = std::upper_bound(a.starts.begin(), a.starts.end(), at);
    return next != a.starts.begin() && at - *(next - 1) < kArenaBytes;
}

std::atomic<std::size_t> g_arenasMade{0};

// A new arena: on Linux a run of whole pages at a huge page's alignment, elsewhere a plain heap
// block. Past the first few, the system is asked to back them with huge pages: a huge page costs a
// clearing of 2 MB (and may wait for the system to free one) when first touched, which a start-up
// should not pay, while a scene of tens of thousands of objects gains more than it costs.
char* NewArena() {
    const std::size_t made = g_arenasMade.fetch_add(1, std::memory_order_relaxed);
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    const std::size_t span = 2 * kArenaBytes;
    void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    auto* base = static_cast<char*>(m);
    const auto misalign = reinterpret_cast<std::uintptr_t>(base) % kArenaBytes;
    char* start = misalign ? base + (kArenaBytes - misalign) : base;
    if (start > base) munmap(base, static_cast<std::size_t>(start - base));
    if (char* end = start + kArenaBytes; end < base + span) munmap(end, static_cast<std::size_t>(base + span - end));
    if (made >= kPlainArenas) madvise(start, kArenaBytes, MADV_HUGEPAGE);
    return start;
#else
    (void)made;
    return static_cast<char*>(::operator new(kArenaBytes));
#endif
}

// A block of a fine size, cut from the arena (a new one when the rest is too short; the few
// bytes left at the end of the old one stay unused).
void* Cut(Keep& k, std::size_t size) {
    if (static_cast<std::size_t>(k.arenaEnd - k.arenaNext) < size) {
        char* a = NewArena();
        Arenas& shared = SharedArenas();
        {
            std::lock_guard<std::mutex> hold(shared.lock);
            const auto at = reinterpret_cast<std::uintptr_t>(a);
            shared.starts.insert(std::upper_bound(shared.starts.begin(), shared.starts.end(), at), at);
        }
        k.arenaBytes += static_cast<std::size_t>(k.arenaEnd - k.arenaNext);
        k.arenaNext = a;
        k.arenaEnd = a + kArenaBytes;
    }
    void* p = k.arenaNext;
    k.arenaNext += size;
    k.arenaBytes += size;
    return p;
}

// Arena blocks given back on other threads come home.
void TakeInReturned(Keep& k) {
    Arenas& shared = SharedArenas();
    if (!shared.anyReturned.load(std::memory_order_acquire)) return;
    ReturnedBlock* r;
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        r = shared.returned;
        shared.returned = nullptr;
        shared.anyReturned.store(false, std::memory_order_relaxed);
    }
    while (r) {
        ReturnedBlock* next = r->next;
        const int cls = r->cls;
        if (k.inUse[cls] > 0) --k.inUse[cls];
        Push(k, cls, r);
        r = next;
    }
}

// A request the keep has no block for takes a batch, the way a list grows: as many blocks as are
// in use in that size (kMinBatch at least, kMaxBatchBytes at most). Growing to a new peak then
// asks for memory again only once the blocks in use have doubled, not on every object made past
// the old peak. Fine sizes are cut from the arenas, one after another; the larger ones are heap
// blocks of their own, within the bound, so each can go back to the heap alone.
void RefillOne(Keep& k, int cls) {
    const std::size_t size = BytesOf(cls);
    const std::size_t most = std::max<std::size_t>(1, kMaxBatchBytes / size);
    const bool fine = IsFine(cls);
    std::size_t n = std::clamp(k.inUse[cls], fine ? kMinBatch : 1, most);
    if (!fine) n = std::min(n, (kKeepBytes - std::min(kKeepBytes, k.largeBytes)) / size);
    for (std::size_t i = 0; i < n; ++i) {
        Push(k, cls, fine ? Cut(k, size) : ::operator new(size));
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
        if (!k.lists[cls]) TakeInReturned(k);
        if (!k.lists[cls]) Refill(k, cls);
        if (FreeBlock* b = k.lists[cls]) {
            k.lists[cls] = b->next;
            k.bytes -= BytesOf(cls);
            if (!IsFine(cls)) k.largeBytes -= BytesOf(cls);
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
        const bool fine = IsFine(cls);
        if (Keeps(k)) {
            if (k.inUse[cls] > 0) --k.inUse[cls];
            // A fine block is always kept: it may be an arena's, which cannot go to the heap.
            if (fine || k.largeBytes + BytesOf(cls) <= kKeepBytes) {
                Push(k, cls, p);
                return;
            }
        } else if (fine && kKeeps) {
            Arenas& shared = SharedArenas();
            std::lock_guard<std::mutex> hold(shared.lock);
            if (InArena(shared, p)) {  // given back on another thread: it goes home
                auto* r = static_cast<ReturnedBlock*>(p);
                r->next = shared.returned;
                r->cls = cls;
                shared.returned = r;
                shared.anyReturned.store(true, std::memory_order_release);
                return;
            }
        }
    }
    ::operator delete(p);
}

std::size_t KeptBytes() { return Kept().bytes; }

std::size_t HeapBlocks() { return Kept().heapBlocks; }

std::size_t ArenaBytes() { return Kept().arenaBytes; }

std::size_t ArenasMade() { return g_arenasMade.load(std::memory_order_relaxed); }

}  // namespace gw::recycled
