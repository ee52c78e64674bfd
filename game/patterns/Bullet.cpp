#include "game/patterns/Bullet.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Log.h"
#include "engine/scene/Methods.h"
#include "engine/app/Engine.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/time/Clock.h"
#include "game/common/BulletTarget.h"
#include "game/common/Heading.h"
#include "game/patterns/BulletManager.h"
#include "game/patterns/BulletPattern.h"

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
    if (gw::Rigidbody2D* body = rb.Get()) bodyHint_ = body->stepLine();
    if (BulletManager* pool = BulletManager::instance.Get()) gameObject().SetParent(&pool->gameObject(), true);
}

bool Bullet::HeadingKey::operator==(const HeadingKey& o) const {
    return std::memcmp(&rot, &o.rot, sizeof rot) == 0 && std::memcmp(&scale, &o.scale, sizeof scale) == 0 &&
           parent == o.parent && parentVersion == o.parentVersion;
}

bool Bullet::KeyNow(HeadingKey& key) const {
    const gw::Transform* p = tform->parent();
    if (p && p->parent()) return false;
    key.rot = tform->localRotation();
    key.scale = tform->localScale();
    key.parent = p;
    key.parentVersion = p ? p->version() : 0;
    return true;
}

bool Bullet::HeadingNow() const {
    HeadingKey key;
    if (!KeyNow(key)) return false;
    if (!headingValid_ || !(key == headingKey_)) {
        headingKey_ = key;
        headingValid_ = true;
        forward_ = tform->forward();
        extentValid_ = false;
    }
    return true;
}

gw::vec3 Bullet::Forward() const { return HeadingNow() ? forward_ : tform->forward(); }

gw::vec2 Bullet::DesiredVelocity(const gw::vec3& camUp) const { return Desired(camUp, Forward()); }

gw::vec2 Bullet::Desired(const gw::vec3& camUp, const gw::vec3& forward) const {
    gw::vec3 v = forward * speed;
    if (useVertical) v += camUp * verticalSpeed;
    return {v.x, v.y};
}

namespace {
// Rounding slack for the sprite box worked out in the bullet's space rather than through the
// sprite's own transform: the test may say "seen" a hair early, never "gone" a hair early.
constexpr float kViewSlack = 1e-4f;
}  // namespace

Bullet::StepContext Bullet::StepContext::Current() {
    StepContext c;
    c.pool = BulletManager::instance.Get();
    if (c.pool) {
        if (gw::GameObject* cam = c.pool->MainCam.Get()) c.camUp = cam->transform().up();
        const gw::Transform& t = c.pool->transform();
        if (!t.parent() && t.worldIsIdentity()) c.flatRoot = &t;
    }
    if (gw::Camera* camera = gw::Camera::main()) {
        c.hasCamera = true;
        camera->CalculateFrustumPlanes(c.planes);
        c.view = gw::Camera::ViewBox::From(c.planes);
    }
    return c;
}

void Bullet::OnPhysicsStep() {
    if (poolIndex_ >= 0) {
        SetReceivesPhysicsSteps(false);  // no more calls: the pool's pass steps it
        return;
    }
    StepFlight(StepContext::Current());
}

void Bullet::StepFlight(const StepContext& ctx) {
    if (!inFlight_) return;
    // The heading's kept values are brought up to date once for the steering and the view test.
    const bool kept = HeadingNow();
    gw::vec2 desired = Desired(ctx.camUp, kept ? forward_ : tform->forward());
    if (gw::Rigidbody2D* body = rb.Get()) {
        // Each step closes (step / mass) of the gap to the desired velocity.
        body->AddForce(desired - body->velocity());
    } else {
        // No body (tests, tools): move as a body of mass = one step would.
        tform->SetPosition(tform->position() + gw::vec3(desired * kStep, 0.0f));
    }
    lifetime += kStep;
    if (InView(ctx, kept)) {
        wasVisible = true;
        return;
    }
    BulletManager* pool = ctx.pool;
    if (wasVisible || (pool && lifetime > pool->bulletLifespan)) {
        Deactivate();
        if (pool) pool->CountAvoided();
    }
}

