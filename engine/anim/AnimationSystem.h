#pragma once
// Advances every enabled, active Animator once per frame (frame step 7) in creation order, applying
// its clips and firing its events. Animators register themselves while enabled and active.
#include <cstdint>
#include <vector>

#include "engine/core/EngineSystem.h"
#include "engine/scene/Object.h"

namespace gw {

class Animator;
class Clock;

class AnimationSystem : public EngineSystem {
public:
    // Animators in "unscaled" mode read the clock's unscaled delta; it must outlive the system.
    explicit AnimationSystem(const Clock& clock) : clock_(clock) {}
    void Animate(float dt) override;
    void SceneUnloading(Scene&) override { animators_.clear(); }

    void Register(Animator* a);
    void Unregister(Animator* a);
    size_t count() const { return animators_.size(); }

private:
    struct Entry {
        uint64_t serial;
        Ref<Animator> animator;
    };
    const Clock& clock_;
    std::vector<Entry> animators_;  // by creation serial
    std::vector<Entry> pass_;       // this frame's copy: events may enable or disable animators
};

}  // namespace gw
