#pragma once
// A pooled, scripted bullet. The pattern that fires it places it, gives it a speed, its bullet
// tag's script and a parameter, and calls Activate. Every physics step it drives its body toward
// heading x speed (plus an optional drift along the camera's up axis) and checks the view: a
// bullet that leaves the view after being seen, or outlives the pool's lifespan unseen, returns
// to the pool and counts as avoided. Touching the player kills (or hurts) the player and returns.
//
// Its heading is a 3D rotation (see game/common/Heading.h); the sprite sits on a child turned
// back to face the camera.
#include <array>
#include <cstdint>

#include "engine/physics/Rigidbody2D.h"
#include "engine/math/Bounds.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Component.h"
#include "game/common/Heading.h"
#include "game/patterns/PatternTypes.h"

class Bullet;
class BulletPattern;
class BulletManager;

// A change of a bullet's heading or speed over time (ChangeDirection, ChangeSpeed,
// VerticalChangeSpeed): one update when it begins and one after each physics step until it
// ends. A change the script awaits runs as a routine of the bullet's own; one it does not await
// is stepped by the pool, with all the others, where that routine would have resumed.
struct BulletTween {
    enum class Kind : uint8_t { Turn, Spin, Speed, Vertical };
    Kind kind = Kind::Turn;
    float t = 0, d = 0;             // seconds run, seconds it lasts
    float from = 0, to = 0;         // Speed, Vertical
    gw::quat step{1, 0, 0, 0};      // Spin: the turn each step
    gw::quat end{1, 0, 0, 0};       // Turn: the heading it ends at
    Heading::Slerp turn{end, end};  // Turn: the headings between
    // The update due now; false once the change is over (nothing more follows).
    bool Advance(Bullet& b);
};

class Bullet : public gw::Component {
public:
    // What every bullet's step reads, worked out once per physics step (the pool's pass over its
    // bullets): the pool, the camera's up axis (for the drift) and its planes (for the view test).
    struct StepContext {
        BulletManager* pool = nullptr;
        gw::vec3 camUp{0, 1, 0};
        bool hasCamera = false;  // false: no main camera, nothing is seen
        std::array<gw::Plane, 6> planes{};
        gw::Camera::ViewBox view;                 // the planes as a box, for an unturned camera
        const gw::Transform* flatRoot = nullptr;  // the pool's transform, a root whose world is the identity
        static StepContext Current();
    };

    // What a step reads comes first, with the private values it keeps (below), in a few
    // adjacent cache lines; flags first of all, in the room the base leaves at its end.
    bool useVertical = false;
    bool wasVisible = false;

private:
    bool inFlight_ = false;
    bool started_ = false;
    bool spriteRead_ = false;
    bool spriteLocal_ = false;  // false: no renderer, or one elsewhere (ask it for its bounds)

public:
    gw::Transform* tform = nullptr;  // its own transform
    gw::Ref<gw::Rigidbody2D> rb;
    float speed = 5;
    float verticalSpeed = 0;
    float lifetime = 0;

private:
    bool spriteCentred_ = false;  // the sprite's box is centred on the bullet
    mutable bool headingValid_ = false;
    mutable bool extentValid_ = false;  // also cleared when the sprite is read anew
    bool scriptFaulted_ = false;
    // What a step works out from the heading, kept while the local rotation and scale and the
    // parent (a root, or none) stay as they were: most steps of most bullets only move. Keyed
    // on the bits, so the values are exactly the ones worked out afresh.
    struct HeadingKey {
        gw::quat rot{0, 0, 0, 0};
        gw::vec3 scale{0, 0, 0};
        uint32_t parentVersion = 0;
        const gw::Transform* parent = nullptr;
        bool operator==(const HeadingKey& o) const;
    };
    mutable HeadingKey headingKey_;
    mutable gw::vec3 forward_{0, 0, 1};
    mutable gw::vec3 extent_{0, 0, 0};  // the sprite box's world half extents, slack included
    // Counts the times this bullet's routines were stopped: a change the pool steps for it
    // belongs to the flight it began in.
    uint32_t flight_ = 0;
    int32_t blockDepth_ = 0;  // repeat blocks open in the script
    // Where its body's step values were when last looked up, for the pool to ask for that memory
    // ahead (an address only, never read through).
    const void* bodyHint_ = nullptr;

public:
    gw::Ref<gw::GameObject> go;
    PrevRotWrapper prw;
    float param = 0;
    BulletScript actions = EmptyBulletScript();
    gw::Ref<BulletPattern> master;
    int32_t actionIndex = 0;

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
    void OnRemove() override;

