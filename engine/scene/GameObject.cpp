/*
 * Holds the scene tree together: each object owns its children and components, and the scene owns
 * the objects without a parent. An object can be built outside a scene, where tags, flags and
 * children are only recorded. EnterScene then hands the subtree to the scene without running
 * hooks, and PropagateActivation is what later gives its components OnCreate and OnEnable. Hooks
 * may change the tree, the flags or the component list while a walk is running, so state is set
 * before each hook and looked at again after it.
 */
#include "engine/scene/GameObject.h"

#include <algorithm>

#include "engine/core/Interned.h"
#include "engine/scene/Scene.h"

namespace gw {

GameObject::GameObject(std::string name) : name_(std::move(name)), transform_(*this) {}

// The capacity of an empty string is what fits without an allocation. Where that is 15, a
// 15-character name stays in name_ and a 16-character one moves to the shared copy.
void GameObject::KeepName() {
    // Names that fit in the string itself cost a copy nothing.
    if (sharedName_ || name_.size() <= std::string().capacity()) return;
    sharedName_ = Intern(name_);
    // Swapping with a temporary gives the buffer back; clear() would keep it allocated.
    std::string().swap(name_);
}

void GameObject::NameAs(const GameObject& from) {
    if (from.sharedName_) {
        sharedName_ = from.sharedName_;
        name_.clear();
    } else {
        name_ = from.name_;
        sharedName_ = nullptr;
    }
}

GameObject::~GameObject() {
    // Children and components go with us; components first so their hooks never see a half-gone
    // parent.
    components_.clear();
    children_.clear();
}

const std::string* GameObject::Untagged() {
    static const std::string* const untagged = Intern("Untagged");
    return untagged;
}

void GameObject::SetTag(std::string t) {
    // An unchanged tag stops here, so the scene is not told of a change that is none.
    if (t == *tag_) return;
    TagWith(Intern(t));
}

void GameObject::TagAs(const GameObject& from) {
    // Comparing pointers is enough, as equal tags share one interned string.
    if (from.tag_ != tag_) TagWith(from.tag_);
}

void GameObject::TagWith(const std::string* tag) {
    const std::string& old = *tag_;  // kept for the process: still there after the change
    // Set before the scene is told, so tag() already gives the new value while the old one travels
    // as the argument.
    tag_ = tag;
    if (scene_) scene_->TagChanged(this, old);
}

void GameObject::SetLayer(int l) {
    // Checked before the cast to uint8_t, which would turn 256 into layer 0.
    if (l < 0 || l > 31) throw EngineError("layer " + std::to_string(l) + " outside 0..31");
    layer_ = static_cast<uint8_t>(l);
}

GameObject& GameObject::child(size_t i) const {
    if (i >= children_.size())
        throw EngineError(Path() + ": child " + std::to_string(i) + " of " + std::to_string(children_.size()));
    return *children_[i];
}

std::string GameObject::Path() const {
    std::string out;
    AppendPath(out);
    return out;
}

void GameObject::AppendPath(std::string& out) const {
    if (parent_) {
        parent_->AppendPath(out);
        out += '/';
    }
    out += name();
}

// Empty parts and "." are skipped, so "Skin//Sprite" finds the same object as "Skin/Sprite" and an
// empty path gives this object. Among children of the same name the first is taken with no going
// back: if only the second "A" has a "B", "A/B" gives nullptr.
GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        const GameObject* next = nullptr;
        for (auto& c : cur->children_)
            if (c->name() == part) {
                next = c.get();
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<GameObject*>(cur);
}

Component* GameObject::GetComponent(std::string_view typeName) const {
    for (auto& c : components_)
        if (c->TypeName() == typeName) return c.get();
    return nullptr;
}

Component& GameObject::AddComponent(const TypeInfo& type) {
    std::unique_ptr<Component> c = type.Create();
    if (!c) throw EngineError("component type " + type.name() + " cannot be created by name");
    return AttachComponent(std::move(c), type);
}

Component& GameObject::AttachComponent(std::unique_ptr<Component> c, const TypeInfo& type) {
    Component& ref = *c;
    ref.object_ = this;
    ref.type_ = &type;
    ref.wantsFrame_ = type.hooks().frame;
    ref.wantsPhysicsStep_ = type.hooks().physicsStep;
    components_.push_back(std::move(c));
    if (scene_) {
        scene_->RegisterComponent(&ref);
        if (activeInHierarchy_) {
            // As in activation: a hook that removes its own component at once leaves nothing to touch.
            Component* c = &ref;
            // Set before the hook runs, so an activation started from inside OnCreate does not
            // call it a second time.
            c->created_ = true;
            Scene::Guard(*c, "OnCreate", [c] { c->OnCreate(); });
            if (!Holds(c)) return ref;
            // Read afresh because OnCreate may have disabled the component, deactivated the
            // object, or toggled it so that a nested activation already made the component live.
            if (c->enabled_ && activeInHierarchy_ && !c->live_) {
                c->live_ = true;
                Scene::Guard(*c, "OnEnable", [c] { c->OnEnable(); });
                if (!Holds(c)) return ref;
                scene_->QueueStart(c);
            }
        }
    }
    return ref;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    if (!scene_) return;
    bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
    PropagateActivation(parentActive);
}

void GameObject::PropagateActivation(bool parentActive) {
    bool now = parentActive && activeSelf_;
    // Stops the walk where nothing changes: a child whose own flag is off stays inactive when its
    // parent is activated, and nothing below it is visited.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    if (now) {
        // Parents first; each component gets OnCreate (first time) then OnEnable.
        for (size_t i = 0; i < components_.size();) {
            if (!activeInHierarchy_) return;  // a hook deactivated us again
            Component* c = components_[i].get();
            if (c->removed_) {
                ++i;
                continue;
            }
            // A hook may remove its own component at once (DestroyImmediate): then `c` is gone and
            // the next one has moved into slot i, so nothing of `c` is touched after that.
            if (!c->created_) {
                c->created_ = true;
                Scene::Guard(*c, "OnCreate", [c] { c->OnCreate(); });
                if (!Holds(i, c)) continue;
            }
            bool enabledNow = false;
            if (c->enabled_ && activeInHierarchy_ && !c->live_) {
                c->live_ = true;
                enabledNow = true;
                Scene::Guard(*c, "OnEnable", [c] { c->OnEnable(); });
                if (!Holds(i, c)) continue;
            }
            if (enabledNow && !c->started_ && scene_) scene_->QueueStart(c);
            ++i;
        }
    } else {
        for (size_t i = 0; i < components_.size(); ++i) {
            Component& c = *components_[i];
            if (c.live_) {
                c.live_ = false;
                Scene::Guard(c, "OnDisable", [&c] { c.OnDisable(); });
            }
            c.StopAllSequences();
        }
    }
    // A hook switched this object the other way, and that nested call has dealt with the children
    // already.
    if (activeInHierarchy_ != now) return;
    // The flag is read again for each child, so a child's hook that switches this object leaves
    // the later children with the current state.
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->PropagateActivation(activeInHierarchy_);
}

