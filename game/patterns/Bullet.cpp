#include "game/patterns/Bullet.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <set>

#include "engine/app/Engine.h"
#include "engine/data/Methods.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/time/Clock.h"
#include "game/patterns/BulletManager.h"
#include "game/patterns/BulletPattern.h"

namespace heading {

gw::quat Absolute(float h) { return gw::EulerToQuat(gw::vec3(270.0f - h, 270.0f, 0.0f)); }

gw::quat Turn(const gw::quat& r, float a) { return r * glm::angleAxis(-a * gw::kDeg2Rad, gw::vec3(1, 0, 0)); }

float TurnToward(const gw::vec3& forward, const gw::vec3& up, const gw::vec3& toTarget) {
    // In the screen plane: a target off the plane must not tilt the aim.
    gw::vec2 f(forward.x, forward.y), v(toTarget.x, toTarget.y);
    float lf = glm::length(f), lv = glm::length(v);
    if (lf < 1e-6f || lv < 1e-6f) return 0.0f;
    float c = std::clamp(glm::dot(f, v) / (lf * lv), -1.0f, 1.0f);
    float unsignedAngle = std::acos(c) * gw::kRad2Deg;
    // The up axis lies 90 degrees clockwise of forward: a target on that side is a clockwise turn.
    return (up.x * v.x + up.y * v.y) > 0.0f ? unsignedAngle : -unsignedAngle;
}

}  // namespace heading

namespace {
constexpr float kStep = static_cast<float>(gw::Clock::kPhysicsStep);

// Faults of bullets whose pattern is gone.
std::set<std::string>& OrphanFaults() {
    static std::set<std::string> s;
    return s;
}
}  // namespace

void Bullet::Describe(gw::Fields& f) {
    f("speed", speed);
    f("verticalSpeed", verticalSpeed);
    f("useVertical", useVertical);
    f("lifetime", lifetime);
    f("prw", prw);
    f("actions", actions);
    f("param", param);
    f("actionIndex", actionIndex);
    f("master", master);
}

void Bullet::Bind(gw::Methods& m) {
    m("Activate", &Bullet::Activate);
    m("Deactivate", &Bullet::Deactivate);
}

void Bullet::OnCreate() {
    go = &gameObject();
    tform = &transform();
    rb = GetComponent<gw::Rigidbody2D>();
    if (BulletManager* pool = BulletManager::instance.Get()) gameObject().SetParent(&pool->gameObject(), true);
}

gw::vec2 Bullet::DesiredVelocity() const {
    gw::vec3 v = tform->forward() * speed;
    if (useVertical) {
        gw::vec3 up(0, 1, 0);
        if (BulletManager* pool = BulletManager::instance.Get())
            if (gw::GameObject* cam = pool->MainCam.Get()) up = cam->transform().up();
        v += up * verticalSpeed;
    }
    return {v.x, v.y};
}

void Bullet::OnPhysicsStep() {
    if (!inFlight_) return;
    gw::vec2 desired = DesiredVelocity();
    if (gw::Rigidbody2D* body = rb.Get()) {
        // Each step closes (step / mass) of the gap to the desired velocity.
        body->AddForce(desired - body->velocity());
    } else {
        // No body (tests, tools): move as a body of mass = one step would.
        tform->SetPosition(tform->position() + gw::vec3(desired * kStep, 0.0f));
    }
    lifetime += kStep;
    if (InView()) {
        wasVisible = true;
        return;
    }
    BulletManager* pool = BulletManager::instance.Get();
    if (wasVisible || (pool && lifetime > pool->bulletLifespan)) {
        Deactivate();
        if (pool) pool->CountAvoided();
    }
}

bool Bullet::VisibleFromCamera(const gw::SpriteRenderer& renderer, const gw::Camera& camera) {
    return camera.IsVisible(renderer.bounds());
}

namespace {
// The main camera's planes, worked out once per physics step rather than once per bullet.
struct ViewCache {
    uint64_t step = ~0ull;
    gw::Camera* camera = nullptr;
    std::array<gw::Plane, 6> planes;
};
ViewCache g_view;
}  // namespace

