// An arc bullet meets the real character through a contact: it takes the whole trail and nothing
// else, and with an empty trail the hit is KillPlayer("Bullet"). A character that is dead or
// invincible ignores it; the bullet is gone every time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data/Template.h"
#include "game/arcs/OldBullet.h"
#include "game/common/BulletTarget.h"
#include "game/common/Heading.h"
#include "tests/game/player/PlayerFixture.h"

namespace {

// Fires template bullets down at the fixture's character and checks what the contact did to the
// player's state. FireDown places and sets up a bullet, UntilGone steps the world until its
// reference turns empty, and GiveTrail fills the trail before the shot. Trail, lives and flags are
// set ahead of firing because the outcome of the contact depends on them. The last case replaces
// the character with a plain object that counts hits.
class ArcBulletHit : public player_test::PlayerTest {
protected:
    ArcBulletHit() { bulletTemplate = gw::TemplateRef::Load("templates/arcs/ArcBullet.json"); }

    // A bullet `above` units over the character, flying straight down at it.
    gw::Ref<gw::GameObject> FireDown(float above) {
        gw::vec3 at = player->transform().position() + gw::vec3(0, above, 0);
        gw::GameObject& o = gw::Instantiate(bulletTemplate, at, Heading::UpAlong({0, 1}));
        // An Angular bullet flies against its up axis, so the up axis (0, 1) sends it down. At 12
        // units a second a start 3 units up takes at most 0.25 s, about 15 frames.
        o.GetComponent<OldBullet>()->BulletSetup(false, 12, OldBullet::movementType::Angular);
        return &o;
    }
    // Frames until the bullet is gone (at most a second).
    void UntilGone(gw::Ref<gw::GameObject>& b) {
        for (int f = 0; f < 60 && b; ++f) Step();
        EXPECT_FALSE(b) << "the bullet is gone after the contact";
    }
    std::vector<gw::Ref<gw::GameObject>> GiveTrail(int n) {
        std::vector<gw::Ref<gw::GameObject>> gems;
        for (int i = 0; i < n; ++i) gems.emplace_back(&Gem({0, -1.0f - static_cast<float>(i), 0}));
        // The player gets a copy of the list, so the caller's references still show whether the
        // gems exist after the player's own list is emptied.
        player->gemsCollected = gems;
        return gems;
    }

    gw::TemplateRef bulletTemplate;
};

TEST_F(ArcBulletHit, FiveTrailGemsTakeTheHitThenTheNextHitKills) {
    auto gems = GiveTrail(5);
    // With no spare life a KillPlayer would leave the character dead, so the checks below can tell
    // a hit on the trail from a real one.
    player->extraLives = 0;
    auto b = FireDown(3);
    UntilGone(b);
    EXPECT_TRUE(player->gemsCollected.empty());
    for (auto& g : gems) EXPECT_FALSE(g) << "every trail gem destroyed";
    EXPECT_FALSE(player->dead);
    EXPECT_EQ(player->extraLives, 0);
    EXPECT_FALSE(player->invincible) << "the trail took it without KillPlayer: no invincibility";
    EXPECT_FALSE(clear->enabled()) << "nor a clearing wave";

    auto next = FireDown(3);
    UntilGone(next);
    EXPECT_TRUE(player->dead);
    RealSeconds(1.1);
    EXPECT_TRUE(deathScreen->activeSelf());
    EXPECT_EQ(deathText->text, DragPlayer::kShotMessage);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(ArcBulletHit, ThePlayersDeathEndsTheArcsInFlight) {
    gw::Ref<gw::GameObject> far = FireDown(9);  // still on its way
    Step();
    ASSERT_TRUE(far);
    player->KillPlayer("Bullet");
    ASSERT_TRUE(player->dead);
    // From 9 units up at speed 12 the flight lasts about 0.75 s. The three frames stepped here
    // cover about 0.6 units, so contact cannot be what ended the bullet.
    Step(2);
    EXPECT_FALSE(far) << "nothing left to shoot the character revived by a continue";
}

TEST_F(ArcBulletHit, AnEmptyTrailCostsASpareLife) {
    player->extraLives = 2;
    auto b = FireDown(3);
    UntilGone(b);
    EXPECT_EQ(player->extraLives, 1);
    EXPECT_TRUE(player->invincible);
    EXPECT_FALSE(player->dead);
}

TEST_F(ArcBulletHit, ADeadCharacterIsLeftAloneButTheBulletGoes) {
    auto gems = GiveTrail(2);
    // The flag is set directly instead of through KillPlayer, so the death screen is still closed
    // when the bullet is fired.
    player->dead = true;
    auto b = FireDown(3);
    UntilGone(b);
    EXPECT_EQ(player->gemsCollected.size(), 2u) << "a trail kept through death survives a continue";
    EXPECT_TRUE(gems[0] && gems[1]);
    EXPECT_FALSE(deathScreen->activeSelf()) << "no second death";
}

TEST_F(ArcBulletHit, AnInvincibleCharacterKeepsItsTrail) {
    auto gems = GiveTrail(3);
    player->invincible = true;
    auto b = FireDown(3);
    UntilGone(b);
    EXPECT_EQ(player->gemsCollected.size(), 3u);
    EXPECT_FALSE(player->dead);
}

// Another kind of player takes the hit through BulletTarget.
class Counter : public gw::Component, public BulletTarget {
public:
    int hits = 0;
    void HitByBullet() override { ++hits; }
};

TEST_F(ArcBulletHit, AnyBulletTargetTakesTheHit) {
    gw::TypeRegistry::Register<Counter>("ArcHitCounter");
    gw::GameObject& other = scene().CreateObject("Dummy");
    other.SetTag("Player");
    other.SetLayer(8);
    other.transform().SetPosition({3, 2, 0});
    auto& rb = other.AddComponent<gw::Rigidbody2D>();
    rb.bodyType = gw::Rigidbody2D::BodyType::Kinematic;
    other.AddComponent<gw::CircleCollider2D>().radius = 0.3f;
    Counter& counter = other.AddComponent<Counter>();
    Step();
    gw::GameObject& o = gw::Instantiate(bulletTemplate, {3, 5, 0}, Heading::UpAlong({0, 1}));
    o.GetComponent<OldBullet>()->BulletSetup(false, 12, OldBullet::movementType::Angular);
    gw::Ref<gw::GameObject> b = &o;
    UntilGone(b);
    EXPECT_EQ(counter.hits, 1);
}

}  // namespace
