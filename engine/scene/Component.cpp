/*
 * Delivers the enable and disable hooks when a component's flag changes, ties running sequences to
 * the component that owns them, and tells the scene when frame or physics calls are switched.
 * live_ records which of the two hooks came last, and sequences_ lists the handles that the
 * destructor and StopAllSequences() hand to the scheduler.
 */
#include "engine/scene/Component.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Scene.h"
#include "engine/sequence/Scheduler.h"

namespace gw {

Component::~Component() {
    // Without sequences the scheduler is not asked for at all.
    if (sequences_.empty()) return;
    StopAllSequences();
    // What is left is executing right now (it destroyed its own owner): it ends at its next wait
    // and must not reach back to this component then.
    Scheduler& s = Scheduler::Current();
    for (SequenceHandle h : sequences_) s.Disown(h);
}

Transform& Component::transform() const { return object_->transform(); }

const Services& Component::services() const {
    Scene* s = object_ ? object_->scene() : nullptr;
    return s ? s->services() : Services::None();
}

const std::string& Component::TypeName() const { return type_->name(); }

std::string Component::DebugName() const {
    return (object_ ? object_->Path() : std::string("(detached)")) + " (" + (type_ ? type_->name() : "?") + ")";
}

void Component::SetEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    // On an inactive object just the flag changes; no hook runs now.
    if (!object_ || !object_->activeInHierarchy()) return;
    if (e && !live_) {
        // Set before the hook runs, so a SetEnabled() call made inside OnEnable sees the new
        // state: disabling there delivers OnDisable at once, nested in the outer call.
        live_ = true;
        Scene::Guard(*this, "OnEnable", [this] { OnEnable(); });
        // OnStart is owed once, so a component enabled again after it has started is not queued.
        if (!started_ && object_->scene()) object_->scene()->QueueStart(this);
    } else if (!e && live_) {
        live_ = false;
        Scene::Guard(*this, "OnDisable", [this] { OnDisable(); });
    }
}

SequenceHandle Component::StartSequence(Sequence seq) {
    if (!object_ || !object_->activeInHierarchy()) {
        Log::Warning("{}: cannot start a sequence while the object is inactive", DebugName());
        return {};
    }
    return Scheduler::Current().Start(std::move(seq), this);
}

SequenceHandle Component::StartSequence(std::string_view name) {
    const BoundMethod* m = type().FindMethod(name);
    if (!m || !m->startsSequence) throw EngineError(TypeName() + " has no sequence named " + std::string(name));
    if (!object_ || !object_->activeInHierarchy()) {
        Log::Warning("{}: cannot start sequence {} while the object is inactive", DebugName(), name);
        return {};
    }
    return m->start(*this, NoArguments());
}

void Component::StopSequence(SequenceHandle h) {
    if (Scheduler::Current().OwnerOf(h) == this) Scheduler::Current().Stop(h);
}

void Component::StopAllSequences() {
    if (!sequences_.empty()) Scheduler::Current().StopGroup(sequences_);
}

void Component::UntrackSequence(SequenceHandle h) {
    auto it = std::find(sequences_.begin(), sequences_.end(), h);
    if (it != sequences_.end()) sequences_.erase(it);
}

}  // namespace gw

namespace gw {

void Component::SetReceivesFrames(bool on) {
    if (wantsFrame_ == on) return;
    wantsFrame_ = on;
    // True names the frame hook, false the physics-step hook; a component without a scene just
    // keeps the flag.
    if (object_ && object_->scene()) object_->scene()->HookChanged(this, true);
}

void Component::SetReceivesPhysicsSteps(bool on) {
    if (wantsPhysicsStep_ == on) return;
    wantsPhysicsStep_ = on;
    if (object_ && object_->scene()) object_->scene()->HookChanged(this, false);
}

}  // namespace gw