    void Activate();
    void Deactivate();
    // How far into a bullet the values a step reads reach, about (for the pool's prefetching).
    static constexpr size_t kStepBytes = 192;
    const void* bodyHint() const { return bodyHint_; }
    // The pattern that counts this flight among its bullets in flight (Fire, just before
    // Activate); the flight's end tells it.
    void CountIn(BulletPattern* pattern, bool firedByBullet);
    // Contact with another object: one tagged "Player" is hit (its BulletTarget) and the bullet
    // always goes.
    void HitPlayer(gw::GameObject& other);
    bool InFlight() const { return inFlight_; }

    // The view test; tests without a renderer may replace it.
    using ViewTest = bool (*)(Bullet&);
    static inline ViewTest viewTest = nullptr;
    static bool VisibleFromCamera(const gw::SpriteRenderer& renderer, const gw::Camera& camera);

    // Velocity the bullet is steering toward this step.
    gw::vec2 DesiredVelocity(const gw::vec3& camUp) const;
    // Whether its renderer's bounds meet the view (or what viewTest says).
    bool InView(const StepContext& ctx);

private:
    friend class BulletManager;  // keeps where the bullet sits in its pool

    gw::Sequence RunActions(bool inBlock);
    // The change (ChangeDirection, ChangeSpeed, VerticalChangeSpeed) at action i, run as a
    // routine of the bullet's own.
    gw::Sequence RunChange(int32_t i);
    // The change at action i, set up as its first update finds it (a reported bad value or a
    // change with no duration is over at once: false).
    bool MakeChange(int32_t i, BulletTween& tw);
    bool MakeTurn(int32_t i, BulletTween& tw);
    bool MakeSpeed(int32_t i, bool isVertical, BulletTween& tw);
    // A change the script does not await: begun here and handed to the pool to step, or (no
    // pool, or one that would fault) run as a routine of its own.
    void BeginChange(int32_t i);
    enum class Next { Go, Wait, AwaitChange, Block, End, Stop };
    // Runs the action at actionIndex as far as it goes without waiting; says what comes next.
    Next Step(bool inBlock, double& seconds);
    void FaultScript(const std::string& what);
    // "file: bullet tag K, action J (Type): what", logged once per pattern (no throw).
    void ReportScript(int32_t action, const std::string& what);
    std::string ScriptWhere(int32_t action) const;

    // Where it is kept in its pool: set by the pool when it makes the bullet; -1 outside a pool.
    int32_t poolIndex_ = -1;
    int32_t poolSlot_ = -1;
    uint32_t poolTweens_ = 0;           // entries the pool holds for it (those of stopped flights too)
    gw::Ref<BulletManager> tweenPool_;  // the pool holding them
    gw::Ref<BulletPattern> countedIn_;  // the pattern counting this flight
    FrameBudget budget_;                // script actions this frame
    // The sprite as the view test sees it, read at the first test of each flight and kept for
    // the flight (a bullet's sprite does not change while it flies): its quad in this bullet's
    // own space (its transform a child of ours, or ours), centre and the two half axes before
    // the draw size, and half the draw size.
    void ReadSprite();
    gw::Ref<gw::SpriteRenderer> renderer_;
    gw::vec3 spriteCentre_{0}, spriteX_{0}, spriteY_{0};
    gw::vec2 spriteHalf_{0, 0};
    bool fanned_ = false;  // fired by a bullet
    // The key for now; false when the parent has a parent of its own (nothing is kept then).
    bool KeyNow(HeadingKey& key) const;
    // Brings the kept heading values up to date; false when nothing can be kept.
    bool HeadingNow() const;
    gw::vec2 Desired(const gw::vec3& camUp, const gw::vec3& forward) const;
    // The view test with HeadingNow's answer for this step already known.
    bool InView(const StepContext& ctx, bool kept);
    gw::vec3 Forward() const;
};
