#include "engine/scene/Object.h"

namespace gw {

namespace {
struct Slot {
    Object* ptr = nullptr;
    uint32_t gen = 0;
};
struct HandleTable {
    std::vector<Slot> slots{1};  // slot 0 unused so a zero handle is always empty
    std::vector<uint32_t> freeList;
};
HandleTable& Table() {
    // Never destroyed: objects that outlive the statics (templates' prototypes in the asset
    // cache) still give their slots back at exit.
    static HandleTable* t = new HandleTable;
    return *t;
}
}  // namespace

Object::Object() {
    auto& t = Table();
    if (!t.freeList.empty()) {
        handleIndex_ = t.freeList.back();
        t.freeList.pop_back();
    } else {
        handleIndex_ = static_cast<uint32_t>(t.slots.size());
        t.slots.push_back({});
        // Room for every slot to be free at once, made as the table grows: destroying a crowd
        // of objects then grows no list.
        if (t.freeList.capacity() < t.slots.capacity()) t.freeList.reserve(t.slots.capacity());
    }
    Slot& s = t.slots[handleIndex_];
    s.gen = s.gen + 1 == 0 ? 1 : s.gen + 1;
    s.ptr = this;
    handleGen_ = s.gen;
}

Object::~Object() {
    auto& t = Table();
    Slot& s = t.slots[handleIndex_];
    s.ptr = nullptr;
    s.gen += 1;  // every handle to this slot now reads empty
    if (s.gen == 0) s.gen = 1;
    t.freeList.push_back(handleIndex_);
}

Object* Object::Lookup(uint32_t index, uint32_t gen) {
    auto& t = Table();
    if (index >= t.slots.size()) return nullptr;
    const Slot& s = t.slots[index];
    return s.gen == gen ? s.ptr : nullptr;
}

}  // namespace gw
