#pragma once
// One offer of the shop. Each time the panel opens the slot draws its item (or nothing) and shows
// its icon, name and price; its buy button (Purchase) buys it once, and the sold-out overlay
// covers the slot until the panel closes.
//
// Slot states: offering (button interactable, overlay hidden), empty (overlay shown, price "0",
// button interactable but buying nothing), sold (overlay shown, button not interactable).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Sprite.h"
#include "engine/scene/Asset.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

class DragPlayer;
class ShopMenu;

class PowerupListings : public gw::Component {
public:
    bool randomizeItem = true;
    int32_t curItemID = -1;                        // -1: an empty slot
    std::vector<gw::Asset<gw::Sprite>> powerList;  // icons by item ID
    gw::Ref<gw::Image> itemIcon;
    gw::Ref<DragPlayer> player;
    gw::Ref<ShopMenu> shopMenu;
    gw::Ref<gw::Button> button;
    gw::Ref<gw::GameObject> soldOut;
    gw::Ref<gw::Text> priceText;
    // Ours: the item's name under its icon, by item ID (left as it is when not set).
    gw::Ref<gw::Text> nameText;
    std::vector<std::string> itemNames{"EXTRA LIFE", "MINIMIZE", "SLOW-MO", "INVINCIBLE"};

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnEnable() override;
    void OnDisable() override;

    void Purchase();

private:
    void ItemSetup();
};
