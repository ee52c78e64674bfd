#include "game/player/AnimController.h"

#include "engine/anim/Animator.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"

using namespace gw;

namespace {
const char* const kDirectionTriggers[] = {"Up", "Down", "Left", "Right"};
}

void AnimController::Describe(Fields& f) { f("anim", anim); }

void AnimController::Bind(Methods& m) {
    m("Run", &AnimController::Run);
    m("Bomb", &AnimController::Bomb);
    m("Up", &AnimController::Up);
    m("Down", &AnimController::Down);
    m("Left", &AnimController::Left);
    m("Right", &AnimController::Right);
    m("Death", &AnimController::Death);
}

void AnimController::OnStart() {
    if (!anim) anim = GetComponentInChildren<Animator>(true);
}

void AnimController::Run() { Trigger("Start"); }
void AnimController::Bomb() { Trigger("Bomb"); }
void AnimController::Up() { Trigger("Up"); }
void AnimController::Down() { Trigger("Down"); }
void AnimController::Left() { Trigger("Left"); }
void AnimController::Right() { Trigger("Right"); }
void AnimController::Death() { Trigger("Death"); }

void AnimController::Trigger(const char* name) {
    // The course may call before our first frame.
    if (!anim) anim = GetComponentInChildren<Animator>(true);
    Animator& a = *anim;
    // The course sets its direction every frame and a trigger stays set until a transition
    // takes it, so a direction left over from before a turn would pull the run animation back.
    for (const char* d : kDirectionTriggers)
        if (std::string_view(d) == name) {
            for (const char* other : kDirectionTriggers)
                if (other != d) a.ResetTrigger(other);
            break;
        }
    a.SetTrigger(name);
}
