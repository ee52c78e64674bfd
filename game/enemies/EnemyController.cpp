/*
 * Turns an obelisk toward the player a little each frame and destroys it when its health runs out.
 * OnCreate finds the player and the spawner that OnFrame and OnRemove rely on; OnRemove hands the
 * object to the spawner, which corrects its list and count.
 */
#include "game/enemies/EnemyController.h"

#include <algorithm>

#include "engine/app/Engine.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Scene.h"
#include "game/common/Heading.h"
#include "game/enemies/EnemySpawner.h"

void EnemyController::Describe(gw::Fields& f) {
    f("player", player);
    f("speed", speed);
    f("health", health);
    f("es", es);
}

void EnemyController::Bind(gw::Methods& m) { m("TakeDamage", &EnemyController::TakeDamage); }

void EnemyController::OnCreate() {
    player = gameObject().scene()->FindWithTag("Player");
    es = gameObject().GetComponentInParent<EnemySpawner>();
}

void EnemyController::OnFrame() {
    gw::Transform& t = transform();
    gw::quat target = Heading::DownToward(t.position(), player->transform().position());
    // The share of the remaining turn made this frame: speed 1 and a 0.02 s frame give 2 percent.
    // The clamp keeps a long frame from turning past the player.
    float fraction = std::clamp(gw::Time::deltaTime() * speed, 0.0f, 1.0f);
    t.SetRotation(glm::slerp(t.rotation(), target, fraction));
}

void EnemyController::TakeDamage(int32_t damage) {
    health -= damage;
    if (health <= 0) gameObject().scene()->Destroy(&gameObject());
}

void EnemyController::OnRemove() {
    // An enemy set in a scene by hand has no spawner to report to.
    if (EnemySpawner* spawner = es.Get()) spawner->removeObelisk(&gameObject());
}
