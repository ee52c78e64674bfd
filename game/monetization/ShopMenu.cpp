/*
 * Prices the items and passes purchases on to the player, who holds the gems. MakePurchase checks
 * the ID, lets DragPlayer spend the price and shows the count that comes back. The player is
 * looked up again each time the menu is enabled.
 */
#include "game/monetization/ShopMenu.h"

#include <string>

#include "engine/core/EngineError.h"
#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Scene.h"
#include "game/common/Labels.h"
#include "game/player/DragPlayer.h"
#include "game/progress/CurrentRunMetrics.h"

void ShopMenu::Describe(gw::Fields& f) {
    f("metrics", metrics);
    f("gemsCollectedCount", gemsCollectedCount);
    f("basePrices", basePrices);
    f("player", player);
}

void ShopMenu::Bind(gw::Methods& m) {
    m("MakePurchase", &ShopMenu::MakePurchase);
    m("GetPrice", &ShopMenu::GetPrice);
}

void ShopMenu::OnEnable() {
    gw::GameObject* p = gameObject().scene()->FindWithTag("Player");
    player = p ? p->GetComponent<DragPlayer>() : nullptr;
    // The counter shows what the shop can spend: the trail, as after every purchase.
    if (player)
        SetLabel(gemsCollectedCount, std::to_string(player->TrailGemCount()));
    else if (metrics)
        SetLabel(gemsCollectedCount, std::to_string(metrics->gemsCollected));
}

void ShopMenu::OnDisable() {
    if (gemsCollectedCount) SetLabel(gemsCollectedCount, "");
}

bool ShopMenu::MakePurchase(int32_t curItemID) {
    // An ID outside the list is an ordinary refusal here, because an empty slot passes -1.
    if (curItemID < 0 || static_cast<size_t>(curItemID) >= basePrices.size()) return false;
    int32_t left = player->MakePurchase(basePrices[static_cast<size_t>(curItemID)], curItemID);
    // A remainder of 0 is still a success; only a negative result is a refusal.
    if (left < 0) return false;  // not enough gems: nothing was spent
    SetLabel(gemsCollectedCount, std::to_string(left));
    return true;
}

// Reads the same list that MakePurchase charges from, so the price shown is the price taken.
int32_t ShopMenu::GetPrice(int32_t itemID) { return gw::At(basePrices, itemID, "basePrices"); }
