/*
 * Counts a run's distance, avoided bullets and gems through the bound Change methods and turns
 * them into text for display. Ending the run follows one path: ContinueAfterDeath adds gems and
 * distance to GameData, then SavingGame saves, waits on GameData's dataSaved flag and loads the
 * active scene again. AfterDeathResume leaves the counters as they are and hands the player object
 * to AdsManager.
 */
#include "game/progress/CurrentRunMetrics.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/app/Engine.h"
#include "engine/app/SceneManager.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "game/monetization/AdsManager.h"
#include "game/progress/GameData.h"

void CurrentRunMetrics::Describe(gw::Fields& f) {
    f("gameData", gameData);
    f("distanceRan", distanceRan);
    f("bulletsAvoided", bulletsAvoided);
    f("gemsCollected", gemsCollected);
}

void CurrentRunMetrics::Bind(gw::Methods& m) {
    m("ChangeDistance", &CurrentRunMetrics::ChangeDistance);
    m("Changebullets", &CurrentRunMetrics::Changebullets);
    // ChangeGems is overloaded, so each cast picks one version; the two need different bound
    // names.
    m("ChangeGems", static_cast<void (CurrentRunMetrics::*)()>(&CurrentRunMetrics::ChangeGems));
    m("ChangeGemsBy", static_cast<void (CurrentRunMetrics::*)(int32_t)>(&CurrentRunMetrics::ChangeGems));
    m("GetDistance", &CurrentRunMetrics::GetDistance);
    m("GetBullets", &CurrentRunMetrics::GetBullets);
    m("GetGems", &CurrentRunMetrics::GetGems);
    m("AfterDeathResume", &CurrentRunMetrics::AfterDeathResume);
    m("ContinueAfterDeath", &CurrentRunMetrics::ContinueAfterDeath);
    m("SavingGame", &CurrentRunMetrics::SavingGame);
}

std::string CurrentRunMetrics::FormatDistance(float d) {
    // A float times 10 is exact in a double, so rounding it gives the true half-away-from-zero
    // result at one decimal (printf would round the exact binary value half-to-even).
    double x = static_cast<double>(d) * 10.0;
    // NaN, infinities and huge values go to fmt directly, because llround has no defined result
    // for what a long long cannot hold.
    if (!std::isfinite(x) || std::fabs(x) > 1e17) return fmt::format("{:.1f}", d);
    long long r = std::llround(x);
    // The sign is split off first because / and % keep it in the remainder: -0.25 gives r = -3 and
    // a = 3, printed as "-0.3". 12.25 gives 122.5, then 123, printed as "12.3"; -0.04 rounds to 0
    // and prints "0.0" without a minus.
    long long a = r < 0 ? -r : r;
    return fmt::format("{}{}.{}", r < 0 ? "-" : "", a / 10, a % 10);
}

std::string CurrentRunMetrics::GetDistance() { return FormatDistance(distanceRan); }
std::string CurrentRunMetrics::GetBullets() { return std::to_string(bulletsAvoided); }
std::string CurrentRunMetrics::GetGems() { return std::to_string(gemsCollected); }

void CurrentRunMetrics::AfterDeathResume() {
    gw::Scene& scene = gw::Engine::Get().scene();
    gw::GameObject* ads = scene.FindWithTag("AdManager");
    if (!ads) throw gw::EngineError("no object tagged \"AdManager\" to show the rewarded ad");
    AdsManager* manager = ads->GetComponent<AdsManager>();
    if (!manager) throw gw::EngineError(ads->Path() + " has no AdsManager");
    // Looked up before the ad is requested, so a missing player ends in an error and not in an ad
    // with nobody to revive.
    gw::GameObject* player = scene.FindWithTag("Player");
    if (!player) throw gw::EngineError("no object tagged \"Player\" to revive");
    manager->RewardedAd(player);
}

void CurrentRunMetrics::ContinueAfterDeath() {
    // Both totals must be updated before SavingGame starts, since SaveGame copies them into the
    // record. Call this once per run: the counters are added and not zeroed here.
    gameData->ModifyGemCount(gemsCollected);
    gameData->ModifyDistanceTravelled(distanceRan);
    StartSequence(SavingGame());
}

gw::Sequence CurrentRunMetrics::SavingGame() {
    gameData->SaveGame();
    while (!gameData->dataSaved) co_await gw::NextFrame{};
    // Cleared so that a later wait on this flag cannot pass on the strength of this save.
    gameData->dataSaved = false;
    gw::SceneInfo active = gw::SceneManager::GetActiveScene();
    // Scenes built in code (tools, tests) have no build index; reload those by name.
    if (active.buildIndex >= 0)
        gw::SceneManager::LoadScene(active.buildIndex);
    else
        gw::SceneManager::LoadScene(active.name);
}
