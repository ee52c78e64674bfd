/*
 * Moves the ghost between two marker objects and plays its attack. Entering plays its sound and
 * glides to the in-view marker; leaving attacks first, waits, then glides to the out-of-view
 * marker. Both share Glide, and neither stops the other, so let one finish before starting the
 * next.
 */
#include "game/enemies/GhostController.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/app/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Methods.h"

void GhostController::Describe(gw::Fields& f) {
    f("exitSpeed", exitSpeed);
    f("entranceSpeed", entranceSpeed);
    f("inViewLocation", inViewLocation);
    f("outOfViewLocation", outOfViewLocation);
    f("topAnim", topAnim);
    f("midAnim", midAnim);
    f("botAnim", botAnim);
}

void GhostController::Bind(gw::Methods& m) {
    m("Attack", &GhostController::Attack);
    m("EnterScreen", &GhostController::EnterScreen);
    m("ExitScreen", &GhostController::ExitScreen);
    m("EnterScreenSequence", &GhostController::EnterScreenSequence);
    m("ExitScreenSequence", &GhostController::ExitScreenSequence);
}

void GhostController::Attack() { midAnim->Play("Attack"); }
void GhostController::EnterScreen() { StartSequence(EnterScreenSequence()); }
void GhostController::ExitScreen() { StartSequence(ExitScreenSequence()); }

// Covers a share of the remaining gap each frame, so the ghost slows as it nears and stops within
// one unit of the target, not exactly on it. With rate 3 and a 0.02 s frame the share is 0.06: a
// gap of 10 shrinks to 9.4.
gw::Sequence GhostController::Glide(gw::Ref<gw::GameObject> target, float rate) {
    for (;;) {
        gw::vec3 here = transform().position();
        // Read anew each frame, so a marker that moves is followed.
        gw::vec3 there = target->transform().position();
        // The distance test looks at the plane only; z follows along while gliding.
        if (glm::distance(gw::vec2(here), gw::vec2(there)) <= 1.0f) co_return;
        float fraction = std::clamp(rate * gw::Time::deltaTime(), 0.0f, 1.0f);
        transform().SetPosition(here + (there - here) * fraction);
        co_await gw::NextFrame{};
    }
}

gw::Sequence GhostController::EnterScreenSequence() {
    // The ghost is heard as it comes: its own sound, set on its object in the scene.
    if (auto* voice = GetComponent<gw::AudioSource>()) voice->Play();
    co_await Glide(inViewLocation, entranceSpeed);
}

gw::Sequence GhostController::ExitScreenSequence() {
    Attack();
    // Gives the attack a second to show before the ghost starts to move away.
    co_await gw::RealSeconds(1);
    co_await Glide(outOfViewLocation, exitSpeed);
}
