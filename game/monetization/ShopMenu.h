#pragma once
// The boat's shop panel (the first child of the object tagged "Shop"): the gem counter and the
// price list. Opening it finds the character and shows the gems its trail holds, which is what
// the shop spends; every purchase shows what is left.
#include <cstdint>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"

class CurrentRunMetrics;
class DragPlayer;

class ShopMenu : public gw::Component {
public:
    gw::Ref<CurrentRunMetrics> metrics;  // the run's gem count, shown when there is no character
    gw::Ref<gw::Text> gemsCollectedCount;
    std::vector<int32_t> basePrices{5, 5, 10, 20};  // by item ID: life, minimize, slow motion, invincibility
    gw::Ref<DragPlayer> player;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnEnable() override;
    void OnDisable() override;

    // Buys item `curItemID` at its price; true when bought. An ID with no price (an empty slot's
    // -1) buys nothing and changes nothing.
    bool MakePurchase(int32_t curItemID);
    int32_t GetPrice(int32_t itemID);
};
