#pragma once
// A pooled, scripted bullet. The pattern that fires it places it, gives it a speed, its bullet
// tag's script and a parameter, and calls Activate. Every physics step it drives its body toward
// heading x speed (plus an optional drift along the camera's up axis) and checks the view: a
// bullet that leaves the view after being seen, or outlives the pool's lifespan unseen, returns
// to the pool and counts as avoided. Touching the player kills (or hurts) the player and returns.
//
// Heading h is the rotation with Euler angles (270 - h, 270, 0): forward (sin h, cos h, 0), right
// axis into the screen; a turn by a degrees clockwise is a rotation by -a about the local right
// axis. The sprite sits on a child turned back to face the camera.
#include <array>
#include <cstdint>

#include "engine/math/Bounds.h"
#include "engine/scene/Component.h"
#include "game/patterns/PatternTypes.h"

class BulletPattern;
class BulletManager;
struct BulletList;
namespace gw {
class Rigidbody2D;
class SpriteRenderer;
class Camera;
}  // namespace gw

class Bullet : public gw::Component {
public:
    // What every bullet's step reads, worked out once per physics step: the pool, the camera's up
    // axis (for the drift) and its planes (for the view test).
    struct StepContext {
        BulletManager* pool = nullptr;
        gw::vec3 camUp{0, 1, 0};
        const std::array<gw::Plane, 6>* planes = nullptr;  // null: no main camera, nothing is seen
        static StepContext Current();
    };

    gw::Ref<gw::GameObject> go;
    gw::Transform* tform = nullptr;  // its own transform
    gw::Ref<gw::Rigidbody2D> rb;
    float speed = 5;
    float verticalSpeed = 0;
    bool useVertical = false;
    float lifetime = 0;
    PrevRotWrapper prw;
    BulletScript actions = std::make_shared<const std::vector<BulletAction>>();
    float param = 0;
    int32_t actionIndex = 0;
    gw::Ref<BulletPattern> master;
    bool wasVisible = false;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnCreate() override;
    void OnStart() override { started_ = true; }
    // Pooled bullets are stepped by their pool's single pass (BulletManager::OnPhysicsStep);
    // only a bullet made outside a pool steps itself.
    void OnPhysicsStep() override;
    // One step of flight: steer the body, age, test the view, leave when due.
    void StepFlight(const StepContext& ctx);
    // True when the engine would run this bullet's physics-step hook now.
    bool Steps() const { return inFlight_ && started_ && isActiveAndEnabled(); }
    void OnCollision(const gw::Collision& c) override;
    void OnDisable() override;

    void Activate();
    void Deactivate();
    // Contact with another object: the player is hit ("Bullet") and the bullet always goes.
    void HitPlayer(gw::GameObject& other);
    bool InFlight() const { return inFlight_; }

    // The view test; tests without a renderer may replace it.
    using ViewTest = bool (*)(Bullet&);
    static inline ViewTest viewTest = nullptr;
    static bool VisibleFromCamera(const gw::SpriteRenderer& renderer, const gw::Camera& camera);

    // Where it is kept in its pool (set by the pool when it is made).
    int32_t poolIndex = -1;
    int32_t poolSlot = -1;

    // Velocity the bullet is steering toward this step.
    gw::vec2 DesiredVelocity() const { return DesiredVelocity(StepContext::Current().camUp); }
    gw::vec2 DesiredVelocity(const gw::vec3& camUp) const;
    // Whether its renderer's bounds meet the view (or what viewTest says).
    bool InView(const StepContext& ctx);

private:
    gw::Sequence RunActions(bool inBlock);
    gw::Sequence ChangeDirection(int32_t i);
    gw::Sequence ChangeSpeed(int32_t i, bool isVertical);
    enum class Next { Go, Wait, AwaitTurn, AwaitSpeed, AwaitVertical, Block, End, Stop };
    // Runs the action at actionIndex as far as it goes without waiting; says what comes next.
    Next Step(bool inBlock, double& seconds);
    void FaultScript(const std::string& what);

    bool inFlight_ = false;
    bool started_ = false;
    bool scriptFaulted_ = false;
    gw::Ref<gw::SpriteRenderer> renderer_;
    // The sprite's quad in this bullet's own space (its transform a child of ours, or ours):
    // centre and the two half axes before the draw size. Kept until the sprite transform moves.
    const gw::Transform* spriteT_ = nullptr;
    uint32_t spriteVersion_ = 0;
    bool spriteLocal_ = false;  // false: the renderer sits elsewhere, ask it for its bounds
    gw::vec3 spriteCentre_{0}, spriteX_{0}, spriteY_{0};
};

// Heading helpers shared by the pattern and its bullets.
namespace heading {
// The rotation for absolute heading h (degrees, 0 up, clockwise).
gw::quat Absolute(float h);
// `r` turned clockwise by a degrees (about its own right axis): r * Clockwise(a).
gw::quat Turn(const gw::quat& r, float a);
gw::quat Clockwise(float a);
// The signed turn (degrees, clockwise positive) that points `forward` along `toTarget` in the
// screen plane, measured the way the language defines it (unsigned angle, side from the up axis).
float TurnToward(const gw::vec3& forward, const gw::vec3& up, const gw::vec3& toTarget);

// glm::slerp(from, to, a) with the part that depends only on the pair (the sign, the angle and
// its sine) worked out once: a turn over many steps then costs two sines a step instead of an
// arccosine and three. The same operations in the same order, so the very same rotations.
class Slerp {
public:
    Slerp(const gw::quat& from, const gw::quat& to);
    gw::quat operator()(float a) const;

private:
    gw::quat x_, z_;
    float angle_ = 0, sinAngle_ = 1;
    bool linear_ = false;
};
}  // namespace heading
