// The dragged character: relative drag, the time scale, the trail, hits, death and continue,
// driven by scripted touches and real frames.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/app/EngineComponents.h"
#include "engine/audio/AudioSource.h"
#include "engine/data/Template.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Canvas.h"
#include "game/GameComponents.h"
#include "game/common/Water.h"
#include "game/player/AnimController.h"
#include "game/player/InWaterDeath.h"
#include "game/player/BulletClear.h"
#include "game/player/DragPlayer.h"
#include "tests/game/player/PlayerFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

using namespace gw;
using player_test::PlayerTest;

namespace {

// Nothing is driven here: the values read are those the character's own set-up left behind, with
// both stored ability slots at -1.
TEST_F(PlayerTest, SetUpSwitchesTheClearingWaveOffAndKeepsTheScale) {
    EXPECT_FALSE(clear->enabled());
    EXPECT_EQ(player->bulletClear.Get(), clear);
    EXPECT_EQ(player->rb.Get(), body);
    EXPECT_EQ(player->startingSize, vec3(1, 1, 1));
    EXPECT_EQ(player->storedAbilities, (std::vector<int32_t>{-1, -1}));
}

// The character keeps its offset to the finger wherever the finger starts.
TEST_F(PlayerTest, DragIsRelativeToWhereTheFingerWentDown) {
    // The character stands at start, the finger lands on finger and then drags by move. In the
    // second case the two coincide, so the kept offset is zero.
    struct Case {
        vec2 start, finger, move;
    };
    for (Case c :
         {Case{{0, 0}, {-4, -6}, {1.5f, 2}}, Case{{2, -3}, {2, -3}, {-1, 0.5f}}, Case{{-1, 4}, {3, -8}, {0, -2.5f}}}) {
        Place(c.start);
        Touch(TouchPhase::Began, c.finger);
        // The offset is the finger minus the character. In the first case it is (-4, -6), so a
        // finger dragged to (-2.5, -4) asks for (-2.5, -4) - (-4, -6) = (1.5, 2), which is the
        // start plus the move.
        EXPECT_NEAR(player->deltaX, c.finger.x - c.start.x, 1e-3f);
        EXPECT_NEAR(player->deltaY, c.finger.y - c.start.y, 1e-3f);
        Touch(TouchPhase::Moved, c.finger + c.move);
        Touch(TouchPhase::Stationary, c.finger + c.move);  // the move lands at the next physics step
        Step(2);
        EXPECT_NEAR(Pos().x, c.start.x + c.move.x, 2e-3f);
        EXPECT_NEAR(Pos().y, c.start.y + c.move.y, 2e-3f);
        // Lifting the finger ends this drag, so the next case begins with a new press and takes a
        // fresh offset.
        Touch(TouchPhase::Ended, c.finger + c.move);
    }
}

TEST_F(PlayerTest, FirstTouchStartsTheRunAndTheFingerSetsTheTimeScale) {
    EXPECT_FALSE(player->started);
    Touch(TouchPhase::Began, {3, 3});
    EXPECT_TRUE(player->started);
    EXPECT_EQ(clock().timeScale(), 1.0f);
    Touch(TouchPhase::Ended, {3, 3});
    // Lifting the finger, not the end of the run, is what slows the game; the next press brings
    // the scale back to 1.
    EXPECT_FLOAT_EQ(clock().timeScale(), 0.2f);
    Touch(TouchPhase::Began, {3, 3});
    EXPECT_EQ(clock().timeScale(), 1.0f);
    // A cancelled touch does not slow the game.
    input().ScriptTouch(TouchPhase::Canceled, 0, 0);
    Step();
    EXPECT_EQ(clock().timeScale(), 1.0f);
    // While slow motion runs a touch keeps the game slowed.
    player->slowMotion = true;
    // With slowMotion set, the press that gave a scale of 1 above must leave it at 0.2, and
    // lifting must not change it either.
    Touch(TouchPhase::Began, {3, 3});
    EXPECT_FLOAT_EQ(clock().timeScale(), 0.2f);
    Touch(TouchPhase::Ended, {3, 3});
    EXPECT_FLOAT_EQ(clock().timeScale(), 0.2f);
}

// A press on a menu button belongs to the button; one beside it, or on a switched-off button,
// starts the run.
TEST_F(PlayerTest, PressOnAnInteractableButtonDoesNotStartTheRun) {
    GameObject& canvas = scene().CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    GameObject& b = scene().CreateObject("Level5", &canvas);
    b.AddComponent<UiRect>().sizeDelta = {200, 200};  // world -1..1 around the middle
    b.AddComponent<Image>();
    Button& button = b.AddComponent<Button>();
    Step();
    struct Case {
        vec2 at;
        bool interactable;
        bool starts;
    };
    // The three cases are a press inside the button's square, one outside it, and one inside while
    // the button is not interactable. Only the first may be kept from the character.
    for (Case c : {Case{{0.5f, 0.5f}, true, false}, Case{{3, 3}, true, true}, Case{{0.5f, 0.5f}, false, true}}) {
        // The flag stays set once a run has begun, so without this reset the third case would pass
        // on the second one's press.
        player->started = false;
        button.interactable = c.interactable;
        Touch(TouchPhase::Began, c.at);
        EXPECT_EQ(player->started, c.starts) << c.at.x << "," << c.at.y << " interactable " << c.interactable;
        // Each press is lifted so that the next case brings a new Began at another place.
        Touch(TouchPhase::Ended, c.at);
    }
}

TEST_F(PlayerTest, LiftingWhileDeadDoesNotSlowAndDeathRestoresFullSpeed) {
    Touch(TouchPhase::Began, {0, 0});
    Touch(TouchPhase::Ended, {0, 0});
    // The slowed scale must be in force before the death, or the 1 read after it would prove
    // nothing.
    ASSERT_FLOAT_EQ(clock().timeScale(), 0.2f);
    player->KillPlayer("Bullet");
    ASSERT_TRUE(player->dead);
    Step();
    EXPECT_EQ(clock().timeScale(), 1.0f);
    // On a living character this press and lift would leave the scale at 0.2, as the lines above
    // show.
    Touch(TouchPhase::Began, {0, 0});
    Touch(TouchPhase::Ended, {0, 0});
    EXPECT_EQ(clock().timeScale(), 1.0f);
    // A dead character is not dragged.
    vec2 before = Pos();
    Touch(TouchPhase::Began, {0, 0});
    Touch(TouchPhase::Moved, {2, 2});
    // A drag lands at a physics step, so a few frames pass before the position is compared;
    // otherwise a move that was merely late would look like no move.
    Step(3);
    EXPECT_EQ(Pos(), before);
}

TEST_F(PlayerTest, TrailHangsGemDistanceBehindEachLeader) {
    // The character stands at (0, 0) and the first gem three units below it, so the drag must pull
    // that gem in to one unit. The other two are then measured from the gem before them, wherever
    // that gem ended up.
    Place({0, 0});
    GameObject& a = Gem({0, -3, 0});
    GameObject& b = Gem({0.5f, -3.5f, 0});
    GameObject& c = Gem({0.5f, -3.5f, 0});  // lying on its leader's future spot
    player->gemsCollected = {&a, &b, &c};
    Touch(TouchPhase::Began, {0, -1});
    // The leader's position is taken before the drag is sent, because the character itself moves
    // at a later physics step while the trail is laid out behind where it stood.
    vec3 lead = player->transform().position();
    Touch(TouchPhase::Moved, {1, -1});
    GameObject* chain[] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        vec3 l = i == 0 ? lead : chain[i - 1]->transform().position();
        vec3 g = chain[i]->transform().position();
        EXPECT_NEAR(glm::length(g - l), 1.0f, 1e-4f) << "gem " << i;
        vec3 up = chain[i]->transform().up();
        // Both vectors have length one, so their dot product reaches 1 only when the gem's up axis
        // points straight at its leader.
        EXPECT_NEAR(glm::dot(up, glm::normalize(l - g)), 1.0f, 1e-4f) << "gem " << i << " faces its leader";
        // Turning towards the leader must stay a turn around z; a flipped or tilted gem would show
        // another forward axis.
        EXPECT_NEAR(chain[i]->transform().forward().z, 1.0f, 1e-5f);
    }
    // A gem exactly on its leader stays on it.
    Step(3);  // let the requested move land
    // At zero distance there is no direction to the leader, and normalizing the difference would
    // give NaN. The exact comparison below fails on NaN as well as on any shift.
    GameObject& d = Gem(player->transform().position());
    player->gemsCollected = {&d};
    vec3 on = d.transform().position();
    Touch(TouchPhase::Moved, {1.2f, -1});
    EXPECT_EQ(d.transform().position(), on);
}

