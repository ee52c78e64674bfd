#include "engine/scene/Scene.h"

#include <algorithm>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/scene/Component.h"

namespace gw {

namespace {
Scene* g_active = nullptr;

struct Rooms {
    std::mutex lock;
    std::vector<std::pair<std::string, Scene::Room>> byScene;
};
Rooms& RoomsKept() {
    static Rooms* r = new Rooms;  // never destroyed: a scene may outlive the statics
    return *r;
}
void Widen(size_t& room, size_t n) { room = std::max(room, n); }
}  // namespace

Scene::Scene(std::string name, int buildIndex, const Services* services)
    : name_(std::move(name)), buildIndex_(buildIndex), services_(services) {
    ReserveRoom();
}

Scene::~Scene() {
    Clear();
    if (g_active == this) g_active = nullptr;
}

Scene::Room Scene::RoomFor(const std::string& sceneName) {
    Rooms& r = RoomsKept();
    std::lock_guard<std::mutex> hold(r.lock);
    for (auto& [name, room] : r.byScene)
        if (name == sceneName) return room;
    return {};
}

void Scene::NoteRoom() {
    Widen(room_.roots, roots_.size());
    Widen(room_.frames, frames_.entries.size());
    Widen(room_.steps, steps_.entries.size());
    // The tag lists only ever grow at the end, so the room's tags stay in their order.
    for (size_t i = 0; i < tags_.size(); ++i) {
        if (i == room_.tags.size()) room_.tags.emplace_back(tags_[i].tag, 0);
        Widen(room_.tags[i].second, tags_[i].objects.size());
    }
}

void Scene::RecordRoom() const {
    Rooms& r = RoomsKept();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = std::find_if(r.byScene.begin(), r.byScene.end(), [&](const auto& e) { return e.first == name_; });
    if (it == r.byScene.end()) {
        r.byScene.emplace_back(name_, room_);
        return;
    }
    Room& kept = it->second;
    for (size_t Room::*n : Room::kSizes) Widen(kept.*n, room_.*n);
    for (const auto& entry : room_.tags) {
        const auto& tag = entry.first;  // a plain name: a lambda may not capture a structured binding in clang 14
        auto t = std::find_if(kept.tags.begin(), kept.tags.end(), [&](const auto& e) { return e.first == tag; });
        if (t == kept.tags.end())
            kept.tags.emplace_back(tag, entry.second);
        else
            Widen(t->second, entry.second);
    }
}

void Scene::ReserveRoom() {
    // Half as much again: a run that goes further than the ones before grows none of them either.
    Room room = RoomFor(name_);
    for (size_t Room::*n : Room::kSizes) room.*n += room.*n / 2;
    for (auto& t : room.tags) t.second += t.second / 2;
    roots_.reserve(room.roots);
    frames_.entries.reserve(room.frames);
    steps_.entries.reserve(room.steps);
    pendingStart_.reserve(room.pendingStarts);
    // A pass of ProcessDestructions swaps the queues with its own lists, and its other lists hold
    // at most a batch: each gets the room of the largest batch.
    destroyQueue_.reserve(room.destroys);
    spare_.batch.reserve(room.destroys);
    spare_.going.reserve(room.destroys);
    spare_.parents.reserve(room.destroys);
    spare_.owned.reserve(room.destroys);
    destroyComponentQueue_.reserve(room.componentDestroys);
    spare_.comps.reserve(room.componentDestroys);
    // A tag's list made before any object has it is found empty, as a missing one is.
    tags_.reserve(room.tags.size());
    room_.tags.reserve(room.tags.size());
    for (const auto& [tag, n] : room.tags) {
        tags_.push_back({tag, {}});
        tags_.back().objects.reserve(n);
        room_.tags.emplace_back(tag, 0);
    }
}

const Services& Scene::services() const { return services_ ? *services_ : Services::None(); }

Scene* Scene::Active() { return g_active; }
void Scene::SetActive(Scene* scene) { g_active = scene; }

void Scene::ReportHookFault(Component& c, const char* hook, const std::exception& e) {
    Log::Error("{}: {}: {}", c.DebugName(), hook, e.what());
}

GameObject& Scene::CreateObject(std::string name, GameObject* parent) {
    return Attach(std::make_unique<GameObject>(std::move(name)), parent);
}

GameObject& Scene::Attach(std::unique_ptr<GameObject> root, GameObject* parent) {
    GameObject& ref = *root;
    if (parent) {
        if (parent->scene() != this) throw EngineError("parent is not in this scene");
        parent->AddChild(std::move(root), false);
    } else {
        roots_.push_back(std::move(root));
    }
    ref.EnterScene(this);
    ref.PropagateActivation(parent ? parent->activeInHierarchy() : true);
    return ref;
}

void Scene::AttachRoots(std::vector<std::unique_ptr<GameObject>> roots) {
    std::vector<GameObject*> added;
    for (auto& r : roots) {
        added.push_back(r.get());
        roots_.push_back(std::move(r));
        added.back()->EnterScene(this);
    }
    for (GameObject* o : added) o->PropagateActivation(true);
}

GameObject* Scene::Find(std::string_view path) const { return FindInRoots(roots_, path); }

GameObject* Scene::FindInRoots(const std::vector<std::unique_ptr<GameObject>>& roots, std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (auto& r : roots) {
        if (r->name() != first || r->IsDestroyed()) continue;
        if (GameObject* o = r->Find(rest)) return o;
    }
    return nullptr;
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
    for (auto& t : tags_)
        if (t.tag == tag) {
            for (GameObject* o : t.objects)
                if (o->activeInHierarchy() && !o->IsDestroyed()) return o;
            return nullptr;
        }
    return nullptr;
}

std::vector<GameObject*> Scene::FindAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    FindAllWithTag(tag, out);
    return out;
}