bool GameObject::Holds(size_t i, const Component* c) const {
    return i < components_.size() && components_[i].get() == c;
}

// Compares addresses without touching `c`, which may already be destroyed. It searches the whole
// list because a hook may have shifted the slots.
bool GameObject::Holds(const Component* c) const {
    for (const auto& own : components_)
        if (own.get() == c) return true;
    return false;
}

void GameObject::EnterScene(Scene* s) {
    scene_ = s;
    s->ObjectEntered(this);
    for (auto& c : components_) s->RegisterComponent(c.get());
    for (auto& ch : children_) ch->EnterScene(s);
}

void GameObject::AddChild(std::unique_ptr<GameObject> child, bool worldPositionStays) {
    vec3 wp{};
    quat wr{};
    if (worldPositionStays) {
        // Read before the parent link changes, since the world placement is worked out through it.
        wp = child->transform_.position();
        wr = child->transform_.rotation();
    }
    child->parent_ = this;
    child->transform_.SetParentLink(&transform_);
    GameObject* c = child.get();
    children_.push_back(std::move(child));
    if (worldPositionStays) c->transform_.SetPositionAndRotation(wp, wr);
}

// Ownership passes to the caller; nullptr means `child` is not a direct child. The pointer is
// moved out before the erase, which would otherwise destroy the object.
std::unique_ptr<GameObject> GameObject::DetachChild(GameObject* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == child) {
            std::unique_ptr<GameObject> out = std::move(*it);
            children_.erase(it);
            out->parent_ = nullptr;
            out->transform_.SetParentLink(nullptr);
            return out;
        }
    }
    return nullptr;
}

void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // Starts at newParent itself, so an object cannot become its own parent either. With A/B/C,
    // moving A under C walks C, B, A and throws before anything has changed.
    for (GameObject* p = newParent; p; p = p->parent_)
        if (p == this) throw EngineError(Path() + ": cannot become a child of its own descendant");
    if (!scene_) throw EngineError(Path() + ": SetParent on an object outside a scene");
    vec3 wp = transform_.position();
    quat wr = transform_.rotation();
    std::unique_ptr<GameObject> self;
    if (parent_)
        self = parent_->DetachChild(this);
    else {
        auto& roots = scene_->roots_;
        for (auto it = roots.begin(); it != roots.end(); ++it)
            if (it->get() == this) {
                self = std::move(*it);
                roots.erase(it);
                break;
            }
    }
    if (newParent) {
        // Passes false because the placement was captured before detaching and is put back below.
        newParent->AddChild(std::move(self), false);
    } else {
        auto& roots = scene_->roots_;
        roots.push_back(std::move(self));
    }
    // The world placement changes with the parent even when the local one stays; tell physics.
    if (worldPositionStays)
        transform_.SetPositionAndRotation(wp, wr);
    else
        transform_.SetLocalPosition(transform_.localPosition());
    // Runs last, so hooks see the new parent and placement; they fire only if the move changes
    // whether the object is active.
    PropagateActivation(parent_ ? parent_->activeInHierarchy_ : true);
}

}  // namespace gw