bool Bullet::VisibleFromCamera(const gw::SpriteRenderer& renderer, const gw::Camera& camera) {
    return camera.IsVisible(renderer.bounds());
}

void Bullet::ReadSprite() {
    spriteRead_ = true;
    extentValid_ = false;
    gw::SpriteRenderer* r = gameObject().GetComponent<gw::SpriteRenderer>();
    if (!r) r = gameObject().GetComponentInChildren<gw::SpriteRenderer>();
    renderer_ = r;
    if (!r) return;
    // The renderer's own bounds are its quad through the sprite's world matrix, i.e. ours times
    // the sprite's local one; the local part is kept, so a step costs one matrix chain at most.
    const gw::Transform& st = r->transform();
    spriteLocal_ = &st == tform || st.parent() == tform;
    if (spriteLocal_ && &st != tform) {
        gw::mat4 l = glm::translate(gw::mat4(1.0f), st.localPosition()) * glm::mat4_cast(st.localRotation()) *
                     glm::scale(gw::mat4(1.0f), st.localScale());
        spriteX_ = gw::vec3(l[0]);
        spriteY_ = gw::vec3(l[1]);
        spriteCentre_ = gw::vec3(l[3]);
    } else {
        spriteX_ = {1, 0, 0};
        spriteY_ = {0, 1, 0};
        spriteCentre_ = {0, 0, 0};
    }
    spriteHalf_ = r->drawSize() * 0.5f;
    spriteCentred_ = spriteCentre_ == gw::vec3(0);
}

bool Bullet::InView(const StepContext& ctx) { return InView(ctx, HeadingNow()); }

bool Bullet::InView(const StepContext& ctx, bool kept) {
    if (viewTest) return viewTest(*this);
    if (!spriteRead_) ReadSprite();
    if (!ctx.hasCamera) return false;
    if (!spriteLocal_) {
        // Nothing to see: it goes when its lifespan is over. A sprite elsewhere in the tree: its
        // renderer works its box out.
        gw::SpriteRenderer* r = renderer_.Get();
        return r && gw::Camera::TestPlanesAABB(ctx.planes, r->bounds());
    }
    const gw::Transform* parent = tform->parent();
    if (spriteCentred_ && kept && (!parent || parent == ctx.flatRoot || parent->worldIsIdentity())) {
        // Our world matrix is our local one: the box's centre is where we are, and its extents
        // change only with the heading, the scale or the sprite.
        if (!extentValid_) {
            const gw::vec2 h = spriteHalf_;
            const HeadingKey& key = headingKey_;
            const glm::mat3 r3 = glm::mat3_cast(key.rot);
            const glm::mat3 w3(r3[0] * key.scale.x, r3[1] * key.scale.y, r3[2] * key.scale.z);
            extent_ = glm::abs(w3 * (spriteX_ * h.x)) + glm::abs(w3 * (spriteY_ * h.y)) + gw::vec3(kViewSlack);
            extentValid_ = true;
        }
        const gw::Bounds box(tform->localPosition(), extent_);
        return ctx.view.valid ? ctx.view.Test(box) : gw::Camera::TestPlanesAABB(ctx.planes, box);
    }
    const gw::vec2 h = spriteHalf_;
    const gw::mat4& w = tform->localToWorld();
    const glm::mat3 w3(w);
    const gw::vec3 centre = gw::vec3(w * gw::vec4(spriteCentre_, 1.0f));
    const gw::vec3 ext = glm::abs(w3 * (spriteX_ * h.x)) + glm::abs(w3 * (spriteY_ * h.y)) + gw::vec3(kViewSlack);
    const gw::Bounds box(centre, ext);
    return ctx.view.valid ? ctx.view.Test(box) : gw::Camera::TestPlanesAABB(ctx.planes, box);
}

void Bullet::OnCollision(const gw::Collision& c) {
    if (c.collider) HitPlayer(c.gameObject());
}

void Bullet::HitPlayer(gw::GameObject& other) {
    if (!other.CompareTag("Player")) return;
    try {
        if (BulletTarget* target = other.GetComponent<BulletTarget>()) target->HitByBullet();
    } catch (...) {
        Deactivate();
        throw;
    }
    Deactivate();
}