// The first two fields are the state before the hit, the last two what it must leave. When gems
// pay, livesAfter equals lives.
struct HitCase {
    int gems, lives;
    int livesAfter;
    bool dies;
};

// The test library finds this function by argument-dependent lookup, so it has to stay in the same
// namespace as HitCase; a failing case is then printed as a sentence instead of raw bytes.
void PrintTo(const HitCase& c, std::ostream* os) {
    *os << "trail gems " << c.gems << ", extra lives " << c.lives << ": ";
    if (c.dies)
        *os << "dies";
    else
        *os << "survives with extra lives " << c.livesAfter;
}

class HitOrder : public PlayerTest, public ::testing::WithParamInterface<HitCase> {};

// One hit takes from the first stock that has anything in it. With 3 gems and 2 lives the whole
// trail goes and both lives stay; with no gems and 2 lives one life goes; with neither, the
// character dies.
TEST_P(HitOrder, TrailThenLifeThenDeath) {
    const HitCase& c = GetParam();
    // The test keeps its own references because the hit empties the character's list. A Ref turns
    // false once its object is destroyed, which is how the loss is checked below.
    std::vector<Ref<GameObject>> gems;
    for (int i = 0; i < c.gems; ++i) gems.emplace_back(&Gem({0, -1.0f - i, 0}));
    player->gemsCollected = gems;
    player->extraLives = c.lives;
    player->KillPlayer("Bullet");
    Step();
    EXPECT_EQ(player->extraLives, c.livesAfter);
    EXPECT_EQ(player->dead, c.dies);
    if (c.dies) {
        EXPECT_FALSE(player->invincible);
        // Every constraint is set on a dead body, so physics can neither push nor turn it until a
        // continue lifts the freeze.
        EXPECT_EQ(body->constraints, Rigidbody2D::FreezeAll);
        // The remaining checks describe an absorbed hit and do not apply to a death.
        return;
    }
    EXPECT_TRUE(player->gemsCollected.empty());
    for (auto& g : gems) EXPECT_FALSE(g) << "trail gems are destroyed";
    EXPECT_TRUE(player->invincible);
    EXPECT_TRUE(clear->enabled()) << "an absorbed hit starts the clearing wave";
    // Among the survivors, no gems means that a life was spent, so the label must show the new
    // number. When the trail paid, the lives did not change and the label is not checked.
    if (c.gems == 0) {
        EXPECT_EQ(livesText->text, std::to_string(c.livesAfter));
    }
    // A second hit inside the invincibility changes nothing.
    player->KillPlayer("Bullet");
    EXPECT_EQ(player->extraLives, c.livesAfter);
    EXPECT_FALSE(player->dead);
}

