/*
 * Eases the boat every frame toward one of two goals, the waiting place or, once StartFinish has
 * set finished, the final destination, where the boat switches itself off. The position held on
 * enabling is put back on disabling, so each use starts from the same place. Touches and pointer
 * presses both end in PromptGemCollection, which opens the menu on the object tagged "Shop".
 */
#include "game/course/GemBoatController.h"

#include <algorithm>

#include "engine/app/Engine.h"
#include "engine/scene/Methods.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Text.h"
#include "game/progress/DeathMenuShow.h"

void GemBoatController::Describe(gw::Fields& f) {
    f("waitingDestination", waitingDestination);
    f("FinalDestination", FinalDestination);
    f("startingPostion", startingPostion);
    f("speed", speed);
    f("finished", finished);
    f("gemCounter", gemCounter);
}

void GemBoatController::Bind(gw::Methods& m) {
    m("StartFinish", &GemBoatController::StartFinish);
    m("PromptGemCollection", &GemBoatController::PromptGemCollection);
}

void GemBoatController::OnEnable() { startingPostion = transform().position(); }

// Undoes one visit: with finished cleared, the boat heads for waitingDestination again when next
// enabled.
void GemBoatController::OnDisable() {
    transform().SetPosition(startingPostion);
    finished = false;
}

void GemBoatController::OnFrame() {
    gw::Transform& t = transform();
    // Share of the remaining distance covered this frame: speed 2 at 0.02 s gives 0.04. The clamp
    // keeps a long frame from overshooting the goal.
    float fraction = std::clamp(speed * gw::Time::deltaTime(), 0.0f, 1.0f);
    if (finished) {
        gw::vec3 goal = FinalDestination->transform().position();
        t.SetPosition(glm::mix(t.position(), goal, fraction));
        // Easing slows near the goal and may not reach it exactly, so being within 2 units counts
        // as arrived.
        if (glm::distance(t.position(), goal) < 2.0f) {
            gameObject().SetActive(false);
            return;
        }
    } else {
        t.SetPosition(glm::mix(t.position(), waitingDestination->transform().position(), fraction));
    }
    // A touch that begins on any boat opens the shop (the ray from the camera is a point query).
    if (gw::Input::touchCount() > 0 && gw::Input::GetTouch(0).phase == gw::TouchPhase::Began) {
        gw::Camera* cam = gw::Camera::main();
        if (!cam) return;
        gw::vec2 screen = gw::Input::GetTouch(0).position;
        gw::vec3 world = cam->ScreenToWorld({screen.x, screen.y, 10.0f});
        gw::Collider* hit = gw::Physics2D::OverlapPoint({world.x, world.y});
        // The hit may be another boat's collider, since only the tag is compared.
        if (hit && hit->gameObject().CompareTag("CollectionBoat")) PromptGemCollection();
    }
}

void GemBoatController::OnPointerDown() { PromptGemCollection(); }

void GemBoatController::PromptGemCollection() {
    gw::GameObject* shop = gameObject().scene()->FindWithTag("Shop");
    if (!shop) throw gw::EngineError("no object tagged \"Shop\"");
    gw::Ref<DeathMenuShow>(shop->GetComponent<DeathMenuShow>())->ShowDeathMenu();
}
