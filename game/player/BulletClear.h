#pragma once
// The clearing wave: a trigger circle on the character's child 1 that grows after an absorbed
// hit and takes the bullets it touches out of play, then switches itself off.
#include "engine/physics/CircleCollider2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class BulletClear : public gw::Component {
public:
    float speed = 10.0f;  // radius growth per game second
    float startingSize = 0.1f;
    float endSize = 100.0f;
    gw::Ref<gw::CircleCollider2D> col;

    // Radius past which the ring drawn at the wave's edge (a sprite renderer on this object, if
    // any) has faded out.
    static constexpr float kRingFadeRadius = 14.0f;

    void Describe(gw::Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnPhysicsStep() override;
    void OnTrigger(gw::Collider& other) override;

private:
    void UpdateRing(bool visible);
};
