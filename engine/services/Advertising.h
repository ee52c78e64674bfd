#pragma once
// The advertising service, as a platform offers it: full-screen placements (an interstitial or a
// rewarded video) and a banner, readiness queries, a test flag and a listener. Components find it
// through their scene (FindService<Advertising>()).
//
//   ads.AddListener(this);
//   ads.Initialize(gameId, true);
//   if (ads.IsReady("video")) ads.Show("video");
//
// The listener hears four things, at the moments a real service says them: a placement has an
// advertisement ready; an error; an advertisement started; an advertisement closed, with its
// result. Notifications are delivered at the start of a frame, never from inside a call to the
// service, so a listener may call it back freely.
//
// While a full-screen advertisement is up it has the foreground: the game world runs no frames
// (no game time, no real time for the game, no hooks, no sequences) and goes on exactly where it
// was once the advertisement closes, as when the app goes to the background.
#include <string>

namespace gw {

enum class AdResult { Failed, Skipped, Finished };
enum class BannerPosition { BottomCenter, TopCenter };

// "failed", "skipped", "finished".
const char* AdResultName(AdResult r);

class AdListener {
public:
    virtual void OnAdReady(const std::string& placement) = 0;
    virtual void OnAdError(const std::string& message) = 0;
    virtual void OnAdStarted(const std::string& placement) = 0;
    virtual void OnAdFinished(const std::string& placement, AdResult result) = 0;

protected:
    ~AdListener() = default;
};

class Advertising {
public:
    virtual ~Advertising() = default;

    // A listener must be removed before it goes (a component does so when it is removed).
    virtual void AddListener(AdListener* listener) = 0;
    virtual void RemoveListener(AdListener* listener) = 0;
    // The first call counts; later ones (another component, a reloaded scene) change nothing. A
    // game identifier that is not seven decimal digits is an error notification, and nothing
    // becomes ready.
    virtual void Initialize(const std::string& gameId, bool testMode) = 0;
    virtual bool IsInitialized() const = 0;
    virtual bool IsReady(const std::string& placement) const = 0;
    // Shows a full-screen placement. One that is not ready (or unknown) is an error notification
    // and a finish with the result Failed; nothing is shown.
    virtual void Show(const std::string& placement) = 0;
    virtual void SetBannerPosition(BannerPosition position) = 0;
    // Shows the banner of a placement once it is ready (at once if it is); hiding keeps it loaded.
    virtual void ShowBanner(const std::string& placement) = 0;
    virtual void HideBanner() = 0;
};

}  // namespace gw
