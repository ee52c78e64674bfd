/*
 * Carries out the steps of an obelisk's life on its objects. PauseAnimation halts the animator and
 * enables the CyclePatterns above it, which calls ContinueAnimation when it starts its last
 * pattern; DestroySelf then ends the obelisk.
 */
#include "game/enemies/ObeliskAnimation.h"

#include "engine/anim/Animator.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Scene.h"
#include "game/enemies/CyclePatterns.h"

void ObeliskAnimation::Describe(gw::Fields& f) {
    f("top", top);
    f("bot", bot);
}

void ObeliskAnimation::Bind(gw::Methods& m) {
    m("ContinueAnimation", &ObeliskAnimation::ContinueAnimation);
    m("ToggleTop", &ObeliskAnimation::ToggleTop);
    m("ToggleBot", &ObeliskAnimation::ToggleBot);
    m("PauseAnimation", &ObeliskAnimation::PauseAnimation);
    m("DestroySelf", &ObeliskAnimation::DestroySelf);
}

void ObeliskAnimation::ToggleTop() { top->SetActive(!top->activeInHierarchy()); }
void ObeliskAnimation::ToggleBot() { bot->SetActive(!bot->activeInHierarchy()); }

void ObeliskAnimation::PauseAnimation() {
    if (auto* anim = GetComponent<gw::Animator>()) anim->SetEnabled(false);
    // The patterns' component sits higher up the obelisk, so it is looked for among the parents.
    gw::Ref<CyclePatterns>(gameObject().GetComponentInParent<CyclePatterns>())->SetEnabled(true);
}

void ObeliskAnimation::ContinueAnimation() {
    if (auto* anim = GetComponent<gw::Animator>()) anim->SetEnabled(true);
}

// Destroys the object two levels up, so the whole obelisk goes and not just its animated part. A
// shallower hierarchy throws.
void ObeliskAnimation::DestroySelf() {
    gw::GameObject* p = gameObject().parent();
    gw::GameObject* root = p ? p->parent() : nullptr;
    if (!root) throw gw::EngineError("DestroySelf: no object two levels up");
    root->scene()->Destroy(root);
}