bool Bullet::InView() {
    if (viewTest) return viewTest(*this);
    gw::SpriteRenderer* r = renderer_.Get();
    if (!r) {
        r = gameObject().GetComponent<gw::SpriteRenderer>();
        if (!r) r = gameObject().GetComponentInChildren<gw::SpriteRenderer>();
        if (!r) return false;  // nothing to see: it goes when its lifespan is over
        renderer_ = r;
    }
    uint64_t step = gw::Engine::Get().clock().physicsStepCount();
    if (g_view.step != step) {
        g_view.step = step;
        g_view.camera = gw::Camera::main();
        if (g_view.camera) g_view.camera->CalculateFrustumPlanes(g_view.planes);
    }
    if (!g_view.camera) return false;
    return gw::Camera::TestPlanesAABB(g_view.planes, r->bounds());
}

void Bullet::OnCollision(const gw::Collision& c) {
    if (c.collider) HitPlayer(c.gameObject());
}

void Bullet::HitPlayer(gw::GameObject& other) {
    if (!other.CompareTag("Player")) return;
    try {
        if (gw::Component* p = other.GetComponent("DragPlayer")) gw::InvokeMethod(*p, "KillPlayer", {"Bullet"});
    } catch (...) {
        Deactivate();
        throw;
    }
    Deactivate();
}

void Bullet::OnDisable() { Deactivate(); }

void Bullet::Activate() {
    BulletManager* pool = BulletManager::instance.Get();
    if (!inFlight_ && pool) ++pool->bulletCount;
    inFlight_ = true;
    lifetime = 0;
    verticalSpeed = 0;
    useVertical = false;
    scriptFaulted_ = false;
    prw.prevRotationNull = true;
    StartSequence(RunActions());
}

void Bullet::Deactivate() {
    BulletManager* pool = BulletManager::instance.Get();
    if (inFlight_) {
        inFlight_ = false;
        wasVisible = false;
        if (pool) --pool->bulletCount;
    }
    if (pool && poolIndex >= 0 && static_cast<size_t>(poolIndex) < pool->bullets.size()) {
        BulletList& list = pool->bullets[static_cast<size_t>(poolIndex)];
        list.firstFree = std::min(list.firstFree, static_cast<size_t>(poolSlot));
    }
    if (gameObject().activeSelf()) gameObject().SetActive(false);
}

void Bullet::FaultScript(const std::string& what) {
    scriptFaulted_ = true;
    BulletPattern* m = master.Get();
    std::string message =
        fmt::format("{}: bullet script, action {}: {}", m ? m->gameObject().name() : std::string("(pattern gone)"),
                    actionIndex + 1, what);
    bool first = m ? m->ReportOnce(message) : OrphanFaults().insert(message).second;
    if (first) throw gw::EngineError(message);
}

Bullet::Next Bullet::Step(bool inBlock, double& seconds) {
    const std::vector<BulletAction>& acts = *actions;
    if (inBlock && actionIndex >= static_cast<int32_t>(acts.size()))
        throw gw::EngineError("repeat block runs past the end of the bullet script (no matching EndRepeat)");
    const BulletAction& a = gw::At(acts, actionIndex, "bullet actions");
    switch (a.type) {
        case BulletActionType::Wait:
            seconds = static_cast<double>(a.Wait(BulletManager::Get().rank)) * BulletManager::Get().timePerFrame;
            return Next::Wait;
        case BulletActionType::ChangeDirection:
            if (a.waitForChange) return Next::AwaitTurn;
            StartSequence(ChangeDirection(actionIndex));
            return Next::Go;
        case BulletActionType::ChangeSpeed:
            if (a.waitForChange) return Next::AwaitSpeed;
            StartSequence(ChangeSpeed(actionIndex, false));
            return Next::Go;
        case BulletActionType::VerticalChangeSpeed:
            if (a.waitForChange) return Next::AwaitVertical;
            StartSequence(ChangeSpeed(actionIndex, true));
            return Next::Go;
        case BulletActionType::StartRepeat: return Next::Block;
        case BulletActionType::EndRepeat: return Next::End;
        case BulletActionType::Fire:
            if (BulletPattern* m = master.Get()) m->Fire(*tform, a, param, prw);
            return Next::Go;
        case BulletActionType::Deactivate: Deactivate(); return Next::Stop;
    }
    return Next::Go;
}

