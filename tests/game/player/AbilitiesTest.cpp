// What gems buy on the character: the purchase, the two ability slots and their HUD images, the
// three abilities with their ends, death stopping them and the continue putting things back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "tests/game/player/PlayerFixture.h"
#include "tests/support/CaseName.h"

namespace {

using gw::Color;
using gw::vec3;

// Drives the character through purchases, ability use, timed ends and death, and reads the results
// from its public fields and the HUD images. The fixture gives it known sprites, two slot images
// and a one-second ability duration; tests then call MakePurchase to store an ability, UseAbility
// to start the one in slot 0, and RealSeconds to let it run out. A price of 0 stores an ability
// without needing a trail. Durations count game time, so slow motion stretches them in real time,
// and the waits are chosen to fall on a known side of an end.
class Abilities : public player_test::PlayerTest {
protected:
    Abilities() {
        for (const char* s :
             {"sprites/ui/ability_minimize.svg", "sprites/ui/ability_slow.svg", "sprites/ui/ability_invincible.svg"})
            sprites.push_back(gw::Asset<gw::Sprite>::Load(s));
        // Index 0 is a filler, so an ability's number, 1 to 3, indexes the list directly.
        player->abilitySprites = {nullptr, sprites[0], sprites[1], sprites[2]};
        for (const char* n : {"Slot0", "Slot1"}) {
            gw::Image& i = scene().CreateObject(n).AddComponent<gw::Image>();
            i.color = Color(1, 1, 1, 0.5f);  // as a scene might set it before the first use
            images.push_back(&i);
        }
        player->storedAbilityImages = {images[0], images[1]};
        player->abilityDuration = 1.0f;
    }
    // Puts n gems below the character and on its trail, nearest first, so trail[i] and
    // gemsCollected[i] start as the same gem. The raw pointers in trail must not be followed once
    // a purchase has destroyed the gem and the frame has ended.
    void Trail(int n) {
        for (int i = 0; i < n; ++i) {
            gw::GameObject& g = Gem({0, -1.0f - i, 0});
            trail.push_back(&g);
            player->gemsCollected.push_back(&g);
        }
    }
    const gw::Sprite* SpriteOf(int ability) const { return sprites[static_cast<size_t>(ability - 1)].get(); }
    std::vector<int32_t> Slots() const { return player->storedAbilities; }