void Scene::FindAllWithTag(std::string_view tag, std::vector<GameObject*>& out) const {
    out.clear();
    for (auto& t : tags_)
        if (t.tag == tag)
            for (GameObject* o : t.objects)
                if (o->activeInHierarchy() && !o->IsDestroyed()) out.push_back(o);
}

void Scene::ForEachObject(const std::function<void(GameObject&)>& fn) const {
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        fn(o);
        for (size_t i = 0; i < o.childCount(); ++i) walk(*o.children()[i]);
    };
    for (size_t i = 0; i < roots_.size(); ++i) walk(*roots_[i]);
}

void Scene::ObjectEntered(GameObject* o) {
    if (o->tag() == "Untagged") return;
    for (auto& t : tags_)
        if (t.tag == o->tag()) {
            t.objects.push_back(o);
            return;
        }
    tags_.push_back({o->tag(), {o}});
}

void Scene::ObjectLeft(GameObject* o) {
    if (o->tag() == "Untagged") return;
    // Within a batch of destructions the tag lists are swept once at its end (linear in the
    // batch however many objects share a tag).
    if (sweepingTags_) {
        tagsToSweep_ = true;
        return;
    }
    for (auto& t : tags_)
        if (t.tag == o->tag()) {
            auto it = std::find(t.objects.begin(), t.objects.end(), o);
            if (it != t.objects.end()) t.objects.erase(it);
            return;
        }
}

void Scene::TagChanged(GameObject* o, const std::string& oldTag) {
    for (auto& t : tags_)
        if (t.tag == oldTag) {
            auto it = std::find(t.objects.begin(), t.objects.end(), o);
            if (it != t.objects.end()) t.objects.erase(it);
        }
    ObjectEntered(o);
}

namespace {
uint32_t& SlotIn(Component* c, bool frame, uint32_t Component::*frameSlot, uint32_t Component::*stepSlot) {
    return c->*(frame ? frameSlot : stepSlot);
}
}  // namespace

void Scene::Add(HookList& l, Component* c, bool frame) {
    uint32_t& slot = SlotIn(c, frame, &Component::frameSlot_, &Component::stepSlot_);
    if (slot != Component::kNoSlot) return;
    if (l.inPass) {
        if (std::find(l.waiting.begin(), l.waiting.end(), c) == l.waiting.end()) l.waiting.push_back(c);
        return;
    }
    if (l.entries.empty() || l.entries.back().order < c->order_) {
        slot = static_cast<uint32_t>(l.entries.size());
        l.entries.push_back({c->order_, c});
        return;
    }
    // Back on after a while: its place in creation order.
    auto it = std::lower_bound(l.entries.begin(), l.entries.end(), c->order_,
                               [](const HookList::Entry& e, uint64_t o) { return e.order < o; });
    if (it != l.entries.end() && it->order == c->order_) {
        if (!it->c) --l.holes;
        it->c = c;
        slot = static_cast<uint32_t>(it - l.entries.begin());
        return;
    }
    it = l.entries.insert(it, {c->order_, c});
    for (size_t i = static_cast<size_t>(it - l.entries.begin()); i < l.entries.size(); ++i)
        if (Component* k = l.entries[i].c)
            SlotIn(k, frame, &Component::frameSlot_, &Component::stepSlot_) = static_cast<uint32_t>(i);
}

