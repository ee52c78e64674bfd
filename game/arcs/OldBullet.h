#pragma once
// The arc spawner's bullet: a separate instance of its template (never pooled), set up once when
// fired, flying straight at a constant speed by kinematic moves, bouncing off walls a limited
// number of times while it may, and destroyed when it hits the player, leaves the camera view,
// outlives its lifetime, uses up its bounces or was never set up, and when an intermission begins
// or the player dies.
//
// A hit takes the player's whole gem trail, or with an empty trail is KillPlayer("Bullet"). A
// player that is dead or invincible ignores the hit entirely, trail included, as it does every
// other hit; the bullet goes either way. Another kind of player (a test character) takes the hit
// through BulletTarget.
//
// Its body is a light dynamic one moved to a point every step: a contact with the player shoves
// the player no more than a scripted bullet does (a kinematic body would launch it), and walls
// report their contacts with normals.
//
// Layers: a bullet that may bounce flies on "BouncingBullet" (it meets walls and the player),
// one that may not on "Bullet" (the player only); settings.json keeps walls and the player apart,
// so walls never hold the player inside the view.
#include <cstdint>

#include "engine/math/Math.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class DragPlayer;
class ExperimentalPathing;

class OldBullet : public gw::Component {
public:
    enum class movementType : int32_t { Angular = 0, Directional = 1, Homing = 2 };

    // The layer numbers settings.json names "BouncingBullet" and "Bullet".
    static constexpr int kBouncingLayer = 11;
    static constexpr int kFlyingLayer = 9;

    bool initialized = false;
    bool move = true;
    float speed = 5;
    int32_t allowedBounces = 3;
    bool canBounce = true;
    float lifeTime = 7.5f;
    gw::vec2 target{0, 0};
    gw::Ref<gw::Rigidbody2D> rb;
    gw::Ref<ExperimentalPathing> ePathing;
    movementType curMovement = movementType::Angular;
    gw::vec2 curDirection{0, 0};
    int32_t bounceCount = 0;
    float lifeStart = 0;
    gw::Ref<gw::SpriteRenderer> sr;

    // Sets the bullet up for flight and returns its own object. The direction is fixed here:
    // Angular flies against the bullet's up axis (the spawner points it back at the arc's
    // centre), Directional against the course's direction of travel, Homing at the player's
    // position now (with no player in the scene, at the last target set: the origin at first). A
    // Homing bullet with its target exactly on its position has nothing to aim at and flies as an
    // Angular one, so it never stands still or flies along an undefined direction.
    gw::Ref<gw::GameObject> BulletSetup(bool bounce, float curSpeed, movementType mt);
    // 0, 1 or 2; anything else is Angular.
    void SetMovementType(int32_t i);
    void setTarget(gw::Ref<gw::GameObject> t);

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnEnable() override;
    void OnFrame() override;
    void OnPhysicsStep() override;
    void OnCollision(const gw::Collision& c) override;

    // True when the renderer's bounding box lies at least partly inside the camera's view.
    static bool VisibleFromCamera(const gw::SpriteRenderer& renderer, const gw::Camera& camera);

private:
    void Bounce(const gw::Collision& c);
    void HitPlayer(gw::GameObject& player);
    bool InView() const;
    void End();

    gw::Ref<DragPlayer> player_;  // the character it was fired at
};
