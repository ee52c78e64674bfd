#include "game/progress/GameData.h"

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"
#include "game/common/Labels.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/monetization/AdsManager.h"
#include "game/monetization/BannerAds.h"
#include "game/progress/IntroScene.h"
#include "game/progress/SaveStore.h"
#include "game/progress/SaveWriter.h"

namespace {
SaveStore Store() { return SaveStore(gw::Engine::Get().PersistentDataPath()); }
}  // namespace

void GameData::Describe(gw::Fields& f) {
    f("dataLoaded", dataLoaded);
    f("loadingScreen", loadingScreen);
    f("mainMenu", mainMenu);
    f("ghost", ghost);
    f("intro", intro);
    f("diff", diff);
    f("menuDisplay", menuDisplay);
    f("adsManager", adsManager);
    f("BannerAds", BannerAds);
    f("highestLevelReached", highestLevelReached);
    f("curGemCount", curGemCount);
    f("totalGemsCollected", totalGemsCollected);
    f("gemsLost", gemsLost);
    f("distanceTravelled", distanceTravelled);
    f("dataSaved", dataSaved);
    f("DELETEDATA", DELETEDATA);
}

void GameData::Bind(gw::Methods& m) {
    m("SaveGame", &GameData::SaveGame);
    m("ModifyGemCount", &GameData::ModifyGemCount);
    m("ModifyDistanceTravelled", &GameData::ModifyDistanceTravelled);
    m("isLoaded", &GameData::isLoaded);
    m("SetLevel", &GameData::SetLevel);
    m("SetDeleteData", &GameData::SetDeleteData);
    m("QuitGame", &GameData::QuitGame);
    m("SetMainMenu", &GameData::SetMainMenu);
    m("LoopBackground", &GameData::LoopBackground);
    m("LoadGame", &GameData::LoadGame);
}

void GameData::OnEnable() { StartSequence(LoadGame()); }

std::string GameData::SavePath() { return gw::Engine::Get().PersistentDataPath() + "/savedata.data"; }

gw::Sequence GameData::LoadGame() {
    // A save the last scene handed to the writer lands before the file is read again.
    SaveWriter::Get().Flush();
    ReportSaveErrors();
    SaveStore store = Store();
    if (DELETEDATA) {
        std::string error;
        if (store.Delete(error))
            DELETEDATA = false;
        else
            gw::Log::Warning("Could not delete the save file: {}", error);
    }
    SaveStore::LoadResult loaded = store.Load();
    if (loaded.status == SaveStore::LoadResult::Status::Rejected ||
        loaded.status == SaveStore::LoadResult::Status::Unreadable) {
        // Start-up goes on with the defaults, as with no file; the file is kept, aside or in
        // place (and then never saved over in this session).
        gw::Log::Warning("{}", loaded.message);  // names the file, the fault and what became of it
    } else if (loaded.status == SaveStore::LoadResult::Status::Loaded) {
        // Values the game cannot hold (a level of 2^31 - 1, a negative count, a distance that is
        // not a number) are brought into range.
        save = loaded.save.Clamped();
        highestLevelReached = save.highestLevelReached;
        SetLevel((highestLevelReached / 5) * 5);
        curGemCount = save.curGemCount;
        totalGemsCollected = save.totalGemsCollected;
        gemsLost = save.gemsLost;
        distanceTravelled = save.distanceTravelled;
        SetPlayCounter(save.playsUntilAd);
    } else if (diff) {
        // No progress read: the level stays the difficulty's own, and the menu says which.
        SetLabel(menuDisplay, std::to_string(diff->curLevel));
    }
    co_await gw::GameSeconds(3);
    loadingScreen->SetActive(false);
    intro->SetActive(true);
    dataLoaded = true;
}

void GameData::SaveGame() {
    Save next;
    next.highestLevelReached = highestLevelReached;
    next.curGemCount = curGemCount;
    next.totalGemsCollected = totalGemsCollected;
    next.gemsLost = gemsLost;
    next.distanceTravelled = distanceTravelled;
    next.playsUntilAd = PlayCounter();
    save = next;
    // The frame only hands the values over; the writer puts them on disk.
    SaveStore store = Store();
    if (store.Held())
        gw::Log::Warning(
            "Could not write the save file: not saved: {} could not be read at start-up and is kept "
            "as it is for this session",
            store.Path());
    else
        SaveWriter::Get().Submit(store.Directory(), save);
    ReportSaveErrors();
    // Set even when the write failed: the end of a run must still reload (the game goes on).
    dataSaved = true;
}

bool GameData::ModifyGemCount(int32_t gems) {
    // 64-bit sums so that huge banks cannot wrap around.
    int64_t bank = int64_t{curGemCount} + gems;
    if (bank <= 0 || bank > INT32_MAX) return false;
    int64_t total = int64_t{totalGemsCollected} + (gems < 0 ? -int64_t{gems} : int64_t{gems});
    curGemCount = static_cast<int32_t>(bank);
    totalGemsCollected = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    return true;
}

void GameData::ModifyDistanceTravelled(float d) { distanceTravelled += d; }

void GameData::ReportSaveErrors() {
    for (const std::string& e : SaveWriter::Get().TakeErrors())
        gw::Log::Warning("Could not write the save file: {}", e);
}

void GameData::SetLevel(int32_t level) {
    diff->curLevel = level;
    SetLabel(menuDisplay, std::to_string(level));
}

void GameData::QuitGame() { gw::Engine::Get().Quit(); }

void GameData::SetMainMenu() { StartSequence(LoopBackground()); }

gw::Sequence GameData::LoopBackground() {
    intro->SetActive(false);
    co_await gw::NextFrame{};
    if (::BannerAds* banner = BannerAds.Get()) banner->ShowBanner();
    mainMenu->SetActive(true);
    intro->SetActive(true);
    if (IntroScene* scene = intro->GetComponent<IntroScene>()) scene->loop = true;
}

int32_t GameData::PlayCounter() const {
    if (const AdsManager* ads = adsManager.Get()) return ads->playCounter;
    // No advertising in this scene: carry the stored counter through unchanged.
    return save.playsUntilAd;
}

void GameData::SetPlayCounter(int32_t value) {
    AdsManager* ads = adsManager.Get();
    if (!ads) return;  // kept in `save` and written back unchanged by SaveGame
    if (!ads->SetPlayCounter(value)) ads->playCounter = 4;
}
