#include "game/enemies/EnemyController.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Engine.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Scene.h"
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

gw::quat EnemyController::FacingRotation(gw::vec3 from, gw::vec3 to) {
    float angle = std::atan2(to.y - from.y, to.x - from.x) * 57.29578f + 90.0f;
    return gw::RotationZ(angle);
}

void EnemyController::OnFrame() {
    gw::Transform& t = transform();
    gw::quat target = FacingRotation(t.position(), player->transform().position());
    float fraction = std::clamp(gw::Time::deltaTime() * speed, 0.0f, 1.0f);
    t.SetRotation(glm::slerp(t.rotation(), target, fraction));
}

void EnemyController::TakeDamage(int32_t damage) {
    health -= damage;
    if (health <= 0) gameObject().scene()->Destroy(&gameObject());
}

void EnemyController::OnRemove() { es->removeObelisk(&gameObject()); }
