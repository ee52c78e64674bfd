// The keyboard test character: steering by forces in its own frame, braking with the axes at
// rest, and counting every bullet that touches it, whichever way the contact comes.
#include <gtest/gtest.h>

#include "engine/app/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Collision.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Scene.h"
#include "game/GameComponents.h"
#include "game/common/BulletTarget.h"
#include "game/player/Player.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace {

using gw::test::ByName;

// The character is built switched off, and a test calls Activate once its own changes are in.
// Collider kind and rotation therefore have to be set before that call if the character is to
// start with them.
class KeyboardPlayer : public gw::test::EngineFixture {
protected:
    KeyboardPlayer() {
        gw::RegisterEngineComponents();
        RegisterGameComponents();
        AddMainCamera();
        object = &scene().CreateObject("Player");
        // The object stays off while its parts are added, so the Player component finds the body
        // already there when it is switched on.
        object->SetActive(false);
        object->SetTag("Player");
        object->SetLayer(8);
        body = &object->AddComponent<gw::Rigidbody2D>();
        // Without gravity and with a mass of 1, the steering force is the one influence on a free
        // body and equals its acceleration, which keeps the expected numbers simple.
        body->gravityScale = 0;
        body->mass = 1;
        // The body must not spin after a contact, or the local frame that the axes push along
        // would turn with it.
        body->constraints = gw::Rigidbody2D::FreezeRotation;
        collider = &object->AddComponent<gw::CircleCollider2D>();
        collider->radius = 0.3f;
        player = &object->AddComponent<Player>();
        player->speed = 6;
    }
    void Activate() { object->SetActive(true); }
    // A body tagged `tag` that flies through the character from the right.
    gw::GameObject& Shot(const std::string& tag, float y = 0) {
        auto& b = scene().CreateObject("Shot");
        b.SetTag(tag);
        b.SetLayer(9);
        b.transform().SetPosition({2, y, 0});
        auto& rb = b.AddComponent<gw::Rigidbody2D>();
        rb.gravityScale = 0;
        // A kinematic body keeps its set velocity through a contact, so each shot crosses at the
        // same pace whatever it meets.
        rb.bodyType = gw::Rigidbody2D::BodyType::Kinematic;
        rb.SetVelocity({-10, 0});
        b.AddComponent<gw::CircleCollider2D>().radius = 0.1f;
        return b;
    }
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test. Lines come out in the order they were logged.
    std::vector<std::string> HitLines() const {
        std::vector<std::string> out;
        for (const gw::LogLine& l : gw::Log::All())
            if (l.text.rfind("Hit ", 0) == 0) out.push_back(l.text);
        return out;
    }

    gw::GameObject* object = nullptr;
    gw::Rigidbody2D* body = nullptr;
    gw::CircleCollider2D* collider = nullptr;
    Player* player = nullptr;
};

TEST_F(KeyboardPlayer, FindsItsBodyAndItselfWhenCreated) {
    Activate();
    EXPECT_EQ(player->rb.Get(), body);
    EXPECT_EQ(player->go.Get(), object);
    EXPECT_EQ(player->tform, &object->transform());
    EXPECT_EQ(player->hitCount, 0);
}

TEST_F(KeyboardPlayer, WithTheAxesAtRestTheForceBrakesTheBody) {
    Activate();
    // With both axes at rest the wanted velocity is zero, and the force is what is missing to
    // reach it: 0 - 2 = -2 along x.
    const gw::vec2 f = player->SteeringForce(0, 0, {2, 0});
    EXPECT_FLOAT_EQ(f.x, -2);
    EXPECT_FLOAT_EQ(f.y, 0);
    // In play: moving at (2, 0) with no axis, it comes to a stop and stays there.
    body->SetVelocity({2, 0});
    // One short frame shows that the braking has begun; the long run after it shows that it ends
    // in rest.
    Step(1, 0.02);
    EXPECT_LT(body->velocity().x, 2.0f);
    // With a force of minus the velocity and a mass of 1, speed falls roughly as e to the minus t.
    // Ten seconds bring 2 down to about 0.0001, well under the tolerance.
    Step(600);
    EXPECT_NEAR(body->velocity().x, 0, 1e-3f);
    EXPECT_NEAR(body->velocity().y, 0, 1e-3f);
    const gw::vec3 rest = object->transform().position();
    // Comparing positions over another second also catches a slow drift that a single velocity
    // reading could miss.
    Step(60);
    EXPECT_NEAR(glm::length(object->transform().position() - rest), 0, 1e-3f);
}

