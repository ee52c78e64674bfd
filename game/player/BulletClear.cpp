#include "game/player/BulletClear.h"

#include "engine/app/Engine.h"
#include "engine/data/Fields.h"
#include "engine/physics/Collision.h"
#include "game/patterns/Bullet.h"

using namespace gw;

void BulletClear::Describe(Fields& f) {
    f("speed", speed);
    f("startingSize", startingSize);
    f("endSize", endSize);
    f("col", col);
}

void BulletClear::OnEnable() {
    col = GetComponent<CircleCollider2D>();
    if (!col) return;
    if (!col->enabled()) col->SetEnabled(true);
    col->radius = startingSize;
}

void BulletClear::OnPhysicsStep() {
    if (!col) return;
    if (col->radius > endSize) SetEnabled(false);
    col->radius += speed * Time::deltaTime();
}

void BulletClear::OnTrigger(Collider& other) {
    if (!other.gameObject().CompareTag("Bullet")) return;
    if (auto* bullet = other.gameObject().GetComponent<Bullet>()) bullet->Deactivate();
}

void BulletClear::OnDisable() {
    if (!col) col = GetComponent<CircleCollider2D>();
    if (!col) return;
    col->radius = 0.1f;
    col->SetEnabled(false);
}