// The table covers each way a hit can be paid: gems with lives in reserve, gems alone, the last
// life, one of several lives, and nothing left.
INSTANTIATE_TEST_SUITE_P(Cases, HitOrder,
                         ::testing::Values(HitCase{3, 2, 2, false}, HitCase{1, 0, 0, false}, HitCase{0, 1, 0, false},
                                           HitCase{0, 2, 1, false}, HitCase{0, 0, 0, true}),
                         [](const ::testing::TestParamInfo<HitCase>& i) {
                             const HitCase& c = i.param;
                             // Test names must be unique and may hold no spaces or punctuation, so
                             // the name is put together from both counts and the outcome.
                             return "Gems" + gw::test::NumberName(c.gems) + "Lives" + gw::test::NumberName(c.lives) +
                                    (c.dies ? "Dies" : "Survives");
                         });

TEST_F(PlayerTest, ClearingWaveGrowsAtItsSpeedAndSwitchesItselfOff) {
    auto* col = clear->GetComponent<CircleCollider2D>();
    // A single life with no trail makes the hit an absorbed one, and that is what starts the wave.
    player->extraLives = 1;
    player->KillPlayer("Bullet");
    ASSERT_TRUE(clear->enabled());
    EXPECT_TRUE(col->enabled());
    EXPECT_NEAR(col->radius, 0.1f, 1e-5f);
    Step(60);  // one game second: 10 units
    // At 10 units a second one frame adds about 0.17, so the tolerance of 0.25 allows the growth
    // to be a frame early or late but not two.
    EXPECT_NEAR(col->radius, 0.1f + 10.0f, 0.25f);
    // Ten more seconds would take the radius past 110 if nothing stopped it, which leaves ample
    // time to reach the end size.
    Step(60 * 10);
    EXPECT_FALSE(clear->enabled()) << "past the end size it stops";
    EXPECT_FALSE(col->enabled());
    // A second absorbed hit starts a fresh wave.
    player->extraLives = 1;
    // The first hit was eleven game seconds ago, so the invincibility it gave is over and this one
    // counts. The radius must start from 0.1 again, not from where the last wave ended.
    player->KillPlayer("Bullet");
    EXPECT_TRUE(clear->enabled());
    EXPECT_NEAR(col->radius, 0.1f, 1e-5f);
}

