#pragma once
// Where progress reaches the advertising components, AdsManager and BannerAds. They are not part
// of the game yet, so until they are this is the one place in the game that reaches components by
// their registered type names and reads, writes or calls their members by name. When they arrive,
// each use turns into a typed call (GameData's adsManager and BannerAds become Ref<AdsManager> and
// Ref<BannerAds>) and this file goes.
#include <cstdint>

#include "engine/scene/Component.h"

struct AdsByName {
    // The AdsManager component on `object`; an EngineError naming the object when it has none.
    static gw::Component& AdsManager(gw::GameObject& object);
    // Its `playCounter`: the plays counted since the last interstitial advertisement.
    static int32_t PlayCounter(gw::Component& adsManager);
    static void SetPlayCounter(gw::Component& adsManager, int32_t value);
    // Its `RewardedAd(player)`: shows the rewarded advertisement, then revives `player`.
    static void RewardedAd(gw::Component& adsManager, gw::GameObject& player);
    // Starts the banner sequence "Banner" on the BannerAds component on `object` (the component
    // keeps its own handle, bannerSequence, when it starts).
    static void StartBanner(gw::GameObject& object);
};
