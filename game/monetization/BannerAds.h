#pragma once
// The banner advertisement of the menu: ShowBanner waits for the banner placement to be ready,
// shows it at the bottom centre and makes the start button interactable; HideBanner stops the
// waiting, hides the banner and switches this component off.
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Sequence.h"
#include "engine/ui/Button.h"

class BannerAds : public gw::Component {
public:
    gw::Ref<gw::Button> startBtn;
    bool TESTING = true;
    std::string bannerPlacement = "generalBanner";
    // The running Banner sequence, for HideBanner (a handle, not stored data: not described).
    gw::SequenceHandle bannerSequence;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnStart() override;
    // A banner this put up does not outlive its scene.
    void OnRemove() override;

    void ShowBanner();
    void HideBanner();

private:
    gw::Sequence Banner();
    bool shown_ = false;
};
