/*
 * Waits for the animation's closing message and then destroys its object. Nothing here measures
 * time, so a clip that does not send the message leaves the sparkle in place.
 */
#include "game/gems/Sparkle.h"

#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Scene.h"

void Sparkle::Describe(gw::Fields& f) { f("anim", anim); }

void Sparkle::Bind(gw::Methods& m) { m("AlertObservers", &Sparkle::AlertObservers); }

void Sparkle::OnStart() { anim = GetComponent<gw::Animator>(); }

void Sparkle::AlertObservers(std::string_view message) {
    if (message != "AttackAnimationEnded") return;
    if (gw::Scene* s = gameObject().scene()) s->Destroy(&gameObject());
}