void Scene::Remove(HookList& l, Component* c, bool frame) {
    uint32_t& slot = SlotIn(c, frame, &Component::frameSlot_, &Component::stepSlot_);
    std::erase(l.waiting, c);
    if (slot == Component::kNoSlot) return;
    if (slot < l.entries.size() && l.entries[slot].c == c) {
        l.entries[slot].c = nullptr;
        ++l.holes;
    }
    slot = Component::kNoSlot;
}

void Scene::Compact(HookList& l, bool frame) {
    if (l.holes == 0 || l.holes * 4 <= l.entries.size()) return;
    std::erase_if(l.entries, [](const HookList::Entry& e) { return e.c == nullptr; });
    for (size_t i = 0; i < l.entries.size(); ++i)
        SlotIn(l.entries[i].c, frame, &Component::frameSlot_, &Component::stepSlot_) = static_cast<uint32_t>(i);
    l.holes = 0;
}

template <class Fn>
void Scene::RunPass(HookList& l, bool frame, Fn&& fn) {
    // Components added during the pass run from the next one.
    const size_t n = l.entries.size();
    l.inPass = true;
    for (size_t i = 0; i < n; ++i) {
        Component* c = l.entries[i].c;
        if (!c || !c->live_ || !c->started_) continue;
        fn(c);
    }
    l.inPass = false;
    for (size_t i = 0; i < l.waiting.size(); ++i) Add(l, l.waiting[i], frame);
    l.waiting.clear();
}

void Scene::HookChanged(Component* c, bool frame) {
    if (!c->registered_) return;
    const bool on = frame ? c->wantsFrame_ : c->wantsPhysicsStep_;
    HookList& l = frame ? frames_ : steps_;
    if (on)
        Add(l, c, frame);
    else
        Remove(l, c, frame);
}

void Scene::RegisterComponent(Component* c) {
    c->registered_ = true;
    c->order_ = ++componentOrder_;
    if (c->wantsFrame_) Add(frames_, c, true);
    if (c->wantsPhysicsStep_) Add(steps_, c, false);
}

void Scene::UnregisterComponent(Component* c) {
    // Clear its slots (found through the component's own indices); compact at the end of the frame.
    Remove(frames_, c, true);
    Remove(steps_, c, false);
    c->registered_ = false;
    if (c->startQueued_)
        for (auto& p : pendingStart_)
            if (p == c) p = nullptr;
}

void Scene::QueueStart(Component* c) {
    if (c->startQueued_ || c->started_) return;
    c->startQueued_ = true;
    pendingStart_.push_back(c);
}

void Scene::RunPendingStarts() {
    Widen(room_.pendingStarts, pendingStart_.size());
    // Components enabled by an OnStart start in the same pass.
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i];
        if (!c) continue;
        if (!c->live_) {  // disabled again before it started: wait for the next enable
            c->startQueued_ = false;
            continue;
        }
        c->started_ = true;
        Guard(*c, "OnStart", [c] { c->OnStart(); });
    }
    pendingStart_.clear();
}

void Scene::RunPhysicsStep() {
    RunPass(steps_, false, [](Component* c) { Guard(*c, "OnPhysicsStep", [c] { c->OnPhysicsStep(); }); });
}

void Scene::RunFrame() {
    RunPass(frames_, true, [](Component* c) { Guard(*c, "OnFrame", [c] { c->OnFrame(); }); });
}

void Scene::Destroy(GameObject* o) {
    if (!o || o->destroyPending_) return;
    o->destroyPending_ = true;
    destroyQueue_.push_back(o);
}

void Scene::Destroy(Component* c) {
    if (c) destroyComponentQueue_.push_back(c);
}

void Scene::DestroyImmediate(Component* c) {
    if (!c || c->removed_) return;
    GameObject& o = c->gameObject();
    c->removed_ = true;
    if (c->live_) {
        c->live_ = false;
        Guard(*c, "OnDisable", [c] { c->OnDisable(); });
    }
    c->StopAllSequences();
    if (c->created_) Guard(*c, "OnRemove", [c] { c->OnRemove(); });
    c->StopAllSequences();
    if (o.scene_) UnregisterComponent(c);
    auto& list = o.components_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == c) {
            list.erase(it);
            break;
        }
}

