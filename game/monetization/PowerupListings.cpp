/*
 * Turns a random draw into a shop slot and its purchase. OnEnable looks up the player and runs
 * ItemSetup, which picks the item and asks ShopMenu for its price; Purchase hands the same ID back
 * to ShopMenu. That ID indexes the icons, names and prices alike, so the three lists must keep the
 * same order.
 */
#include "game/monetization/PowerupListings.h"

#include <fmt/format.h>

#include "engine/math/Random.h"
#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Scene.h"
#include "game/common/Labels.h"
#include "game/monetization/ShopMenu.h"
#include "game/player/DragPlayer.h"

void PowerupListings::Describe(gw::Fields& f) {
    f("randomizeItem", randomizeItem);
    f("curItemID", curItemID);
    f("powerList", powerList);
    f("itemIcon", itemIcon);
    f("player", player);
    f("shopMenu", shopMenu);
    f("button", button);
    f("soldOut", soldOut);
    f("priceText", priceText);
    f("nameText", nameText);
    f("itemNames", itemNames);
}

void PowerupListings::Bind(gw::Methods& m) {
    m("ItemSetup", &PowerupListings::ItemSetup);
    m("Purchase", &PowerupListings::Purchase);
}

void PowerupListings::OnEnable() {
    gw::GameObject* p = gameObject().scene()->FindWithTag("Player");
    player = p ? p->GetComponent<DragPlayer>() : nullptr;
    ItemSetup();
}

void PowerupListings::OnDisable() {
    // ItemSetup raises the overlay for an empty slot but does not lower it, so it has to come down
    // here for the next opening.
    if (soldOut) soldOut->SetActive(false);
}

void PowerupListings::ItemSetup() {
    if (randomizeItem) {
        // The lower bound of -1 puts the empty slot into the same draw as the items.
        curItemID = gw::Random::Global().Range(-1, static_cast<int>(powerList.size()));
        if (curItemID == -1) {
            itemIcon->sprite = nullptr;
            itemIcon->color = gw::Color::Clear();
            soldOut->SetActive(true);
            SetLabel(priceText, "0");
        } else {
            itemIcon->sprite = gw::At(powerList, curItemID, "powerList");
            // Undoes the clear colour of an earlier empty draw, which would leave the new icon
            // invisible.
            itemIcon->color = gw::Color::White();
            SetLabel(priceText, fmt::format("{0}", shopMenu->GetPrice(curItemID)));
        }
        if (nameText)
            SetLabel(nameText, curItemID >= 0 && static_cast<size_t>(curItemID) < itemNames.size()
                                   ? itemNames[static_cast<size_t>(curItemID)]
                                   : std::string());
    }
    // Outside the random branch, so a slot with a fixed item also becomes buyable again at each
    // opening.
    button->interactable = true;
}

void PowerupListings::Purchase() {
    if (!shopMenu->MakePurchase(curItemID)) return;
    soldOut->SetActive(true);
    button->interactable = false;
}