struct Steer {
    const char* name;
    float turnDegrees;  // counter-clockwise
    float h, v;
    gw::vec2 direction;  // where the body ends up going, in world space
};

class KeyboardSteering : public KeyboardPlayer, public ::testing::WithParamInterface<Steer> {};

TEST_P(KeyboardSteering, TheAxesPushAlongItsOwnFrame) {
    const Steer& s = GetParam();
    // The turn is made before the character is switched on, and the frozen rotation then keeps it
    // for the whole test.
    object->transform().SetRotation(gw::RotationZ(s.turnDegrees));
    Activate();
    engine.input().ScriptAxis("Horizontal", s.h);
    engine.input().ScriptAxis("Vertical", s.v);
    // The speed closes in on its target the way braking closes in on zero. After 300 frames, or 5
    // seconds, about 6 x 0.007 = 0.04 is still missing, just inside the tolerance of 0.05; fewer
    // frames would fail.
    Step(300);
    const gw::vec2 v = body->velocity();
    EXPECT_NEAR(v.x, s.direction.x * player->speed, 0.05f);
    EXPECT_NEAR(v.y, s.direction.y * player->speed, 0.05f);
}

// Turned 90 degrees counter-clockwise, local up (0, 1) points to (-1, 0) and local right (1, 0) to
// (0, 1). In the last case half an axis must settle at half the speed, 0.5 x 6 = 3.
INSTANTIATE_TEST_SUITE_P(Table, KeyboardSteering,
                         ::testing::Values(Steer{"Upright up", 0, 0, 1, {0, 1}},
                                           Steer{"Upright right", 0, 1, 0, {1, 0}},
                                           Steer{"Turned 90 up goes along its local up", 90, 0, 1, {-1, 0}},
                                           Steer{"Turned 90 right", 90, 1, 0, {0, 1}},
                                           Steer{"Turned 180 up", 180, 0, 1, {0, -1}},
                                           Steer{"Half way", 0, 0.5f, 0, {0.5f, 0}}),
                         ByName{});

TEST_F(KeyboardPlayer, TheArrowKeysSteerItAsTheSettingsMapThem) {
    Activate();
    engine.input().ScriptKey("LeftArrow");
    Step();
    // The axis is at its full value after a single frame with the key down.
    EXPECT_FLOAT_EQ(gw::Input::GetAxis("Horizontal"), -1);
    engine.input().ScriptKey("W");  // the lab's test-mode key, not an axis key in this game
    Step();
    EXPECT_FLOAT_EQ(gw::Input::GetAxis("Vertical"), 0);
}

struct Contact {
    const char* name;
    bool trigger;  // the character's collider
};

class KeyboardPlayerHits : public KeyboardPlayer, public ::testing::WithParamInterface<Contact> {};

