/*
 * Initializes advertising at the start, then runs a sequence that polls until the banner can be
 * shown. ShowBanner keeps the handle so that HideBanner can end a wait in progress, and shown_
 * lets removal hide the banner only if this component put it up.
 */
#include "game/monetization/BannerAds.h"

#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "engine/services/Advertising.h"
#include "game/monetization/AdsManager.h"

void BannerAds::Describe(gw::Fields& f) {
    f("startBtn", startBtn);
    f("TESTING", TESTING);
    f("bannerPlacement", bannerPlacement);
}

void BannerAds::Bind(gw::Methods& m) {
    m("ShowBanner", &BannerAds::ShowBanner);
    m("Banner", &BannerAds::Banner);
    m("HideBanner", &BannerAds::HideBanner);
}

void BannerAds::OnStart() {
    if (gw::Advertising* ads = FindService<gw::Advertising>()) ads->Initialize(AdsManager::GameId(), TESTING);
}

void BannerAds::OnRemove() {
    if (!shown_) return;
    if (gw::Advertising* ads = FindService<gw::Advertising>()) ads->HideBanner();
}

void BannerAds::ShowBanner() { bannerSequence = StartSequence(Banner()); }

gw::Sequence BannerAds::Banner() {
    gw::Advertising* ads = nullptr;
    // No advertising here, or never ready: the start button stays as the scene set it.
    while (!(ads = FindService<gw::Advertising>()) || !ads->IsReady(bannerPlacement)) {
        // The service is looked up on every pass, so the wait also ends if the service goes away
        // in the meantime.
        if (!ads) co_return;
        co_await gw::NextFrame{};
    }
    ads->SetBannerPosition(gw::BannerPosition::BottomCenter);
    ads->ShowBanner(bannerPlacement);
    shown_ = true;
    startBtn->interactable = true;
}

void BannerAds::HideBanner() {
    // Stopped first, since a sequence still waiting could otherwise put the banner up after it was
    // hidden.
    StopSequence(bannerSequence);
    if (gw::Advertising* ads = FindService<gw::Advertising>()) ads->HideBanner();
    shown_ = false;
    SetEnabled(false);
}
