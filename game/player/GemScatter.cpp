/*
 * Moves one object along its own velocity by the real clock, spinning, shrinking and fading it
 * until its life runs out and it destroys itself.
 */
#include "game/player/GemScatter.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Engine.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Scene.h"

using namespace gw;

void GemScatter::Describe(Fields& f) {
    f("velocity", velocity);
    f("spin", spin);
    f("life", life);
    f("drag", drag);
}

void GemScatter::OnFrame() {
    const double now = Time::realtimeSinceStartup();
    if (born_ < 0) {
        born_ = last_ = now;
        scale_ = transform().localScale();
        if (auto* sr = GetComponent<SpriteRenderer>()) alpha_ = sr->color.a;
    }
    const float dt = static_cast<float>(now - last_);
    last_ = now;
    const float age = static_cast<float>(now - born_);
    if (age >= life || life <= 0) {
        gameObject().scene()->Destroy(&gameObject());
        return;
    }
    // Exponential decay slows it equally at any frame rate: with drag 3, about 22% of the speed is
    // left after half a second.
    velocity *= std::exp(-drag * dt);
    Transform& t = transform();
    t.SetPosition(t.position() + vec3(velocity * dt, 0.0f));
    t.SetRotation(RotationZ(spin * dt) * t.rotation());
    // Halfway through its life left is 0.5, so the scale is 0.7 of the starting one and the alpha
    // a quarter.
    const float left = 1.0f - age / life;
    t.SetLocalScale(scale_ * (0.4f + 0.6f * left));
    if (auto* sr = GetComponent<SpriteRenderer>()) sr->color.a = alpha_ * left * left;
}
