#include "engine/scene/Component.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Scene.h"
#include "engine/sequence/Scheduler.h"

namespace gw {

Component::~Component() {
    if (sequences_.empty()) return;
    // A sequence that is executing right now (it destroyed its own owner) ends at its next wait;
    // it must not reach back to this component then.
    auto copy = sequences_;
    Scheduler& s = Scheduler::Current();
    for (auto h : copy) {
        s.Stop(h);
        s.Disown(h);
    }
}

Transform& Component::transform() const { return object_->transform(); }

const std::string& Component::TypeName() const { return type_->name(); }

std::string Component::DebugName() const {
    return (object_ ? object_->Path() : std::string("(detached)")) + " (" + (type_ ? type_->name() : "?") + ")";
}

void Component::SetEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    if (!object_ || !object_->activeInHierarchy()) return;
    if (e && !live_) {
        live_ = true;
        Scene::Guard(*this, "OnEnable", [this] { OnEnable(); });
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
    return m->start(*this, Json::array());
}

void Component::StopSequence(SequenceHandle h) {
    if (Scheduler::Current().OwnerOf(h) == this) Scheduler::Current().Stop(h);
}

void Component::StopAllSequences() {
    // Newest first, by index: stopping untracks the handle (or defers it when it is the one
    // executing now), and copying the list would allocate on every pooled object's return.
    Scheduler& s = Scheduler::Current();
    for (size_t i = sequences_.size(); i-- > 0;) {
        if (i >= sequences_.size()) continue;  // a stop ended several at once
        s.Stop(sequences_[i]);
    }
}

void Component::UntrackSequence(SequenceHandle h) {
    auto it = std::find(sequences_.begin(), sequences_.end(), h);
    if (it != sequences_.end()) sequences_.erase(it);
}

}  // namespace gw
