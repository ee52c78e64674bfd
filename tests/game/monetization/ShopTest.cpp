// The boat's shop with the real character: the counter, three slots that draw their wares each
// time the panel opens, buying through each slot's button, and the slot states across closing and
// reopening.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/monetization/PowerupListings.h"
#include "game/monetization/ShopMenu.h"
#include "game/progress/CurrentRunMetrics.h"
#include "tests/game/player/PlayerFixture.h"
#include "tests/support/CaseName.h"

namespace {

// The parts of one slot as the tests look at them. The pointers are borrowed: the scene owns the
// objects, and the struct can be copied freely.
struct Slot {
    PowerupListings* listing = nullptr;
    gw::Image* icon = nullptr;
    gw::Button* buy = nullptr;
    gw::GameObject* soldOut = nullptr;
    gw::Text* price = nullptr;
    gw::Text* name = nullptr;
};

class Shop : public player_test::PlayerTest {
protected:
    // Wires a shop by hand as a scene would: a tagged holder, the panel under it, and three slots
    // that share one ShopMenu. An item's number is its index in the icons, prices and names: 0
    // life, 1 minimize, 2 slow, 3 invincible, and -1 for nothing.
    Shop() {
        metrics = &scene().CreateObject("GameController").AddComponent<CurrentRunMetrics>();
        metrics->gemsCollected = 23;  // picked up this run; the trail may hold fewer
        for (const char* s : {"sprites/shop/item_life.svg", "sprites/shop/item_minimize.svg",
                              "sprites/shop/item_slow.svg", "sprites/shop/item_invincible.svg"})
            icons.push_back(gw::Asset<gw::Sprite>::Load(s));
        // Index 0 has no sprite because an extra life is added to the lives and not stored as an
        // ability.
        player->abilitySprites = {nullptr, icons[1], icons[2], icons[3]};
        gw::GameObject& holder = scene().CreateObject("Shop");
        holder.SetTag("Shop");
        panel = &scene().CreateObject("Panel", &holder);
        // Off while the slots are wired, so that the first activation is the first opening, with
        // all references set.
        panel->SetActive(false);
        menu = &panel->AddComponent<ShopMenu>();
        menu->metrics = metrics;
        menu->gemsCollectedCount = &scene().CreateObject("Gems", panel).AddComponent<gw::Text>();
        for (int i = 0; i < 3; ++i) {
            gw::GameObject& o = scene().CreateObject("Slot" + std::to_string(i), panel);
            Slot s;
            s.listing = &o.AddComponent<PowerupListings>();
            s.icon = &scene().CreateObject("Icon", &o).AddComponent<gw::Image>();
            s.buy = &scene().CreateObject("Buy", &o).AddComponent<gw::Button>();
            s.soldOut = &scene().CreateObject("SoldOut", &o);
            s.soldOut->SetActive(false);
            s.price = &scene().CreateObject("Price", &o).AddComponent<gw::Text>();
            s.name = &scene().CreateObject("Name", &o).AddComponent<gw::Text>();
            s.listing->powerList = icons;
            s.listing->itemIcon = s.icon;
            s.listing->shopMenu = menu;
            s.listing->button = s.buy;
            s.listing->soldOut = s.soldOut;
            s.listing->priceText = s.price;
            s.listing->nameText = s.name;
            // Bound by component and method name, the way a scene file does it, so a click goes
            // through the same call as in the game.
            s.buy->onClick.calls.push_back({&o, "PowerupListings", "Purchase"});
            slots.push_back(s);
        }
    }
    void Trail(int n) {
        // Only the length of the trail matters, as each gem in it pays for one; they lie in a row
        // below the character.
        for (int i = 0; i < n; ++i) player->gemsCollected.emplace_back(&Gem({0, -1.0f - i, 0}));
    }
    // Opens the panel with the slots offering these items (as a scene would set them).
    void OpenWith(std::vector<int32_t> items) {
        // Takes one item for each slot, so the list needs three entries. They are set before the
        // panel is activated, because opening is the moment a slot would otherwise draw its own.
        for (size_t i = 0; i < slots.size(); ++i) {
            slots[i].listing->randomizeItem = false;
            slots[i].listing->curItemID = items[i];
        }
        panel->SetActive(true);
    }
    std::string Counter() const { return menu->gemsCollectedCount->text; }

