#include "engine/scene/Recycled.h"

#include <new>
#include <thread>

namespace gw::recycled {

namespace {
struct FreeBlock {
    FreeBlock* next;
};
struct Keep {
    std::thread::id owner = std::this_thread::get_id();
    FreeBlock* lists[kLargest / kGranule] = {};
    std::size_t bytes = 0;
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
    return static_cast<int>((bytes - 1) / kGranule);
}
std::size_t BytesOf(int cls) { return (static_cast<std::size_t>(cls) + 1) * kGranule; }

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
}  // namespace

void* Take(std::size_t bytes) {
    const int cls = ClassOf(bytes);
    if (cls < 0) return ::operator new(bytes);
    Keep& k = Kept();
    if (Keeps(k)) {
        if (FreeBlock* b = k.lists[cls]) {
            k.lists[cls] = b->next;
            k.bytes -= BytesOf(cls);
            return b;
        }
    }
    return ::operator new(BytesOf(cls));
}

void Give(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    const int cls = ClassOf(bytes);
    if (cls >= 0) {
        Keep& k = Kept();
        if (Keeps(k) && k.bytes + BytesOf(cls) <= kKeepBytes) {
            auto* b = static_cast<FreeBlock*>(p);
            b->next = k.lists[cls];
            k.lists[cls] = b;
            k.bytes += BytesOf(cls);
            return;
        }
    }
    ::operator delete(p);
}

std::size_t KeptBytes() { return Kept().bytes; }

}  // namespace gw::recycled