void Bullet::OnDisable() {
    ++flight_;  // its routines stop now, and with them the changes the pool steps for it
    Deactivate();
}

void Bullet::OnRemove() {
    BulletManager* pool = BulletManager::instance.Get();
    if (pool) pool->Forget(*this);
    // The pool stepping its changes, should another have become the scene's since.
    if (BulletManager* stepping = tweenPool_.Get(); stepping && stepping != pool) stepping->Forget(*this);
}

void Bullet::Activate() {
    BulletManager* pool = BulletManager::instance.Get();
    if (!inFlight_ && pool) ++pool->bulletCount;
    inFlight_ = true;
    lifetime = 0;
    verticalSpeed = 0;
    useVertical = false;
    scriptFaulted_ = false;
    // The budget is this flight's: a bullet back in the pool and fired again in the same frame
    // (a bullet that fires and vanishes hands its slot to the next shot) starts afresh.
    budget_ = FrameBudget{};
    spriteRead_ = false;  // the sprite is read at the flight's first view test
    if (gw::Rigidbody2D* body = rb.Get()) bodyHint_ = body->stepLine();
    prw.prevRotationNull = true;
    StartSequence(RunActions(false));
}

void Bullet::CountIn(BulletPattern* pattern, bool firedByBullet) {
    if (BulletPattern* before = countedIn_.Get()) before->BulletLanded(fanned_);
    countedIn_ = pattern;
    fanned_ = firedByBullet;
}

void Bullet::Deactivate() {
    BulletManager* pool = BulletManager::instance.Get();
    if (inFlight_) {
        inFlight_ = false;
        wasVisible = false;
        if (pool) --pool->bulletCount;
    }
    if (BulletPattern* counted = countedIn_.Get()) counted->BulletLanded(fanned_);
    countedIn_ = nullptr;
    if (pool)
        pool->Return(*this);
    else if (gameObject().activeSelf())
        gameObject().SetActive(false);  // no pool to go back to
}

std::string Bullet::ScriptWhere(int32_t action) const {
    const BulletPattern* m = master.Get();
    const std::vector<BulletAction>& acts = *actions;
    const char* type = action >= 0 && static_cast<size_t>(action) < acts.size()
                           ? BulletActionName(acts[static_cast<size_t>(action)].type)
                           : "?";
    return fmt::format("{}: {}, action {} ({})", m ? m->Source() : std::string("(pattern gone)"),
                       m ? m->BulletTagName(actions) : std::string("bullet script"), action + 1, type);
}

void Bullet::FaultScript(const std::string& what) {
    scriptFaulted_ = true;
    BulletPattern* m = master.Get();
    std::string message = ScriptWhere(actionIndex) + ": " + what;
    bool first = m ? m->ReportOnce(message) : OrphanFaults().insert(message).second;
    if (first) throw gw::EngineError(message);
}

void Bullet::ReportScript(int32_t action, const std::string& what) {
    const std::string message = ScriptWhere(action) + ": " + what;
    if (BulletPattern* m = master.Get())
        m->ErrorOnce(message);
    else if (OrphanFaults().insert(message).second)
        gw::Log::Error("{}", message);
}

Bullet::Next Bullet::Step(bool inBlock, double& seconds) {
    const std::vector<BulletAction>& acts = *actions;
    if (inBlock && actionIndex >= static_cast<int32_t>(acts.size()))
        throw gw::EngineError("repeat block runs past the end of the bullet script (no matching EndRepeat)");
    const BulletAction& a = gw::At(acts, actionIndex, "bullet actions");
    switch (a.type) {
        case BulletActionType::Wait: {
            const float w = a.Wait(BulletManager::Get().rank);
            if (!PatternLimits::Finite(w))
                throw gw::EngineError(fmt::format("Wait of {} frames is not a finite wait", w));
            seconds = static_cast<double>(w) * BulletManager::Get().timePerFrame;
            return Next::Wait;
        }
        case BulletActionType::ChangeDirection:
        case BulletActionType::ChangeSpeed:
        case BulletActionType::VerticalChangeSpeed:
            if (a.waitForChange) return Next::AwaitChange;
            BeginChange(actionIndex);
            return Next::Go;
        case BulletActionType::StartRepeat:
            return Next::Block;
        case BulletActionType::EndRepeat:
            return Next::End;
        case BulletActionType::Fire:
            if (BulletPattern* m = master.Get()) m->Fire(*tform, a, param, prw);
            return Next::Go;
        case BulletActionType::Deactivate:
            Deactivate();
            return Next::Stop;
    }
    return Next::Go;
}