    CurrentRunMetrics* metrics = nullptr;
    std::vector<gw::Asset<gw::Sprite>> icons;
    gw::GameObject* panel = nullptr;
    ShopMenu* menu = nullptr;
    std::vector<Slot> slots;
};

TEST_F(Shop, TheCounterShowsWhatTheTrailCanSpendAndEmptiesOnClose) {
    Trail(10);
    OpenWith({1, 2, 3});
    // The shop finds the character by itself on opening; the fixture never sets it.
    EXPECT_EQ(menu->player.Get(), player);
    EXPECT_EQ(Counter(), "10") << "the trail pays, not the run's 23 gems";
    panel->SetActive(false);
    EXPECT_EQ(Counter(), "");
}

// One row: the gems in the trail and the item offered, then whether it is bought, the counter's
// text, the gems left, the first stored ability (-1 for none) and the extra lives.
struct BuyCase {
    const char* name;
    int trail;
    int32_t item;
    bool bought;
    const char* counter;
    int trailLeft;
    int32_t slot0;
    int lives;
};
void PrintTo(const BuyCase& c, std::ostream* os) { *os << c.name; }

class Buying : public Shop, public ::testing::WithParamInterface<BuyCase> {};

TEST_P(Buying, ABuyButtonSpendsTheTrailOrChangesNothing) {
    const BuyCase& c = GetParam();
    Trail(c.trail);
    // The other two slots are filled only to complete the panel; the first is the one tested.
    OpenWith({c.item, 2, 3});
    Slot& s = slots[0];
    int errors = Errors();
    // Click tells whether the button took the click, not whether anything was bought, so it is
    // true even for a purchase that is turned down.
    EXPECT_TRUE(s.buy->Click());
    EXPECT_EQ(Counter(), c.counter);
    EXPECT_EQ(player->gemsCollected.size(), static_cast<size_t>(c.trailLeft));
    EXPECT_EQ(player->storedAbilities[0], c.slot0);
    EXPECT_EQ(player->extraLives, c.lives);
    EXPECT_EQ(s.soldOut->activeSelf(), c.bought);
    // Only a sale locks the button. After a refusal it can be pressed again.
    EXPECT_EQ(s.buy->interactable, !c.bought);
    EXPECT_EQ(Errors(), errors) << "no error line, even for an empty slot";
}

// The prices at work are 5 for items 0 and 1, 10 for item 2 and 20 for item 3. Ten gems less 5
// leave 5; five less 5 leave 0, so paying with the last gem is allowed; nine are under 10, and
// nothing is taken.
INSTANTIATE_TEST_SUITE_P(Table, Buying,
                         ::testing::Values(BuyCase{"ten gems buy minimize for five", 10, 1, true, "5", 5, 1, 0},
                                           BuyCase{"exactly the price leaves none", 5, 0, true, "0", 0, -1, 1},
                                           BuyCase{"one gem short buys nothing", 9, 2, false, "9", 9, -1, 0},
                                           BuyCase{"twenty for invincibility", 20, 3, true, "0", 0, 3, 0},
                                           BuyCase{"an empty slot buys nothing", 10, -1, false, "10", 10, -1, 0}),
                         gw::test::ByName{});

TEST_F(Shop, ASoldSlotStaysSoldUntilThePanelClosesAndReopensWithFreshWares) {
    Trail(30);
    OpenWith({1, 1, 0});
    EXPECT_TRUE(slots[0].buy->Click());
    EXPECT_TRUE(slots[1].buy->Click()) << "two slots with the same item: each sells once";
    // The sale made the button not interactable, so this click never reaches the shop. Two sales
    // at 5 leave 20 of the 30 gems.
    EXPECT_FALSE(slots[0].buy->Click()) << "sold";
    EXPECT_EQ(player->gemsCollected.size(), 20u);
    EXPECT_EQ(Counter(), "20");
    panel->SetActive(false);
    for (Slot& s : slots) EXPECT_FALSE(s.soldOut->activeSelf()) << "closing lifts the overlay";
    // Changed while the panel is closed, so that the next opening draws the wares.
    for (Slot& s : slots) s.listing->randomizeItem = true;
    panel->SetActive(true);
    for (Slot& s : slots) {
        EXPECT_TRUE(s.buy->interactable);
        // A slot that drew nothing shows the overlay too, so the overlay alone does not mean a
        // sale.
        EXPECT_EQ(s.soldOut->activeSelf(), s.listing->curItemID == -1);
    }
}

TEST_F(Shop, EachOpeningDrawsEveryWareOrNothingAndShowsItAsDrawn) {
    // One count for each possible draw, shifted by one so that -1 falls on index 0.
    std::vector<int> seen(5, 0);
    for (int opening = 0; opening < 60; ++opening) {
        panel->SetActive(true);
        for (Slot& s : slots) {
            int32_t id = s.listing->curItemID;
            ASSERT_GE(id, -1);
            ASSERT_LE(id, 3);
            ++seen[static_cast<size_t>(id + 1)];
            // The button stays usable even on an empty slot; the purchase itself is what refuses.
            EXPECT_TRUE(s.buy->interactable);
            if (id == -1) {
                EXPECT_EQ(s.icon->sprite.get(), nullptr);
                EXPECT_EQ(s.icon->color, gw::Color::Clear());
                EXPECT_TRUE(s.soldOut->activeSelf());
                EXPECT_EQ(s.price->text, "0");
                EXPECT_EQ(s.name->text, "");
            } else {
                EXPECT_EQ(s.icon->sprite.get(), icons[static_cast<size_t>(id)].get());
                EXPECT_EQ(s.icon->color, gw::Color::White());
                EXPECT_FALSE(s.soldOut->activeSelf());
                EXPECT_EQ(s.price->text, std::to_string(menu->basePrices[static_cast<size_t>(id)]));
                EXPECT_EQ(s.name->text, s.listing->itemNames[static_cast<size_t>(id)]);
            }
        }
        panel->SetActive(false);
    }
    // 60 openings of three slots make 180 draws, about 36 for each outcome. The bound of 15 is far
    // enough below that chance alone will hardly ever fail it.
    for (int n : seen) EXPECT_GT(n, 15) << "each of the five draws comes up about a fifth of the time";
}

TEST_F(Shop, ASlotThatDoesNotDrawSellsWhatTheSceneSetWithItsOwnLabels) {
    Trail(10);
    // A label that differs from the shop's price on purpose, to show that the label is only text
    // and the charge comes from ShopMenu.
    slots[2].price->text = "7";
    slots[2].icon->sprite = icons[2];
    OpenWith({-1, -1, 2});
    EXPECT_EQ(slots[2].price->text, "7") << "left as the scene set it";
    EXPECT_EQ(slots[2].icon->sprite.get(), icons[2].get());
    // Item 2 costs 10, so the whole trail goes; paying the 7 on the label would leave 3.
    EXPECT_TRUE(slots[2].buy->Click());
    EXPECT_EQ(player->storedAbilities[0], 2);
    EXPECT_EQ(Counter(), "0") << "at the shop's own price of 10";
}

TEST_F(Shop, PricesComeFromTheShopAndCanBeSetInTheScene) {
    // The list is indexed by item number, so item 3 now costs 4, exactly what the trail holds.
    menu->basePrices = {1, 2, 3, 4};
    Trail(4);
    OpenWith({3, 0, 0});
    EXPECT_EQ(menu->GetPrice(3), 4);
    EXPECT_TRUE(slots[0].buy->Click());
    EXPECT_EQ(Counter(), "0");
    // With four prices the valid items are 0 to 3. A number on either side is refused instead of
    // being used as an index.
    EXPECT_FALSE(menu->MakePurchase(4)) << "no price, no purchase";
    EXPECT_FALSE(menu->MakePurchase(-1));
}

}  // namespace
