#pragma once
// A node of the scene: name, tag, layer, own active flag, parent, ordered children and components.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/SmallList.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"

namespace gw {

class Component;
class Scene;
class TypeInfo;

class GameObject : public Object {
public:
    // The components in the order they were added, the first three in the object itself and
    // any more in recycled memory, as they are; the first child the same way.
    using ComponentList = SmallList<std::unique_ptr<Component>, 3, Recycling<std::unique_ptr<Component>>>;
    using ChildList = SmallList<std::unique_ptr<GameObject>, 1, Recycling<std::unique_ptr<GameObject>>>;

    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;

    const std::string& name() const { return sharedName_ ? *sharedName_ : name_; }
    void SetName(std::string n) {
        name_ = std::move(n);
        sharedName_ = nullptr;
    }
    const std::string& tag() const { return *tag_; }
    void SetTag(std::string t);
    bool CompareTag(std::string_view t) const { return *tag_ == t; }
    int layer() const { return layer_; }
    void SetLayer(int l);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Runs the hooks before it returns, walking the subtree parents first: activation gives each
    // component OnCreate (the first time) then OnEnable; deactivation gives OnDisable and stops
    // every sequence of every component below (disabling one component stops none).
    void SetActive(bool active);

    GameObject* parent() const { return parent_; }
    size_t childCount() const { return children_.size(); }
    // An index outside the children is an EngineError.
    GameObject& child(size_t i) const;
    // @warning A hook may add or remove children: walk by index, or copy first.
    const ChildList& children() const { return children_; }
    // Moves this object under `newParent` (nullptr: to the scene root). With worldPositionStays the
    // world placement is kept, else the local one.
    void SetParent(GameObject* newParent, bool worldPositionStays = true);
    // Child by slash-separated names below this object ("Skin/Sprite").
    GameObject* Find(std::string_view path) const;
    // "Root/Child/Grandchild".
    std::string Path() const;
    // The same path added to the end of `out` (a caller that keeps its buffer builds no string).
    void AppendPath(std::string& out) const;
    // The scene it is in; nullptr while it is being built (a template or scene file not yet attached).
    Scene* scene() const { return scene_; }
    // Destroy was asked for; the object goes at the end of the frame.
    bool IsDestroyed() const { return destroyPending_; }

    // On an active object the new component gets OnCreate and OnEnable before this returns, and
    // OnStart before its first physics step or frame.
    // @warning A component whose hook removed it at once (DestroyImmediate) is gone when this
    //   returns: do not use the reference then.
    template <class T, class... A>
    T& AddComponent(A&&... args);
    Component& AddComponent(const TypeInfo& type);
    // The first component that is a T (or derives from one), in the order they were added.
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // The same into a list the caller keeps (cleared first), so a frame that asks need not allocate.
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    Component* GetComponent(std::string_view typeName) const;
    const ComponentList& components() const { return components_; }

    std::string DebugName() const override { return Path(); }

    // Engine internals.
    void AddChild(std::unique_ptr<GameObject> child, bool worldPositionStays = false);
    // Room for this many components and children (a copy of a tree knows them up front).
    void Reserve(size_t components, size_t children) {
        components_.reserve(components);
        children_.reserve(children);
    }
    std::unique_ptr<GameObject> DetachChild(GameObject* child);
    // Keeps a name too long to be held in place once for the process, for the copies of this
    // object to share (a template's prototype, when it is built: its names are content's, so
    // there are only so many).
    void KeepName();
    // Named as `from` is: its kept name shared, any other copied (a copy of a prototype).
    void NameAs(const GameObject& from);
    // Tagged as `from` is (SetTag(from.tag()) without looking the tag up again).
    void TagAs(const GameObject& from);

private:
    friend class Scene;
    friend class Component;
    Component& AttachComponent(std::unique_ptr<Component> c, const TypeInfo& type);
    void PropagateActivation(bool parentActive);
    // Component `c` is still the one at index i.
    bool Holds(size_t i, const Component* c) const;
    // Component `c` is still on this object.
    bool Holds(const Component* c) const;
    void EnterScene(Scene* s);

    // The tag every object starts with.
    static const std::string* Untagged();
    // A tag is kept once for the process (Intern): there are only so many.
    void TagWith(const std::string* tag);

    std::string name_;
    const std::string* sharedName_ = nullptr;  // a kept name (KeepName), used instead of name_
    const std::string* tag_ = Untagged();
    uint8_t layer_ = 0;  // 0..31
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyPending_ = false;
    GameObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    Transform transform_;
    ChildList children_;
    ComponentList components_;
};

}  // namespace gw

#include "engine/scene/TypeRegistry.h"
#include "engine/scene/Component.h"

namespace gw {

template <class T, class... A>
T& GameObject::AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *c;
    AttachComponent(std::move(c), TypeRegistry::Of<T>());
    return ref;
}

template <class T>
T* GameObject::GetComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_ && scene_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (auto& ch : children_)
        if (T* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    GetComponentsInChildren(out, includeInactive);
    return out;
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    out.clear();
    // Depth first, this object's own components before each child's, as the list has always run.
    auto walk = [&out, includeInactive](const GameObject& o, auto& self) -> void {
        if (!includeInactive && !o.activeInHierarchy_ && o.scene_) return;
        for (auto& c : o.components_)
            if (T* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (auto& ch : o.children_) self(*ch, self);
    };
    walk(*this, walk);
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
}

}  // namespace gw