TEST_F(PlayerTest, InvincibilityLastsIFramesOfGameTime) {
    player->extraLives = 3;
    player->KillPlayer("Bullet");
    clock().SetTimeScale(0.2f);
    // At a scale of 0.2 the two waits end at 4.8 x 0.2 = 0.96 and 5.2 x 0.2 = 1.04 game seconds,
    // one on each side of the end of the invincibility. Counted in real time it would have ended
    // long before the first check.
    RealSeconds(4.8);  // 0.96 game seconds
    EXPECT_TRUE(player->invincible);
    RealSeconds(0.4);
    EXPECT_FALSE(player->invincible);
    player->KillPlayer("Bullet");
    // Two of the three lives are gone: one from the hit at the start and one from this hit, which
    // shows that the character can be hurt again.
    EXPECT_EQ(player->extraLives, 1);
}

TEST_F(PlayerTest, DeathMenuShowsOneRealSecondLaterWithTheMessage) {
    struct Case {
        const char* type;
        const char* message;
    };
    // The third type has no message of its own: the menu must still appear, with the text left as
    // it was.
    for (Case c :
         {Case{"Bullet", "You got shot!"}, Case{"Off Screen", "You couldn't Keep up!"}, Case{"Lava", "unchanged"}}) {
        // Each round starts from a revived character, a hidden menu and a marker text, so nothing
        // from the previous death can satisfy the checks.
        player->AfterDeathResume();
        deathScreen->SetActive(false);
        deathText->text = "unchanged";
        Step();
        clock().SetTimeScale(0.2f);  // the delay is real time, whatever the game speed
        player->KillPlayer(c.type);
        ASSERT_TRUE(player->dead) << c.type;
        RealSeconds(0.9);
        EXPECT_FALSE(deathScreen->activeSelf()) << c.type;
        // The checks at 0.9 and 1.1 real seconds enclose the one second delay.
        RealSeconds(0.2);
        EXPECT_TRUE(deathScreen->activeSelf()) << c.type;
        EXPECT_EQ(deathText->text, c.message);
        EXPECT_EQ(clock().timeScale(), 1.0f);
    }
}

