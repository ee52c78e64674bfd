// A bullet of the game's own template, fired by a real pattern, meets the real character through
// a physics contact: the hit costs the trail, else a spare life, else the run (with the shot
// message a real second later), and the bullet goes back to its pool every time.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/data/Template.h"
#include "game/common/Heading.h"
#include "game/patterns/Bullet.h"
#include "game/patterns/BulletManager.h"
#include "game/patterns/BulletPattern.h"
#include "tests/game/patterns/PatternFixture.h"
#include "tests/game/player/PlayerFixture.h"

namespace {

struct BulletHitCase {
    const char* name;
    int gems, lives;
    int livesAfter;
    bool dies;
};
void PrintTo(const BulletHitCase& c, std::ostream* os) { *os << c.name; }

class BulletHit : public player_test::PlayerTest, public ::testing::WithParamInterface<BulletHitCase> {
protected:
    BulletHit() {
        gw::GameObject& poolObject = scene().CreateObject("BulletPool");
        poolObject.SetActive(false);
        pool = &poolObject.AddComponent<BulletManager>();
        pool->bulletTemplates = {gw::TemplateRef::Load("templates/bullets/small_magenta.json")};
        pool->player = &player->gameObject();
        poolObject.SetActive(true);
    }

    // A pattern `above` units over the character that fires one bullet straight down at `speed`.
    Bullet& FireDown(float above, float speed) {
        gw::GameObject& o = scene().CreateObject("Pattern");
        o.SetActive(false);
        o.transform().SetPosition({0, above, 0});
        o.transform().SetRotation(Heading::Absolute(180));
        BulletPattern& p = o.AddComponent<BulletPattern>();
        p.fireTags.resize(1);
        p.fireTags[0].actions = {patterns_test::FFire(DirectionType::Absolute, 180), patterns_test::FWait(100000)};
        BulletTag tag;
        tag.speed = {speed, 0, 0};
        p.bulletTags = {tag};
        p.started = true;
        o.SetActive(true);
        return *pool->bullets.at(0).bl.at(0);
    }

    BulletManager* pool = nullptr;
};

TEST_P(BulletHit, TakesTheTrailThenALifeThenTheRun) {
    const BulletHitCase& c = GetParam();
    std::vector<gw::Ref<gw::GameObject>> gems;
    for (int i = 0; i < c.gems; ++i) gems.emplace_back(&Gem({0, -1.0f - static_cast<float>(i), 0}));
    player->gemsCollected = gems;
    player->extraLives = c.lives;

    Bullet& b = FireDown(4, 12);
    ASSERT_TRUE(b.InFlight());
    for (int f = 0; f < 60 && b.InFlight(); ++f) Step();  // 4 units at 12 per second: 20 frames

    EXPECT_FALSE(b.InFlight()) << "the bullet met the character and went back to its pool";
    EXPECT_FALSE(b.gameObject().activeSelf());
    EXPECT_EQ(pool->bulletCount, 0);
    EXPECT_EQ(player->dead, c.dies);
    EXPECT_EQ(player->extraLives, c.livesAfter);
    if (c.dies) {
        EXPECT_FALSE(deathScreen->activeSelf());
        RealSeconds(1.1);
        EXPECT_TRUE(deathScreen->activeSelf());
        EXPECT_EQ(deathText->text, DragPlayer::kShotMessage);
        return;
    }
    EXPECT_TRUE(player->invincible);
    EXPECT_TRUE(clear->enabled()) << "an absorbed hit starts the clearing wave";
    EXPECT_TRUE(player->gemsCollected.empty());
    Step();  // destructions take effect at the end of the frame
    for (auto& g : gems) {
        EXPECT_FALSE(g) << "trail gems are spent";
    }
    if (c.gems == 0) {
        EXPECT_EQ(livesText->text, std::to_string(c.livesAfter));
    }

    // The next bullet, inside the invincibility, still goes back but costs nothing more.
    Bullet& again = FireDown(3, 12);
    for (int f = 0; f < 30 && again.InFlight(); ++f) Step();
    EXPECT_FALSE(again.InFlight());
    EXPECT_EQ(player->extraLives, c.livesAfter);
    EXPECT_FALSE(player->dead);
}

INSTANTIATE_TEST_SUITE_P(Cases, BulletHit,
                         ::testing::Values(BulletHitCase{"TrailOfThreeAbsorbsIt", 3, 1, 1, false},
                                           BulletHitCase{"SpareLifeAbsorbsIt", 0, 2, 1, false},
                                           BulletHitCase{"NothingLeftEndsTheRun", 0, 0, 0, true}),
                         [](const ::testing::TestParamInfo<BulletHitCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
