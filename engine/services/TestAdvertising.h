#pragma once
// The advertising service this build ships: a local test provider, no network. It shows what a
// real service would, plainly marked as a test:
//
// - a full-screen overlay labelled "TEST ADVERTISEMENT" with its placement name, a bar that fills
//   while the advertisement "plays" and a close control. An interstitial can be closed at any
//   time; a rewarded one counts down and can only be skipped until the countdown ends, then
//   closed. The result is Finished when it played to the end, Skipped when it was left earlier;
// - a banner strip labelled "TEST BANNER" with its placement name, at the bottom centre;
// - readiness some real seconds after Initialize, and again that long after each full-screen view
//   (the next advertisement loads);
// - the four notifications, each at the start of the frame after the moment a real service sends
//   it (ready once loaded, started once the overlay is up, finished once it has closed).
//
// Headless (tests, the driver, the autopilot) nobody may be there to close an advertisement, so
// there one closes itself once it has played to the end, with the result Finished; the driver's
// "advert" command and touches on its controls may close it earlier. With a window it stays until
// the player closes it.
//
// Settings ("advertising" in content/settings.json; every key optional):
//   gameId              seven decimal digits: the game identifier the game passes to Initialize
//   readyDelaySeconds   real seconds from Initialize (or the end of a view) to ready, >= 0 (2)
//   interstitialSeconds how long an interstitial plays, > 0 (5)
//   rewardedSeconds     how long a rewarded advertisement plays: its countdown, > 0 (6)
//   fault               "none"; "never ready": nothing is ever ready; "error": placements are
//                       ready but showing any fails with an error (and the result Failed);
//                       "skipped": every full-screen view ends Skipped; "failed": views start
//                       and fail to play, closing in the next frame with the result Failed
//   placements          {"name": "interstitial" | "rewarded" | "banner", ...}
//                       (default: "video", "rewardedVideo", "generalBanner")
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/render/Renderer.h"
#include "engine/scene/Object.h"
#include "engine/services/Advertising.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiPointer.h"
#include "engine/ui/UiRect.h"

namespace gw {

class Scene;
class GameObject;
struct Touch;

struct TestAdSettings {
    enum class Kind { Interstitial, Rewarded, Banner };
    enum class Fault { None, NeverReady, Error, Skipped, Failed };

    std::string gameId;
    double readyDelaySeconds = 2.0;
    double interstitialSeconds = 5.0;
    double rewardedSeconds = 6.0;
    Fault fault = Fault::None;
    std::map<std::string, Kind> placements{
        {"video", Kind::Interstitial}, {"rewardedVideo", Kind::Rewarded}, {"generalBanner", Kind::Banner}};

    // Applies the keys present in `section` (the settings' "advertising" object, or the driver's
    // changes). All or nothing: a bad value is a ContentError naming `where` and the key.
    void Apply(const nlohmann::json& section, const std::string& where);
    static const char* KindName(Kind k);
    static const char* FaultName(Fault f);
    static bool IsGameId(const std::string& id);
};

class TestAdvertising : public Advertising, public RenderOverlay {
public:
    // `settings`: the "advertising" section; `ui`: the "ui" section (fonts). ContentError on a bad
    // setting, naming content/settings.json.
    TestAdvertising(bool headless, const nlohmann::json& settings = nlohmann::json::object(),
                    nlohmann::json ui = nlohmann::json::object());
    ~TestAdvertising() override;
    TestAdvertising(const TestAdvertising&) = delete;
    TestAdvertising& operator=(const TestAdvertising&) = delete;

    // --- Advertising --------------------------------------------------------------------------
    void AddListener(AdListener* listener) override;
    void RemoveListener(AdListener* listener) override;
    void Initialize(const std::string& gameId, bool testMode) override;
    bool IsInitialized() const override { return initialized_; }
    bool IsReady(const std::string& placement) const override;
    void Show(const std::string& placement) override;
    void SetBannerPosition(BannerPosition position) override;
    void ShowBanner(const std::string& placement) override;
    void HideBanner() override;

    // --- the engine's side ---------------------------------------------------------------------
    // Once per frame at its start, with the frame's unscaled delta and finger 0 (which goes to the
    // overlay's controls while one is up): loading, presses, the headless close, notifications.
    void Update(double realDelta, const Touch* finger0);
    // A full-screen advertisement has the foreground: the engine runs no game frame.
    bool covering() const { return showing_.has_value(); }
    // Told when a full-screen advertisement comes up (true) and when it has gone (false).
    void SetCoverListener(std::function<void(bool covered)> listener) { coverListener_ = std::move(listener); }
    void DrawOverlay(SDL_Renderer* target, const Letterbox& box) override;

    // --- for the driver, tests and tools -------------------------------------------------------
    // Presses the overlay's "close" or "skip" control; false when it is not offered now.
    bool Press(const std::string& control);
    // The screen rect of a control on offer ("close", "skip"), or nothing.
    std::optional<Rect> ControlRect(const std::string& control) const;
    // What is up, what is ready, counts, the last notifications (the driver's "advert" answer).
    nlohmann::json Status() const;
    // Changes settings now (the keys of the settings section; the driver's "advert" configure).
    void Configure(const nlohmann::json& values);
    const TestAdSettings& settings() const { return settings_; }
    // Full-screen views shown so far, by kind.
    int shownCount(TestAdSettings::Kind kind) const;
    bool bannerVisible() const { return bannerVisible_; }
    // The placement of the full-screen advertisement up now ("" when none).
    std::string showingPlacement() const { return showing_ ? showing_->placement : std::string(); }

private:
    struct Placement {
        TestAdSettings::Kind kind = TestAdSettings::Kind::Interstitial;
        bool ready = false;
        double loadingFor = -1;  // real seconds left until ready; < 0 when not loading
    };
    struct Showing {
        std::string placement;
        TestAdSettings::Kind kind = TestAdSettings::Kind::Interstitial;
        double elapsed = 0;
        double duration = 1;
        bool failPending = false;  // "failed": closes at the next update
    };
    struct Notice {
        enum class What { Ready, Error, Started, Finished } what;
        std::string text;  // placement, or the error message
        AdResult result = AdResult::Finished;
    };

    void StartLoading(Placement& p);
    void Queue(Notice::What what, std::string text, AdResult result = AdResult::Finished);
    void Fail(const std::string& placement, const std::string& message);
    void Close(AdResult result);
    void Deliver();
    bool Offers(const std::string& control) const;
    void BuildOverlay();
    void RefreshOverlay();
    void RefreshBanner();

    bool headless_;
    TestAdSettings settings_;
    nlohmann::json ui_;
    std::vector<AdListener*> listeners_;
    bool initialized_ = false;
    bool testMode_ = true;
    std::string gameId_;
    std::map<std::string, Placement> placements_;
    std::optional<Showing> showing_;
    std::string bannerPlacement_;  // asked for by ShowBanner, until HideBanner
    bool bannerVisible_ = false;
    BannerPosition bannerPosition_ = BannerPosition::BottomCenter;
    std::deque<Notice> queued_;
    std::deque<nlohmann::json> recent_;  // the last notifications delivered, for Status
    std::map<TestAdSettings::Kind, int> shown_;
    std::function<void(bool)> coverListener_;

    // The overlay and the banner are UI objects of a scene of their own, never the game's.
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<UiPointer> pointer_;
    Ref<GameObject> overlay_, banner_, bannerStrip_, closeControl_, skipControl_;
    Ref<Text> kindLabel_, placementLabel_, countdownLabel_, footerLabel_, bannerLabel_;
    Ref<Image> progressFill_;
};

}  // namespace gw