// The same three hits reach the counter by two routes. A trigger collider lets the character see
// the bullet's tag for itself; with a solid one the bullet has to find the BulletTarget and
// report. Both must give the same count and log.
TEST_P(KeyboardPlayerHits, ThreeBulletsLogOneTwoThree) {
    collider->isTrigger = GetParam().trigger;
    Activate();
    for (int i = 0; i < 3; ++i) {
        // Back in place: a solid hit pushes it aside.
        body->SetVelocity({0, 0});
        // The requested position takes effect in a physics step, so a frame runs before the next
        // shot is made.
        body->MovePosition({0, 0});
        Step(1, 0.02);
        // The shots fly at heights 0, 0.05 and 0.1, all within the 0.4 at which the two circles
        // touch.
        gw::GameObject& shot = Shot("Bullet", 0.05f * static_cast<float>(i));
        if (!GetParam().trigger) {
            // A solid contact is a bullet's to report: it tells the BulletTarget, as bullets do.
            struct Reporter : gw::Component {
                void OnCollision(const gw::Collision& c) override {
                    if (c.gameObject().CompareTag("Player"))
                        if (auto* t = c.gameObject().GetComponent<BulletTarget>()) t->HitByBullet();
                    gameObject().scene()->Destroy(&gameObject());
                }
            };
            // The reporter destroys its shot at the first collision, so one bullet cannot be
            // counted twice while it stays in contact.
            shot.AddComponent<Reporter>();
        }
        // In 40 frames a shot covers about 6.7 units, from 2 to beyond -4, so it is past the
        // character before the next one starts.
        Step(40);
    }
    EXPECT_EQ(player->hitCount, 3);
    EXPECT_EQ(HitLines(), (std::vector<std::string>{"Hit 1 times!", "Hit 2 times!", "Hit 3 times!"}));
}

INSTANTIATE_TEST_SUITE_P(Table, KeyboardPlayerHits,
                         ::testing::Values(Contact{"Trigger collider counts bullet tags", true},
                                           Contact{"Solid collider is told by the bullet", false}),
                         ByName{});

// The collider is a trigger because that is where the character itself judges the tag. Both shots
// cross its circle, so it is the tag and not a miss that keeps the count at zero.
TEST_F(KeyboardPlayer, ContactsWithOtherTagsChangeNothing) {
    collider->isTrigger = true;
    Activate();
    Shot("Wall");
    Shot("Untagged", 0.1f);
    Step(60);
    EXPECT_EQ(player->hitCount, 0);
    EXPECT_TRUE(HitLines().empty());
}

TEST_F(KeyboardPlayer, NeverDies) {
    collider->isTrigger = true;
    Activate();
    for (int i = 0; i < 20; ++i) {
        Shot("Bullet", 0.01f * static_cast<float>(i));
        // Each shot gets half a second, or 5 units, to pass through. The highest flies at 0.19, so
        // all twenty hit.
        Step(30);
    }
    EXPECT_EQ(player->hitCount, 20);
    EXPECT_TRUE(object->activeInHierarchy());
    EXPECT_FALSE(object->IsDestroyed());
    EXPECT_EQ(Errors(), 0);
}

// The lab as a designer meets it: the real scene, its patterns aimed at the test character.
TEST_F(KeyboardPlayer, InTheLabRealBulletsAreCountedAndAnIdleCharacterStops) {
    engine.LoadSceneNow("PatternLab");
    // The character is looked up in the loaded scene; the one the fixture built is never switched
    // on here.
    gw::GameObject* p = scene().FindWithTag("Player");
    ASSERT_NE(p, nullptr);
    Player* lab = p->GetComponent<Player>();
    ASSERT_NE(lab, nullptr);
    // The wait ends early at three hits and otherwise gives up after 1800 frames, or 30 seconds.
    for (int i = 0; i < 60 && lab->hitCount < 3; ++i) Step(30);
    ASSERT_GE(lab->hitCount, 3) << "the lab's patterns should reach the character";
    const std::vector<std::string> lines = HitLines();
    // Several bullets can land within one block of 30 frames, so there may be more than three
    // lines, and just the first three are compared.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Hit 1 times!");
    EXPECT_EQ(lines[1], "Hit 2 times!");
    EXPECT_EQ(lines[2], "Hit 3 times!");
    // Steered away with the right arrow, then let go: it brakes to a stop.
    engine.input().ScriptAxis("Horizontal", 1);
    Step(30);
    // The scripted axis has to be set back to zero by hand before the character can brake.
    engine.input().ScriptAxis("Horizontal", 0);
    Step(240);
    EXPECT_NEAR(glm::length(p->GetComponent<gw::Rigidbody2D>()->velocity()), 0, 0.3f);
    EXPECT_EQ(Errors(), 0);
}

}  // namespace
