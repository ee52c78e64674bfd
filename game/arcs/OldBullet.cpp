#include "game/arcs/OldBullet.h"

#include <cmath>

#include "engine/app/Engine.h"
#include "engine/physics/Collision.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Scene.h"
#include "engine/time/Clock.h"
#include "game/common/BulletTarget.h"
#include "game/common/Heading.h"
#include "game/course/ExperimentalPathing.h"
#include "game/player/DragPlayer.h"

namespace {
constexpr float kStep = static_cast<float>(gw::Clock::kPhysicsStep);
// Closer than this the player gives a Homing bullet no direction to fly.
constexpr float kNoDirection = 1e-5f;

gw::vec2 Flat(const gw::vec3& v) { return {v.x, v.y}; }
}  // namespace

void OldBullet::Describe(gw::Fields& f) {
    f("initialized", initialized);
    f("move", move);
    f("speed", speed);
    f("allowedBounces", allowedBounces);
    f("canBounce", canBounce);
    f("lifeTime", lifeTime);
    f("target", target);
    f("rb", rb);
    f("ePathing", ePathing);
    f("curMovement", curMovement);
    f("curDirection", curDirection);
    f("bounceCount", bounceCount);
    f("lifeStart", lifeStart);
    f("sr", sr);
}

void OldBullet::Bind(gw::Methods& m) {
    m("BulletSetup", &OldBullet::BulletSetup);
    m("SetMovementType", &OldBullet::SetMovementType);
    m("setTarget", &OldBullet::setTarget);
}

void OldBullet::OnEnable() {
    rb = GetComponent<gw::Rigidbody2D>();
    if (gw::Rigidbody2D* body = rb.Get()) body->gravityScale = 0;
    sr = GetComponent<gw::SpriteRenderer>();
    if (!sr) sr = gameObject().GetComponentInChildren<gw::SpriteRenderer>();
    lifeStart = static_cast<float>(gw::Time::time());
}

gw::Ref<gw::GameObject> OldBullet::BulletSetup(bool bounce, float curSpeed, movementType mt) {
    curMovement = mt;
    speed = curSpeed;
    canBounce = bounce;
    gw::Scene& scene = *gameObject().scene();
    if (gw::GameObject* player = scene.FindWithTag("Player")) {
        target = Flat(player->transform().position());
        player_ = player->GetComponent<DragPlayer>();
    }
    gw::GameObject* course = scene.FindWithTag("PathController");
    ePathing = course ? course->GetComponent<ExperimentalPathing>() : nullptr;

    gw::Transform& t = transform();
    movementType how = mt;
    gw::vec2 toTarget = target - Flat(t.position());
    if (how == movementType::Homing && glm::length(toTarget) < kNoDirection) how = movementType::Angular;
    switch (how) {
        case movementType::Homing:
            t.SetRotation(Heading::UpAlong(toTarget));
            curDirection = glm::normalize(Flat(t.up()));
            break;
        case movementType::Directional: {
            // Against the course's travel: the bullets drift with the scenery.
            ExperimentalPathing* path = ePathing.Get();
            auto dir = path ? path->curDirection : ExperimentalPathing::Directions::Up;
            curDirection = -Flat(ExperimentalPathing::DirectionVector(dir));
            break;
        }
        case movementType::Angular:
            if (curDirection == gw::vec2(0, 0)) curDirection = -Flat(t.up());
            break;
    }
    initialized = true;
    return &gameObject();
}

void OldBullet::SetMovementType(int32_t i) {
    curMovement = i >= 0 && i <= 2 ? static_cast<movementType>(i) : movementType::Angular;
}

void OldBullet::setTarget(gw::Ref<gw::GameObject> t) {
    if (gw::GameObject* o = t.Get()) target = Flat(o->transform().position());
}

void OldBullet::OnFrame() {
    if (gw::Time::time() > static_cast<double>(lifeStart) + static_cast<double>(lifeTime)) End();
    // The obelisks go at the start of an intermission (a quiet stretch) and at the player's
    // death; their arcs, which may bounce about the view for seconds, go with them rather than
    // shoot a player at the boat or one just revived by a continue.
    else if (ExperimentalPathing* path = ePathing.Get(); path && path->Intermission)
        End();
    else if (DragPlayer* p = player_.Get(); p && p->dead)
        End();
}

void OldBullet::OnPhysicsStep() {
    if (gameObject().IsDestroyed()) return;  // already ended this frame
    if (!initialized) End();                 // the rest of the step still runs
    if (move) {
        if (gw::Rigidbody2D* body = rb.Get()) {
            // Moved to a point each step, never by a velocity of its own: what a contact pushed
            // into it (a wall shoving it back out) must not carry it off its line.
            if (body->velocity() != gw::vec2(0, 0)) body->SetVelocity({0, 0});
            body->MovePosition(Flat(transform().position()) + curDirection * speed * kStep);
        }
        if (!InView()) End();
    }
    if (ExperimentalPathing* path = ePathing.Get()) {
        auto d = path->curDirection;
        // Once the course has run sideways the bullet never bounces again.
        if (d == ExperimentalPathing::Directions::Left || d == ExperimentalPathing::Directions::Right)
            canBounce = false;
    }
    int layer = canBounce ? kBouncingLayer : kFlyingLayer;
    if (gameObject().layer() != layer) gameObject().SetLayer(layer);
}

void OldBullet::OnCollision(const gw::Collision& c) {
    if (gameObject().IsDestroyed() || !c.collider) return;
    gw::GameObject& other = c.gameObject();
    if (other.CompareTag("Wall") && canBounce) {
        Bounce(c);
    } else if (other.CompareTag("Player")) {
        End();
        HitPlayer(other);
    }
}

void OldBullet::Bounce(const gw::Collision& c) {
    // The normal of the first contact point; reflecting about it is the same for either sign.
    gw::vec2 n = c.contacts.empty() ? -curDirection : c.contacts.front().normal;
    float len = glm::length(n);
    if (len > 0) n /= len;
    // The body keeps no velocity of its own (see OnPhysicsStep): the reflection is the bullet's
    // direction alone.
    curDirection = curDirection - 2.0f * glm::dot(curDirection, n) * n;
    ++bounceCount;
    if (bounceCount >= allowedBounces) End();
}

void OldBullet::HitPlayer(gw::GameObject& other) {
    if (DragPlayer* player = other.GetComponent<DragPlayer>()) {
        if (player->dead || player->invincible) return;
        if (player->gemsCollected.empty()) {
            player->KillPlayer(DragPlayer::kBulletDeath);
            return;
        }
        gw::Scene& scene = *gameObject().scene();
        while (!player->gemsCollected.empty()) {
            gw::Ref<gw::GameObject> gem = player->gemsCollected.front();
            player->gemsCollected.erase(player->gemsCollected.begin());
            if (gw::GameObject* g = gem.Get()) scene.Destroy(g);
        }
        return;
    }
    if (BulletTarget* t = other.GetComponent<BulletTarget>()) t->HitByBullet();
}

bool OldBullet::VisibleFromCamera(const gw::SpriteRenderer& renderer, const gw::Camera& camera) {
    return camera.IsVisible(renderer.bounds());
}

bool OldBullet::InView() const {
    const gw::Camera* camera = gw::Camera::main();
    if (!camera) return false;  // no view to be in
    if (const gw::SpriteRenderer* r = sr.Get()) return VisibleFromCamera(*r, *camera);
    // Without a sprite the bullet's position stands for it.
    return camera->IsVisible(gw::Bounds(transform().position(), gw::vec3(0)));
}

void OldBullet::End() { gameObject().scene()->Destroy(&gameObject()); }
