#pragma once
// Base of every behaviour. Override only the hooks you need; see the frame order in Engine.h.
//
// Lifecycle: OnCreate once when the object first becomes active in the hierarchy; OnEnable and
// OnDisable as the component becomes / stops being enabled-and-active; OnStart once before its
// first OnPhysicsStep or OnFrame; OnRemove when the destruction of its object takes effect.
// Deactivating the object stops all of the component's sequences; disabling the component does not.
//
// What every hook can count on:
// - A hook may create, activate, deactivate and destroy anything, its own object included.
//   Destroy takes effect at the end of the frame: until then the object keeps getting its hooks;
//   only tag look-ups stop finding it. A component added during the OnFrame pass gets its first
//   OnFrame in the next frame (after its OnStart).
// - OnFrame and OnPhysicsStep are called only on types that override them, and only while the
//   component receives them (SetReceivesFrames); an override may return through the empty base
//   hook and still gets every later call.
// - A fault (any std::exception, an empty Ref, an index outside its list) ends only the hook that
//   raised it, with one error line naming the object and the component.
// @warning Keep no raw pointer to another object or component across frames: hold a Ref, which
//   reads empty once its target is gone.
// @warning A hook that destroys its own component at once (DestroyImmediate(this)) must return
//   without touching the component again.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Services.h"
#include "engine/core/SmallList.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Sequence.h"

namespace gw {

class GameObject;
class Transform;
class Fields;
class Methods;
class TypeInfo;
class Collider;
struct Collision;

class Component : public Object, public SequenceOwner {
public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const;
    const TypeInfo& type() const { return *type_; }
    const std::string& TypeName() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool e);
    bool isActiveAndEnabled() const { return live_; }

    // Stored fields and bindable methods, each described once.
    virtual void Describe(Fields&) {}
    virtual void Bind(Methods&) {}
    // After its stored fields were read from a scene or template file (its content path), before
    // any hook runs: for components whose messages name the file they came from.
    virtual void OnLoaded(const std::string& /*file*/) {}

    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnStart() {}
    // Called only on components whose type overrides them (decided when the type is registered),
    // so an override may call these empty bases freely.
    virtual void OnFrame() {}
    virtual void OnPhysicsStep() {}
    virtual void OnCollision(const Collision&) {}
    virtual void OnTrigger(Collider&) {}
    virtual void OnPointerDown() {}
    virtual void OnPointerHeld() {}
    virtual void OnPointerUp() {}
    virtual void OnRemove() {}

    // Runs the sequence up to its first wait; it belongs to this component. A component whose
    // object is inactive cannot start one (a warning, and an empty handle).
    SequenceHandle StartSequence(Sequence seq);
    // Starts a sequence this component's type registered under `name` (a bound method
    // returning Sequence). Unknown names are an EngineError.
    SequenceHandle StartSequence(std::string_view name);
    // Stops one of this component's own sequences, with the subtasks it awaits (Sequence.h); the
    // handle of another component's sequence is ignored. A sequence that stops itself ends at its
    // next wait.
    void StopSequence(SequenceHandle h);
    // Stops all of them as one group: none of them runs another step, not even one that awaits
    // another of the group.
    void StopAllSequences();
    // Running sequences of this component, subtasks included.
    size_t SequenceCount() const { return sequences_.size(); }

    // Whether the scene calls OnFrame / OnPhysicsStep on this component: on from the start when its
    // type overrides the hook. A component whose work is done elsewhere for a while (a pooled
    // bullet that its pool steps) switches it off, and on again when it wants the calls back.
    void SetReceivesFrames(bool on);
    void SetReceivesPhysicsSteps(bool on);
    bool receivesFrames() const { return wantsFrame_; }
    bool receivesPhysicsSteps() const { return wantsPhysicsStep_; }

    std::string DebugName() const override;

    // A platform service of this component's scene (the physics world, the renderer...):
    // FindService gives nullptr when there is none (or no scene), Service raises an EngineError.
    template <class T>
    T* FindService() const {
        return services().Find<T>();
    }
    template <class T>
    T& Service(const char* what) const {
        return services().Get<T>(what);
    }

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;

    // Engine internals (the scheduler's bookkeeping).
    void TrackSequence(SequenceHandle h) override {
        // The first in place; past it, room for a few: the children a sequence starts take one block.
        sequences_.push_back(h);
    }
    void UntrackSequence(SequenceHandle h) override;
    std::string SequenceOwnerName() const override { return DebugName(); }

private:
    friend class GameObject;
    friend class Scene;
    const Services& services() const;
    // Every component of every pooled object carries these: packed, flags as bits.
    static constexpr uint32_t kNoSlot = ~uint32_t{0};
    GameObject* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    uint64_t order_ = 0;                                 // creation order in the scene
    uint32_t frameSlot_ = kNoSlot, stepSlot_ = kNoSlot;  // places in the scene's hook lists
    SmallList<SequenceHandle, 1, Recycling<SequenceHandle>> sequences_;
    bool enabled_ : 1 = true;
    bool created_ : 1 = false;
    bool live_ : 1 = false;  // OnEnable delivered and OnDisable not yet
    bool started_ : 1 = false;
    bool startQueued_ : 1 = false;
    bool removed_ : 1 = false;
    bool registered_ : 1 = false;  // in its scene's run order
    bool wantsFrame_ : 1 = true;   // from the type's HookUse when attached
    bool wantsPhysicsStep_ : 1 = true;
};

}  // namespace gw

#include "engine/scene/GameObject.h"

namespace gw {
template <class T>
T* Component::GetComponent() const {
    return object_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return object_->GetComponentInChildren<T>(includeInactive);
}
}  // namespace gw
