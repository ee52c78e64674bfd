#pragma once
// Persistent progress and the start-up of the game scene: loads savedata.data, hands the stored
// values out, holds the loading screen for 3 s, then shows the intro; later swaps intro for menu.
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Sequence.h"
#include "engine/ui/Text.h"
#include "game/progress/Save.h"

class ExperimentalDifficulty;
class AdsManager;
class BannerAds;

class GameData : public gw::Component {
public:
    bool dataLoaded = false;
    gw::Ref<gw::GameObject> loadingScreen;
    gw::Ref<gw::GameObject> mainMenu;
    gw::Ref<gw::GameObject> ghost;  // kept for the scene; nothing here uses it
    gw::Ref<gw::GameObject> intro;
    gw::Ref<ExperimentalDifficulty> diff;
    gw::Ref<gw::Text> menuDisplay;
    gw::Ref<AdsManager> adsManager;  // holds the play counter saved as playsUntilAd
    gw::Ref<::BannerAds> BannerAds;  // its banner is started by LoopBackground
    int32_t highestLevelReached = 0;
    int32_t curGemCount = 0;
    int32_t totalGemsCollected = 0;
    int32_t gemsLost = 0;
    float distanceTravelled = 0;
    bool dataSaved = false;
    bool DELETEDATA = false;
    Save save;  // the record last written or read

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnEnable() override;

    void SaveGame();
    bool ModifyGemCount(int32_t gems);
    void ModifyDistanceTravelled(float d);
    bool isLoaded() { return dataLoaded; }
    void SetLevel(int32_t level);
    void SetDeleteData(bool b) { DELETEDATA = b; }
    void QuitGame();
    void SetMainMenu();
    gw::Sequence LoopBackground();

    // The save file's full path: the persistent data directory + "/savedata.data".
    static std::string SavePath();

private:
    gw::Sequence LoadGame();
    int32_t PlayCounter() const;         // from the AdsManager, else the last loaded/saved value
    void SetPlayCounter(int32_t value);  // into the AdsManager; 4 when it refuses the value
    void ReportSaveErrors();             // warnings for saves the writer could not write
};
