#pragma once
// The loading screen's work: loads every sprite, sound and template a scene names (and any extra
// `assets`) through the asset loader, all requested at once so the workers decode side by side,
// fills `bar` as they finish, then opens the scene, which now builds from warm caches. The first
// asset that fails ends the loading: `status` and the log name the file and the fault, and the
// scene is not opened. The screen's own large picture (`backdropSprite`) comes through the loader
// too, first: until it is in, `backdrop` shows its plain colour, so the first frame draws at once.
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Sequence.h"
#include "engine/services/AssetReference.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

class AssetPreloader : public gw::Component {
public:
    std::string scene = "Main";              // whose assets it loads, and what it opens when they are in
    std::vector<gw::AssetReference> assets;  // loaded as well
    bool openScene = true;
    gw::Ref<gw::Image> backdrop;        // shows its colour until backdropSprite is in
    gw::AssetReference backdropSprite;  // loaded ahead of the rest
    gw::Ref<gw::Image> bar;             // fillAmount: the share loaded
    gw::Ref<gw::Text> status;           // what the screen says; the error once one stops the loading
    std::string failedText = "LOADING FAILED";
    gw::Ref<gw::Text> detail;  // the error's own words
    int32_t total = 0;         // assets to load
    int32_t loaded = 0;        // loaded so far
    bool done = false;         // all in
    bool failed = false;
    std::string error;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnStart() override;

    float Progress() const { return total > 0 ? static_cast<float>(loaded) / static_cast<float>(total) : 1.0f; }

private:
    gw::Sequence LoadAll();
    void ShowProgress();
    void ShowBackdrop(const gw::AssetReference& loaded);
    void Stop(const std::string& why);
};