gw::Sequence Bullet::RunActions() {
    BulletScript script = actions;  // keeps the array alive for this flight
    actionIndex = 0;
    std::string fault;
    while (actionIndex < static_cast<int32_t>(script->size())) {
        double seconds = 0;
        Next next = Next::Go;
        try {
            next = Step(false, seconds);
        } catch (const gw::EngineError& e) {
            fault = e.what();
        }
        if (!fault.empty()) {
            FaultScript(fault);
            co_return;
        }
        switch (next) {
            case Next::Wait: co_await gw::GameSeconds(seconds); break;
            case Next::AwaitTurn: co_await ChangeDirection(actionIndex); break;
            case Next::AwaitSpeed: co_await ChangeSpeed(actionIndex, false); break;
            case Next::AwaitVertical: co_await ChangeSpeed(actionIndex, true); break;
            case Next::Block:
                co_await RunNestedActions();
                if (scriptFaulted_) co_return;
                break;
            case Next::Stop: co_return;
            case Next::Go:
            case Next::End: break;
        }
        ++actionIndex;
    }
}

gw::Sequence Bullet::RunNestedActions() {
    BulletScript script = actions;
    const int32_t start = actionIndex;
    const int32_t count = gw::At(*script, start).Repeats(BulletManager::Get().rank);
    ++actionIndex;
    if (count < 1) {
        actionIndex = 0;  // skipped block: the script goes on from its second action
        co_return;
    }
    int32_t passes = 0;
    std::string fault;
    for (;;) {
        double seconds = 0;
        Next next = Next::Go;
        try {
            next = Step(true, seconds);
        } catch (const gw::EngineError& e) {
            fault = e.what();
        }
        if (!fault.empty()) {
            FaultScript(fault);
            co_return;
        }
        switch (next) {
            case Next::Wait: co_await gw::GameSeconds(seconds); break;
            case Next::AwaitTurn: co_await ChangeDirection(actionIndex); break;
            case Next::AwaitSpeed: co_await ChangeSpeed(actionIndex, false); break;
            case Next::AwaitVertical: co_await ChangeSpeed(actionIndex, true); break;
            case Next::Block:
                co_await RunNestedActions();
                if (scriptFaulted_) co_return;
                break;
            case Next::End:
                if (++passes < count) {
                    actionIndex = start + 1;
                    continue;
                }
                co_return;
            case Next::Stop:
                scriptFaulted_ = true;  // not a fault: the flight is over, so is the script
                co_return;
            case Next::Go: break;
        }
        ++actionIndex;
    }
}

gw::Sequence Bullet::ChangeDirection(int32_t i) {
    BulletScript script = actions;
    const BulletAction& a = gw::At(*script, i, "bullet actions");
    BulletManager& pool = BulletManager::Get();
    float t = 0;
    const float d = a.Wait(pool.rank) * pool.timePerFrame;
    const gw::quat from = tform->localRotation();
    const float angle = a.Angle(pool.rank);
    gw::quat to = from;
    switch (a.direction) {
        case DirectionType::TargetPlayer: {
            gw::GameObject* p = pool.player.Get();
            if (!p) throw gw::EngineError("the bullet pool has no player to aim at");
            float toward = heading::TurnToward(tform->forward(), tform->up(), p->transform().position() - tform->position());
            to = heading::Turn(from, toward + angle);
            break;
        }
        case DirectionType::Absolute: to = heading::Absolute(angle); break;
        case DirectionType::Relative: to = heading::Turn(from, angle); break;
        case DirectionType::Sequence:
            while (t < d) {
                tform->SetLocalRotation(heading::Turn(tform->localRotation(), angle));
                t += kStep;
                co_await gw::NextPhysicsStep{};
            }
            co_return;
    }
    if (d <= 0) {
        tform->SetLocalRotation(to);
        co_return;
    }
    while (t < d) {
        tform->SetLocalRotation(glm::slerp(from, to, std::clamp(t / d, 0.0f, 1.0f)));
        t += kStep;
        co_await gw::NextPhysicsStep{};
    }
    tform->SetLocalRotation(to);
}

gw::Sequence Bullet::ChangeSpeed(int32_t i, bool isVertical) {
    BulletScript script = actions;
    const BulletAction& a = gw::At(*script, i, "bullet actions");
    BulletManager& pool = BulletManager::Get();
    float t = 0;
    if (isVertical) useVertical = true;
    const float d = a.Wait(pool.rank) * pool.timePerFrame;
    float& value = isVertical ? verticalSpeed : speed;
    const float from = value;
    const float to = a.Speed(pool.rank);
    if (d <= 0) {
        value = to;
        co_return;
    }
    while (t < d) {
        value = from + (to - from) * std::clamp(t / d, 0.0f, 1.0f);
        t += kStep;
        co_await gw::NextPhysicsStep{};
    }
    value = to;
}