    std::vector<gw::Asset<gw::Sprite>> sprites;
    std::vector<gw::Image*> images;
    std::vector<gw::GameObject*> trail;
};

// ---- buying -----------------------------------------------------------------------------------

struct PurchaseCase {
    const char* name;
    int trail, price, item;
    // The gems left after paying, or -1 for a refusal.
    int result;  // what MakePurchase returns
    int trailLeft, livesGained;
    int32_t slot0;
};
void PrintTo(const PurchaseCase& c, std::ostream* os) { *os << c.name; }

// Abilities takes no parameter of its own, so the interface that TEST_P needs for GetParam is
// mixed in here.
class Purchase : public Abilities, public ::testing::WithParamInterface<PurchaseCase> {};

TEST_P(Purchase, SpendsTheTrailAndAppliesTheItemOrChangesNothing) {
    const PurchaseCase& c = GetParam();
    Trail(c.trail);
    EXPECT_EQ(player->MakePurchase(c.price, c.item), c.result);
    EXPECT_EQ(player->gemsCollected.size(), static_cast<size_t>(c.trailLeft));
    EXPECT_EQ(player->extraLives, c.livesGained);
    EXPECT_EQ(livesText->text, c.livesGained ? std::to_string(c.livesGained) : std::string());
    EXPECT_EQ(Slots()[0], c.slot0);
    EXPECT_EQ(Slots()[1], -1);
    std::vector<gw::Ref<gw::GameObject>> refs(trail.begin(), trail.end());  // taken while they live
    Step();  // destruction takes effect at the end of the frame
    int gone = 0;
    // A Ref reads null once its object is destroyed, so this counts the gems really spent: ten
    // with five left must give five.
    for (const gw::Ref<gw::GameObject>& g : refs) gone += g.Get() == nullptr;
    EXPECT_EQ(gone, c.trail - c.trailLeft);
}

// Item 0 is a life and 1 to 3 are the abilities. Item 7 still costs its price, 5 of 6 gems, while
// a refused purchase leaves the trail whole.
INSTANTIATE_TEST_SUITE_P(Table, Purchase,
                         ::testing::Values(PurchaseCase{"ten gems buy slow motion for five", 10, 5, 2, 5, 5, 0, 2},
                                           PurchaseCase{"four gems cannot pay five", 4, 5, 0, -1, 4, 0, -1},
                                           PurchaseCase{"exactly the price buys a life", 5, 5, 0, 0, 0, 1, -1},
                                           PurchaseCase{"a free minimize", 0, 0, 1, 0, 0, 0, 1},
                                           PurchaseCase{"invincibility for twenty", 21, 20, 3, 1, 1, 0, 3},
                                           PurchaseCase{"an unknown item spends and gives nothing", 6, 5, 7, 1, 1, 0,
                                                        -1},
                                           PurchaseCase{"a negative price is no price", 3, -2, 1, -1, 3, 0, -1}),
                         gw::test::ByName{});

TEST_F(Abilities, APurchaseSpendsTheGemsNearestTheCharacter) {
    Trail(10);
    ASSERT_EQ(player->MakePurchase(5, 2), 5);
    // trail[0] to trail[4] were spent, so the survivor trail[5] has moved to the front of
    // gemsCollected.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(player->gemsCollected[static_cast<size_t>(i)].Get(), trail[5 + i]);
}

TEST_F(Abilities, GemsThatNoLongerExistDoNotPay) {
    Trail(6);
    scene().Destroy(trail[1]);
    scene().Destroy(trail[4]);
    Step();
    EXPECT_EQ(player->TrailGemCount(), 4);
    EXPECT_EQ(player->MakePurchase(5, 1), -1);
    // Six gems less two destroyed are four: too few for a price of five, and exactly enough here,
    // leaving 0.
    EXPECT_EQ(player->MakePurchase(4, 1), 0);
    EXPECT_EQ(Slots()[0], 1);
}

// ---- the slots --------------------------------------------------------------------------------

TEST_F(Abilities, TheStoreFillsSlotZeroThenOneThenPushesTheOldestOut) {
    player->MakePurchase(0, 1);
    EXPECT_EQ(Slots(), (std::vector<int32_t>{1, -1}));
    EXPECT_EQ(images[0]->sprite.get(), SpriteOf(1));
    EXPECT_EQ(images[0]->color, Color::White());
    EXPECT_EQ(images[1]->color, Color(1, 1, 1, 0.5f)) << "an empty slot keeps the scene's look until used";
    player->MakePurchase(0, 2);
    // Both slots are full here, so slot 1 moves down to slot 0 and the new ability takes slot 1:
    // {1, 2} becomes {2, 3}.
    player->MakePurchase(0, 3);
    EXPECT_EQ(Slots(), (std::vector<int32_t>{2, 3})) << "minimize is lost";
    EXPECT_EQ(images[0]->sprite.get(), SpriteOf(2));
    EXPECT_EQ(images[1]->sprite.get(), SpriteOf(3));
    EXPECT_EQ(images[1]->color, Color::White());
}

TEST_F(Abilities, UsingOneStartsItAndMovesTheNextUp) {
    player->MakePurchase(0, 2);
    player->MakePurchase(0, 3);
    player->UseAbility();
    EXPECT_TRUE(player->slowMotion);
    EXPECT_FALSE(player->invincible);
    EXPECT_EQ(Slots(), (std::vector<int32_t>{3, -1}));
    EXPECT_EQ(images[0]->sprite.get(), SpriteOf(3));
    EXPECT_EQ(images[1]->sprite.get(), nullptr);
    EXPECT_EQ(images[1]->color, Color::Clear());
    player->UseAbility();
    EXPECT_TRUE(player->invincible);
    EXPECT_EQ(Slots(), (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(images[0]->sprite.get(), nullptr);
    EXPECT_EQ(images[0]->color, Color::Clear());
    // An empty slot starts nothing and only redraws.
    size_t running = player->SequenceCount();
    player->UseAbility();
    // No time has passed, so slow motion and invincibility still run; an unchanged count shows
    // that nothing was added to them.
    EXPECT_EQ(player->SequenceCount(), running);
}

// ---- slow motion ------------------------------------------------------------------------------

class SlowMotionEnd : public Abilities, public ::testing::WithParamInterface<bool> {};

TEST_P(SlowMotionEnd, KeepsTheGameSlowedThroughTouchesAndEndsByTheFinger) {
    const bool fingerDown = GetParam();
    Touch(gw::TouchPhase::Began, {0, 0});  // starts the run
    player->MakePurchase(0, 2);
    player->UseAbility();
    EXPECT_FLOAT_EQ(clock().timeScale(), 0.2f);
    Touch(gw::TouchPhase::Ended, {0, 0});
    Touch(gw::TouchPhase::Began, {0, 0});
    EXPECT_FLOAT_EQ(clock().timeScale(), 0.2f) << "a new touch does not lift the slow motion";
    // The finger's state when the ability ends decides the speed that follows, 1 if down and still
    // 0.2 if lifted, so the two cases differ in this one line.
    if (!fingerDown) Touch(gw::TouchPhase::Ended, {0, 0});
    // One game second at a fifth of the speed: five real seconds.
    RealSeconds(4.8);
    EXPECT_TRUE(player->slowMotion);
    // 4.8 real seconds were 0.96 game seconds, just short of the end; 0.4 more make 1.04, just
    // past it.
    RealSeconds(0.4);
    EXPECT_FALSE(player->slowMotion);
    EXPECT_FLOAT_EQ(clock().timeScale(), fingerDown ? 1.0f : 0.2f);
}

INSTANTIATE_TEST_SUITE_P(Table, SlowMotionEnd, ::testing::Bool(),
                         [](const auto& i) { return i.param ? "FingerDown" : "FingerLifted"; });

// ---- invincibility and minimize ---------------------------------------------------------------

TEST_F(Abilities, InvincibilityGraysTheCharacterAndNoHitCounts) {
    player->MakePurchase(0, 3);
    player->UseAbility();
    EXPECT_EQ(skinSprite->color, Color(0.5f, 0.5f, 0.5f, 1));
    player->KillPlayer("Bullet");  // no trail, no life: would kill
    player->KillPlayer("Off Screen");
    EXPECT_FALSE(player->dead);
    EXPECT_FALSE(clear->enabled()) << "an ignored hit starts no wave";
    RealSeconds(1.1);
    EXPECT_FALSE(player->invincible);
    EXPECT_EQ(skinSprite->color, Color::White());
    // The same call that was ignored above now kills, which shows that invincibility alone had
    // stopped it.
    player->KillPlayer("Bullet");
    EXPECT_TRUE(player->dead);
}

TEST_F(Abilities, MinimizeShrinksToSixTenthsAndBack) {
    // A scale unlike the starting size tells the two possible restore values apart.
    player->transform().SetLocalScale({2, 2, 1});
    player->MakePurchase(0, 1);
    player->UseAbility();
    EXPECT_EQ(player->transform().localScale(), vec3(1.2f, 1.2f, 0.6f));
    RealSeconds(1.1);
    EXPECT_EQ(player->transform().localScale(), vec3(2, 2, 1)) << "the scale it had, not the starting size";
}

TEST_F(Abilities, OverlappingMinimizesEachPutBackWhatTheyFound) {
    // Two seconds let the second minimize start while the first still runs: they begin at 0 and 1
    // and end at 2 and 3.
    player->abilityDuration = 2.0f;
    player->MakePurchase(0, 1);
    player->UseAbility();
    RealSeconds(1.0);
    player->MakePurchase(0, 1);
    player->UseAbility();
    // The second shrinks the already shrunk scale, 0.6 x 0.6, and remembers 0.6 as what to put
    // back.
    EXPECT_NEAR(player->transform().localScale().x, 0.36f, 1e-5f);
    RealSeconds(1.1);  // the first ends: the full scale
    EXPECT_NEAR(player->transform().localScale().x, 1.0f, 1e-5f);
    RealSeconds(1.0);  // the second ends: what it found, 0.6, until a continue
    EXPECT_NEAR(player->transform().localScale().x, 0.6f, 1e-5f);
    RealSeconds(3.0);
    EXPECT_NEAR(player->transform().localScale().x, 0.6f, 1e-5f);
}

// ---- death and the continue -------------------------------------------------------------------

TEST_F(Abilities, DeathStopsTheAbilitiesAndTheContinuePutsThingsBack) {
    Touch(gw::TouchPhase::Began, {0, 0});
    player->MakePurchase(0, 1);
    player->MakePurchase(0, 2);
    player->UseAbility();  // minimize
    player->UseAbility();  // slow motion
    // Set by hand, because real invincibility would make KillPlayer ignore the hit.
    player->playerSprite->color = Color(0.5f, 0.5f, 0.5f, 1);
    player->KillPlayer("Bullet");
    ASSERT_TRUE(player->dead);
    // Even at a fifth of the speed this is 1.6 game seconds, beyond the one-second duration.
    RealSeconds(8);  // past both abilities' ends: neither ends now
    EXPECT_TRUE(player->slowMotion);
    EXPECT_NEAR(player->transform().localScale().x, 0.6f, 1e-5f);
    player->AfterDeathResume();
    EXPECT_FALSE(player->slowMotion);
    // The continue goes to the starting size, whatever scale a minimize had found or left.
    EXPECT_EQ(player->transform().localScale(), player->startingSize);
    EXPECT_EQ(skinSprite->color, Color::White());
}

}  // namespace