TEST_F(PlayerTest, AbsorbedOffScreenHitPutsTheCharacterBackInTheMiddle) {
    player->extraLives = 1;
    // This spot is still inside the view, which reaches 5.4 to the side and 9.6 up, so the hit
    // comes from the direct call below and not from leaving the screen.
    player->transform().SetPosition({3, -7, 0.5f});
    Touch(TouchPhase::Began, {4, -8});
    player->KillPlayer("Off Screen");
    EXPECT_NEAR(player->transform().position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(player->transform().position().y, 0.0f, 1e-4f);
    EXPECT_EQ(player->transform().position().z, 0.5f);
    // The finger that is still down keeps control from here.
    EXPECT_NEAR(player->deltaX, 4.0f, 1e-3f);
    EXPECT_NEAR(player->deltaY, -8.0f, 1e-3f);
    Step(3);
    EXPECT_NEAR(Pos().x, 0.0f, 1e-3f);
}

// The course can run off the middle of the screen, with water there: putting the character back
// in the middle (a continue, an absorbed fall off the view) must not drown it at once.
TEST_F(PlayerTest, PutBackInTheMiddleItStandsOnTheNearestStoneWhenTheMiddleIsWater) {
    gw::GameObject& water = scene().CreateObject("Water");
    water.SetLayer(Water::kLayer);
    water.transform().SetPosition({0, 5.8f, 0});  // from y = 0.05 up: the middle is on its edge
    auto& box = water.AddComponent<gw::BoxCollider2D>();
    // A trigger reports the overlap without pushing, so the water cannot shove the character out
    // and hide a bad landing spot.
    box.isTrigger = true;
    // Centred at 5.8 and 11.5 high, the box reaches down to 5.8 - 5.75 = 0.05. A character of
    // radius 0.3 standing at the middle would overlap it by 0.25.
    box.size = {30, 11.5f};
    water.AddComponent<InWaterDeath>();
    Step();
    struct Case {
        const char* how;
        std::function<void()> putBack;
    };
    for (const Case& c : {Case{"continue",
                               [&] {
                                   // The object is off for a frame and the continue follows at
                                   // once when it is back on, so the dry spot has to be found with
                                   // no physics step in between.
                                   player->KillPlayer("Bullet");
                                   player->gameObject().SetActive(false);
                                   Step();
                                   player->gameObject().SetActive(true);
                                   player->AfterDeathResume();
                               }},
                          Case{"absorbed fall", [&] {
                                   player->extraLives = 1;
                                   player->KillPlayer("Off Screen");
                               }}}) {
        SCOPED_TRACE(c.how);
        Place({2, -5});
        c.putBack();
        gw::vec2 at = Pos();
        // The lowest water is at 0.05 and the radius is 0.3, so the centre has to lie below -0.25.
        EXPECT_LT(at.y, 0.05f - 0.3f) << "clear of the water by the collider's radius";
        EXPECT_LT(glm::length(at), 1.0f) << "the nearest stone, not anywhere";
        Step(10);
        EXPECT_FALSE(player->dead);
        // A hit is ignored during invincibility, so the flag is cleared for the case that follows.
        player->invincible = false;
    }
}

TEST_F(PlayerTest, LeavingTheViewKillsAndPartlyVisibleDoesNot) {
    // The centre is at 5.8, so the sprite's near edge is at 5.35, which leaves a strip of 0.05
    // still in view.
    Place({5.4f + 0.4f, 0});  // half the view is 5.4 wide; the sprite reaches 0.45 back in
    Step(3);
    EXPECT_FALSE(player->dead);
    // This is 0.5 beyond the upper edge, against 0.4 beyond the side edge above, and the character
    // is out of view.
    Place({0, 9.6f + 0.5f});
    EXPECT_TRUE(player->dead);
    RealSeconds(1.1);
    EXPECT_EQ(deathText->text, "You couldn't Keep up!");
}

TEST_F(PlayerTest, ContinueRevivesInTheMiddleReadyForANewRun) {
    Touch(TouchPhase::Began, {0, -2});
    // Scale, colour and slow motion are moved off their normal values first, so that the checks
    // after the continue prove each one is put back.
    player->transform().SetLocalScale({0.6f, 0.6f, 1});
    skinSprite->color = Color(0.5f, 0.5f, 0.5f, 1);
    player->slowMotion = true;
    player->KillPlayer("Bullet");
    // The finger is lifted while the character is dead, so the continue starts with no touch down
    // and the next press must start the run.
    Touch(TouchPhase::Ended, {0, -2});
    player->AfterDeathResume();
    EXPECT_FALSE(player->dead);
    EXPECT_FALSE(player->started);
    EXPECT_FALSE(player->slowMotion);
    // Death froze the position as well. Freezing just the rotation lets the body be dragged again
    // without spinning.
    EXPECT_EQ(body->constraints, Rigidbody2D::FreezeRotation);
    EXPECT_EQ(player->transform().localScale(), vec3(1, 1, 1));
    EXPECT_EQ(skinSprite->color, Color::White());
    EXPECT_NEAR(Pos().x, 0.0f, 1e-4f);
    EXPECT_NEAR(Pos().y, 0.0f, 1e-4f);
    Touch(TouchPhase::Began, {1, 1});
    EXPECT_TRUE(player->started);
}

TEST_F(PlayerTest, CollectGemsEmptiesTheTrail) {
    GameObject& a = Gem({0, -1, 0});
    GameObject& b = Gem({0, -2, 0});
    player->gemsCollected = {&a, &b};
    player->CollectGems();
    Step();
    EXPECT_TRUE(player->gemsCollected.empty());
    // Dropping the gems from the list would not be enough: after one frame none may be left in the
    // scene either.
    EXPECT_EQ(scene().Find("Gem"), nullptr);
}

// The real content: water areas of a course tile kill, the path does not.
TEST_F(PlayerTest, WaterOfACourseTileKills) {
    // The quaternion is given with w first, so (1, 0, 0, 0) is no rotation and the tile lies as it
    // was authored.
    GameObject& tile = Instantiate(TemplateRef::Load("templates/course/PathVertical.json"), vec3(0), quat(1, 0, 0, 0));
    // A tile without children would have no water and no path, and the checks on the stones would
    // pass for nothing.
    ASSERT_GT(tile.childCount(), 0u);
    Place({0, 0});
    Step(5);
    EXPECT_FALSE(player->dead) << "on the path";
    // The finger goes down two units below the character, so the finger's x in the moves below is
    // also the x the character is dragged to: -2 on the stones, then -4.5 in the water.
    Touch(TouchPhase::Began, {0, -2});
    Touch(TouchPhase::Moved, {-2, -2});
    Step(5);
    EXPECT_FALSE(player->dead) << "still on the stones";
    Touch(TouchPhase::Moved, {-4.5f, -2});
    Step(5);
    EXPECT_TRUE(player->dead) << "in the water";
    RealSeconds(1.1);
    EXPECT_EQ(deathText->text, "You couldn't Keep up!");
}

TEST(PlayerTemplate, CarriesSkinWaveBodyAndAnimations) {
    Engine engine;
    engine.ResetScene("Main");
    RegisterEngineComponents();
    RegisterGameComponents();
    GameObject& cam = engine.scene().CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();
    GameObject& p = Instantiate(TemplateRef::Load("templates/player/Player.json"));
    EXPECT_EQ(p.tag(), "Player");
    EXPECT_EQ(p.layer(), 8);
    auto* rb = p.GetComponent<Rigidbody2D>();
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->bodyType, Rigidbody2D::BodyType::Dynamic);  // contacts with static water need it
    EXPECT_EQ(rb->gravityScale, 0.0f);
    // DragPlayer is added by the scene, which holds the references it needs.
    EXPECT_NE(p.GetComponent<AudioSource>(), nullptr);
    // The children are reached by index, so their order in the template matters: the skin comes
    // first and the clearing wave second.
    EXPECT_EQ(p.child(0).tag(), "PlayerSkin");
    ASSERT_NE(p.child(0).GetComponent<SpriteRenderer>(), nullptr);
    auto* anim = p.child(0).GetComponent<AnimController>();
    auto* animator = p.child(0).GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(p.child(1).GetComponent<BulletClear>(), nullptr);
    engine.Frame(1.0 / 60);
    EXPECT_EQ(animator->GetCurrentState(), "Idle");
    // The course sets its direction every frame; the run follows the latest one.
    anim->Up();
    engine.Frame(1.0 / 60);
    EXPECT_EQ(animator->GetCurrentState(), "Idle");
    anim->Run();
    engine.Frame(1.0 / 60);
    EXPECT_EQ(animator->GetCurrentState(), "RunUp");
    // Giving the same direction every frame must hold the state, not knock the animator out of it.
    for (int f = 0; f < 10; ++f) {
        anim->Left();
        engine.Frame(1.0 / 60);
        EXPECT_EQ(animator->GetCurrentState(), "RunLeft");
    }
    anim->Down();
    engine.Frame(1.0 / 60);
    EXPECT_EQ(animator->GetCurrentState(), "RunDown");
    anim->Death();
    engine.Frame(1.0 / 60);
    // A direction given after death must not pull the skin back into a run.
    anim->Down();
    engine.Frame(1.0 / 60);
    EXPECT_EQ(animator->GetCurrentState(), "Death");
    anim->Run();
    engine.Frame(1.0 / 60);
    // Leaving Death, the run faces up although Down was the last direction asked for, both before
    // and during it.
    EXPECT_EQ(animator->GetCurrentState(), "RunUp");
}

}  // namespace