void Scene::RemoveTree(GameObject& o) {
    // Hooks first over the whole subtree, then unhook it from the scene's lists. Indexed loops:
    // a hook may add a component to the object it is on.
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component* cp = o.components_[i].get();
        if (cp->live_) {
            cp->live_ = false;
            Guard(*cp, "OnDisable", [cp] { cp->OnDisable(); });
        }
        cp->StopAllSequences();
    }
    o.activeInHierarchy_ = false;
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component* cp = o.components_[i].get();
        if (cp->created_ && !cp->removed_) {
            cp->removed_ = true;
            Guard(*cp, "OnRemove", [cp] { cp->OnRemove(); });
        }
        cp->StopAllSequences();
    }
    for (size_t i = 0; i < o.children_.size(); ++i) {
        o.children_[i]->destroyPending_ = true;
        RemoveTree(*o.children_[i]);
    }
    for (auto& c : o.components_) UnregisterComponent(c.get());
    ObjectLeft(&o);
}

void Scene::ProcessDestructions() {
    // OnRemove may destroy or create more; keep going until nothing is left. The queues and the
    // pass's own lists keep their room between frames: a frame that destroys allocates nothing.
    // A pass started from inside another's hooks (a nested call) works in lists of its own.
    Widen(room_.destroys, destroyQueue_.size());
    Widen(room_.componentDestroys, destroyComponentQueue_.size());
    NoteRoom();
    Destructions work = std::move(spare_);
    while (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) {
        work.comps.clear();
        work.comps.swap(destroyComponentQueue_);
        for (auto& r : work.comps)
            if (Component* c = r.Get()) DestroyImmediate(c);

        work.batch.clear();
        work.batch.swap(destroyQueue_);
        sweepingTags_ = true;
        for (auto& r : work.batch) {
            GameObject* o = r.Get();
            if (!o) continue;
            RemoveTree(*o);
        }
        sweepingTags_ = false;
        if (tagsToSweep_) {
            // Every object leaving now is marked destroyed; those marked for a later batch are no
            // longer found by tag either.
            for (auto& t : tags_) std::erase_if(t.objects, [](GameObject* g) { return g->destroyPending_; });
            tagsToSweep_ = false;
        }
        // Out of their parents' lists and the roots, one pass over each list whatever the batch's
        // size (erasing one by one is quadratic in a scene of many objects). The objects going
        // are sorted for look-up.
        work.going.clear();
        work.parents.clear();
        for (auto& r : work.batch) {
            GameObject* o = r.Get();
            if (!o) continue;  // went with an ancestor
            work.going.push_back(o);
            if (o->parent_) work.parents.push_back(o->parent_);
        }
        if (work.going.empty()) continue;
        std::sort(work.going.begin(), work.going.end());
        const auto goes = [&](const GameObject* o) {
            return std::binary_search(work.going.begin(), work.going.end(), o);
        };
        const auto take = [&](auto& list) {  // a parent's children or the roots
            size_t kept = 0;
            for (auto& p : list) {
                if (goes(p.get())) {
                    p->parent_ = nullptr;
                    work.owned.push_back(std::move(p));
                } else {
                    list[kept++] = std::move(p);
                }
            }
            list.resize(kept);
        };
        std::sort(work.parents.begin(), work.parents.end());
        work.parents.erase(std::unique(work.parents.begin(), work.parents.end()), work.parents.end());
        for (GameObject* parent : work.parents)
            if (!goes(parent)) take(parent->children_);
        take(roots_);
        work.owned.clear();
    }
    // Whatever the batches left in the lists (handles, objects already gone) is not kept.
    work.comps.clear();
    work.batch.clear();
    work.going.clear();
    work.parents.clear();
    spare_ = std::move(work);
    Compact(frames_, true);
    Compact(steps_, false);
}

void Scene::Clear() {
    // The room of a scene that was played, not of its teardown.
    if (!roots_.empty()) RecordRoom();
    for (auto& r : roots_) Destroy(r.get());
    ProcessDestructions();
    roots_.clear();
    frames_ = HookList{};
    steps_ = HookList{};
    pendingStart_.clear();
    tags_.clear();
    room_ = Room{};
}

}  // namespace gw
