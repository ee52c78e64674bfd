#pragma once
// The advertisements of the game, on the object tagged "AdManager": it initializes the advertising
// service, counts plays and shows the interstitial on every playsUntilAd-th one, and runs the
// continue after death: the rewarded advertisement, and the character revived one frame later
// whatever the advertisement's result. It listens to the service and takes no action on what it
// hears.
#include <cstdint>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Sequence.h"
#include "engine/services/Advertising.h"

class GameData;
class CurrentRunMetrics;

class AdsManager : public gw::Component, public gw::AdListener {
public:
    int32_t playCounter = 0;  // plays since the last interstitial; saved as the save's playsUntilAd
    int32_t playsUntilAd = 5;
    gw::Ref<GameData> gameData;
    gw::Ref<CurrentRunMetrics> metrics;  // kept for the scene; nothing here uses it
    gw::Ref<gw::GameObject> deathMenu;   // kept for the scene; nothing here uses it
    gw::Ref<gw::GameObject> player;      // the one RewardedAd revives
    bool TESTING = true;
    std::string rewardPlacement = "rewardedVideo";
    std::string basicPlacement = "video";
    int32_t gemsToReward = 0;  // declared for a gem reward that the game does not give

    ~AdsManager() override;
    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnStart() override;
    void OnRemove() override;

    // One play: every playsUntilAd-th shows the interstitial and starts the count again; then saves.
    void IncrementPlayCounter();
    // Shows the rewarded advertisement and revives `p` one frame later, whatever it shows.
    void RewardedAd(gw::Ref<gw::GameObject> p);
    void StandardAd();
    void ShowAd(std::string s);
    // The counter restored from the save; a counter below zero is refused (false, no change).
    bool SetPlayCounter(int32_t value);

    void OnAdReady(const std::string& placement) override;
    void OnAdError(const std::string& message) override;
    void OnAdStarted(const std::string& placement) override;
    void OnAdFinished(const std::string& placement, gw::AdResult result) override;

    // The advertising game identifier: the setting "advertising.gameId" of content/settings.json.
    static std::string GameId();

private:
    gw::Sequence ResetPlayer();
    void StopListening();

    gw::Advertising* service_ = nullptr;  // the service this listens to; it outlives every scene
};
