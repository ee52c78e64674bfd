/*
 * Runs an expanding ring through the component's own enabled state: enabling starts it, physics
 * steps widen it, and disabling resets it. The collider's radius is the only progress kept, and
 * UpdateRing derives the ring's size and opacity from it.
 */
#include "game/player/BulletClear.h"

#include <algorithm>

#include "engine/app/Engine.h"
#include "engine/scene/Fields.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/render/SpriteRenderer.h"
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
    UpdateRing(true);
}

void BulletClear::OnPhysicsStep() {
    if (!col) return;
    if (col->radius > endSize) SetEnabled(false);
    col->radius += speed * Time::deltaTime();
    // Once the wave has been switched off above, the ring has to stay hidden, so its visibility
    // follows enabled() instead of a plain true.
    UpdateRing(enabled());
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
    UpdateRing(false);
}

void BulletClear::UpdateRing(bool visible) {
    SpriteRenderer* ring = GetComponent<SpriteRenderer>();
    if (!ring || !col) return;
    ring->SetEnabled(visible);
    ring->size = vec2(2.0f * col->radius);
    // Radius 7 gives alpha 0.5; from 14 on the clamp holds it at 0.
    ring->color.a = std::clamp(1.0f - col->radius / kRingFadeRadius, 0.0f, 1.0f);
}
