/*
 * Connects the game to the advertising service. OnStart registers this object as a listener and
 * initializes the service; the play counter and the revive flow then request shows through ShowAd,
 * which looks the service up on each call. No show is awaited and the listener callbacks are
 * empty, so play goes on whatever an advertisement does.
 */
#include "game/monetization/AdsManager.h"

#include "engine/app/Engine.h"
#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Methods.h"
#include "game/player/DragPlayer.h"
#include "game/progress/CurrentRunMetrics.h"
#include "game/progress/GameData.h"

AdsManager::~AdsManager() { StopListening(); }

void AdsManager::Describe(gw::Fields& f) {
    f("playCounter", playCounter);
    f("playsUntilAd", playsUntilAd);
    f("gameData", gameData);
    f("metrics", metrics);
    f("deathMenu", deathMenu);
    f("player", player);
    f("TESTING", TESTING);
    f("rewardPlacement", rewardPlacement);
    f("basicPlacement", basicPlacement);
    f("gemsToReward", gemsToReward);
}

void AdsManager::Bind(gw::Methods& m) {
    m("IncrementPlayCounter", &AdsManager::IncrementPlayCounter);
    m("RewardedAd", &AdsManager::RewardedAd);
    m("ResetPlayer", &AdsManager::ResetPlayer);
    m("StandardAd", &AdsManager::StandardAd);
    m("ShowAd", &AdsManager::ShowAd);
}

std::string AdsManager::GameId() {
    const gw::Json& section = gw::Engine::Get().settings().Section("advertising");
    auto id = section.find("gameId");
    // An absent or non-text setting gives an empty string instead of an error.
    return id != section.end() && id->is_string() ? id->get<std::string>() : std::string();
}

void AdsManager::OnStart() {
    service_ = FindService<gw::Advertising>();
    if (!service_) return;  // a scene without advertising: every show is a no-op
    // Registered before Initialize, so anything the service reports while initializing can already
    // reach this listener.
    service_->AddListener(this);
    service_->Initialize(GameId(), TESTING);
}

void AdsManager::OnRemove() { StopListening(); }

void AdsManager::StopListening() {
    if (service_) service_->RemoveListener(this);
    // Clearing the pointer lets both OnRemove and the destructor call this, the second call doing
    // nothing. A listener destroyed while still registered would leave the service with a dangling
    // pointer.
    service_ = nullptr;
}

void AdsManager::IncrementPlayCounter() {
    ++playCounter;
    // With the default of 5, the fifth play shows the advertisement and the count returns to 0.
    // The comparison also catches a restored counter already past the limit. Saving comes after
    // the reset, so the new count is the one in place when the game is saved.
    if (playCounter >= playsUntilAd) {
        ShowAd(basicPlacement);
        playCounter = 0;
    }
    gameData->SaveGame();
}

void AdsManager::RewardedAd(gw::Ref<gw::GameObject> p) {
    // Set before the sequence starts, because ResetPlayer takes its character from this field.
    player = p;
    StartSequence(ResetPlayer());
    ShowAd(rewardPlacement);
}

gw::Sequence AdsManager::ResetPlayer() {
    // The local copy keeps both halves on the same character, even if another RewardedAd changes
    // the field during the wait.
    gw::Ref<gw::GameObject> p = player;
    p->SetActive(false);
    co_await gw::NextFrame{};
    p->SetActive(true);
    gw::Ref<DragPlayer>(p->GetComponent<DragPlayer>())->AfterDeathResume();
}

void AdsManager::StandardAd() { ShowAd(basicPlacement); }

void AdsManager::ShowAd(std::string s) {
    // Not ready, failed or skipped: the game goes on the same (the service says so to listeners).
    if (gw::Advertising* ads = FindService<gw::Advertising>()) ads->Show(s);
}

bool AdsManager::SetPlayCounter(int32_t value) {
    if (value < 0) return false;
    playCounter = value;
    return true;
}

void AdsManager::OnAdReady(const std::string&) {}
void AdsManager::OnAdError(const std::string&) {}
void AdsManager::OnAdStarted(const std::string&) {}

// Whether or not `placement` is rewardPlacement, no result changes anything: the continue that a
// rewarded view grants has already happened.
void AdsManager::OnAdFinished(const std::string&, gw::AdResult) {}
