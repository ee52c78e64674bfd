/*
 * Keeps animators sorted by creation serial and steps them from a copy of that list. Register and
 * Unregister search by serial, so it must not change while an animator is listed.
 */
#include "engine/anim/AnimationSystem.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/scene/Scene.h"
#include "engine/time/Clock.h"

namespace gw {

void AnimationSystem::Register(Animator* a) {
    uint64_t serial = a->creationSerial();
    auto it = std::lower_bound(animators_.begin(), animators_.end(), serial,
                               [](const Entry& e, uint64_t s) { return e.serial < s; });
    // Registering twice keeps one entry, so an animator advances once per pass.
    if (it != animators_.end() && it->serial == serial) return;
    animators_.insert(it, Entry{serial, a});
}

void AnimationSystem::Unregister(Animator* a) {
    uint64_t serial = a->creationSerial();
    auto it = std::lower_bound(animators_.begin(), animators_.end(), serial,
                               [](const Entry& e, uint64_t s) { return e.serial < s; });
    // An absent animator is ignored, as when SceneUnloading has already emptied the list.
    if (it != animators_.end() && it->serial == serial) animators_.erase(it);
}

void AnimationSystem::Animate(float dt) {
    float unscaled = clock_.unscaledDeltaTime();
    // Grown as a list grows (assign alone takes exactly what it needs, again at every new animator).
    if (animators_.size() > pass_.capacity()) pass_.reserve(std::max(animators_.size(), 2 * pass_.capacity()));
    pass_.assign(animators_.begin(), animators_.end());
    for (const Entry& e : pass_) {
        Animator* a = e.animator.Get();
        // An earlier animator's event may have removed or disabled this one since the copy was
        // taken; one enabled meanwhile waits for the next call.
        if (!a || !a->isActiveAndEnabled()) continue;
        float d = a->updateMode == AnimatorUpdateMode::Unscaled ? unscaled : dt;
        Scene::Guard(*a, "animation", [a, d] { a->Advance(d); });
    }
}

}  // namespace gw
