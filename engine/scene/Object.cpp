#include "engine/scene/Object.h"

namespace gw {

namespace {
// A free slot keeps the index of the next free one in its padding, so the free slots need no
// list of their own (newest freed first, as a stack).
struct Slot {
    Object* ptr = nullptr;
    uint32_t gen = 0;
    uint32_t nextFree = 0;  // while free: the slot freed before it (0: none)
};
struct HandleTable {
    std::vector<Slot> slots{1};  // slot 0 unused so a zero handle is always empty
    uint32_t freeHead = 0;       // the slot freed last (0: none)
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
    if (t.freeHead != 0) {
        handleIndex_ = t.freeHead;
        t.freeHead = t.slots[handleIndex_].nextFree;
    } else {
        handleIndex_ = static_cast<uint32_t>(t.slots.size());
        t.slots.push_back({});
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
    s.nextFree = t.freeHead;
    t.freeHead = handleIndex_;
}

Object* Object::Lookup(uint32_t index, uint32_t gen) {
    auto& t = Table();
    if (index >= t.slots.size()) return nullptr;
    const Slot& s = t.slots[index];
    return s.gen == gen ? s.ptr : nullptr;
}

}  // namespace gw