// The script, or (inBlock) one repeat block of it entered at its StartRepeat: a nested block is
// a routine of its own sharing the one cursor, so a block that ends leaves its caller on the
// EndRepeat. Reads the bullet's script in place: a flight never swaps it (a shot takes a free
// bullet only).
gw::Sequence Bullet::RunActions(bool inBlock) {
    int32_t start = 0, count = 1, passes = 0;
    struct Open {  // blocks open inside one another, counted while this one runs
        int32_t& n;
        bool on;
        Open(int32_t& d, bool block) : n(d), on(block) { n += on; }
        ~Open() { n -= on; }
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;
    } open(blockDepth_, inBlock);
    if (inBlock && blockDepth_ > BulletPattern::kMaxBlockDepth) {
        // Throws the first time: this routine ends as a logged fault.
        FaultScript(
            fmt::format("repeat blocks open inside one another more than {} deep", BulletPattern::kMaxBlockDepth));
        co_return;
    }
    if (inBlock) {
        start = actionIndex;
        count = gw::At(*actions, start).Repeats(BulletManager::Get().rank);
        ++actionIndex;
        if (count < 1) {
            actionIndex = 0;  // skipped block: the script goes on from its second action
            co_return;
        }
    } else {
        actionIndex = 0;
    }
    while (inBlock || actionIndex < static_cast<int32_t>(actions->size())) {
        if (!budget_.Spend(BulletPattern::kBulletActionsPerFrame)) {
            ReportScript(actionIndex, fmt::format("more than {} actions of one bullet in one frame with no wait "
                                                  "between; the rest wait for the next frame",
                                                  BulletPattern::kBulletActionsPerFrame));
            co_await gw::NextFrame{};
            continue;
        }
        double seconds = 0;
        Next next = Next::Go;
        try {
            next = Step(inBlock, seconds);
        } catch (const gw::EngineError& e) {
            FaultScript(e.what());  // throws the first time: this routine ends as a logged fault
            co_return;
        }
        switch (next) {
            case Next::Wait:
                co_await gw::GameSeconds(seconds);
                break;
            case Next::AwaitChange:
                co_await RunChange(actionIndex);
                break;
            case Next::Block:
                co_await RunActions(true);
                if (scriptFaulted_) co_return;
                break;
            case Next::End:
                if (!inBlock) break;  // a stray EndRepeat at the top does nothing
                if (++passes < count) {
                    actionIndex = start + 1;
                    continue;
                }
                co_return;
            case Next::Stop:
                if (inBlock) scriptFaulted_ = true;  // not a fault: the flight is over, so is the script
                co_return;
            case Next::Go:
                break;
        }
        ++actionIndex;
    }
}

bool BulletTween::Advance(Bullet& b) {
    switch (kind) {
        case Kind::Turn:
            if (t < d) {
                b.tform->SetLocalRotation(turn(std::clamp(t / d, 0.0f, 1.0f)));
                t += kStep;
                return true;
            }
            b.tform->SetLocalRotation(end);
            return false;
        case Kind::Spin:
            if (t < d) {
                b.tform->SetLocalRotation(b.tform->localRotation() * step);
                t += kStep;
                return true;
            }
            return false;
        case Kind::Speed:
        case Kind::Vertical: {
            float& value = kind == Kind::Vertical ? b.verticalSpeed : b.speed;
            if (t < d) {
                value = from + (to - from) * std::clamp(t / d, 0.0f, 1.0f);
                t += kStep;
                return true;
            }
            value = to;
            return false;
        }
    }
    return false;
}

bool Bullet::MakeTurn(int32_t i, BulletTween& tw) {
    const BulletAction& a = gw::At(*actions, i, "bullet actions");
    BulletManager& pool = BulletManager::Get();
    const float d = a.Wait(pool.rank) * pool.timePerFrame;
    const gw::quat from = tform->localRotation();
    const float angle = a.Angle(pool.rank);
    if (!PatternLimits::Finite(d) || !PatternLimits::Finite(angle)) {
        ReportScript(i, fmt::format("ChangeDirection by {} degrees over {} s is not finite; the bullet keeps its "
                                    "heading",
                                    angle, d));
        return false;
    }
    gw::quat to = from;
    switch (a.direction) {
        case DirectionType::TargetPlayer: {
            gw::GameObject* p = pool.player.Get();
            if (!p) throw gw::EngineError("the bullet pool has no player to aim at");
            float toward =
                Heading::TurnToward(tform->forward(), tform->up(), p->transform().position() - tform->position());
            to = Heading::Turn(from, toward + angle);
            break;
        }
        case DirectionType::Absolute:
            to = Heading::Absolute(angle);
            break;
        case DirectionType::Relative:
            to = Heading::Turn(from, angle);
            break;
        case DirectionType::Sequence:
            tw.kind = BulletTween::Kind::Spin;
            tw.d = d;
            tw.step = Heading::Clockwise(angle);
            return d > 0;
    }
    if (d <= 0) {
        tform->SetLocalRotation(to);
        return false;
    }
    tw.kind = BulletTween::Kind::Turn;
    tw.d = d;
    tw.end = to;
    tw.turn = Heading::Slerp(from, to);
    return true;
}

bool Bullet::MakeSpeed(int32_t i, bool isVertical, BulletTween& tw) {
    const BulletAction& a = gw::At(*actions, i, "bullet actions");
    BulletManager& pool = BulletManager::Get();
    if (isVertical) useVertical = true;
    const float d = a.Wait(pool.rank) * pool.timePerFrame;
    float& value = isVertical ? verticalSpeed : speed;
    const float to = a.Speed(pool.rank);
    if (!PatternLimits::Finite(d) || !PatternLimits::SpeedOk(to)) {
        ReportScript(i, fmt::format("a change to a speed of {} over {} s is beyond +-{} units per second or not "
                                    "finite; the speed stays",
                                    to, d, PatternLimits::kMaxSpeed));
        return false;
    }
    if (d <= 0) {
        value = to;
        return false;
    }
    tw.kind = isVertical ? BulletTween::Kind::Vertical : BulletTween::Kind::Speed;
    tw.d = d;
    tw.from = value;
    tw.to = to;
    return true;
}

bool Bullet::MakeChange(int32_t i, BulletTween& tw) {
    switch (gw::At(*actions, i, "bullet actions").type) {
        case BulletActionType::ChangeDirection:
            return MakeTurn(i, tw);
        case BulletActionType::VerticalChangeSpeed:
            return MakeSpeed(i, true, tw);
        default:
            return MakeSpeed(i, false, tw);
    }
}

// The values are read before the first wait only: a script's later changes to its actions do
// not reach a change under way.
gw::Sequence Bullet::RunChange(int32_t i) {
    BulletTween tw;
    if (!MakeChange(i, tw)) co_return;
    while (tw.Advance(*this)) co_await gw::NextPhysicsStep{};
}

void Bullet::BeginChange(int32_t i) {
    BulletManager* pool = poolIndex_ >= 0 ? BulletManager::instance.Get() : nullptr;
    const BulletAction& a = gw::At(*actions, i, "bullet actions");
    // Aiming with no player faults the change alone, as a routine of its own does.
    if (!pool || !gameObject().activeInHierarchy() ||
        (a.type == BulletActionType::ChangeDirection && a.direction == DirectionType::TargetPlayer &&
         !pool->player.Get())) {
        StartSequence(RunChange(i));
        return;
    }
    BulletTween tw;
    const bool running = MakeChange(i, tw);
    if (running && tw.Advance(*this)) pool->AddTween(*this, tw);
}
