/*
 * Plays pretend advertisements from a private UI scene and reports their progress to listeners as
 * a real provider would. Calls such as Show and ShowBanner change state and queue notices;
 * listeners hear them only when Update, run once a frame, ends by emptying the queue. Update also
 * counts down loading, advances the view that is up and feeds it touches. The optional showing_ is
 * the hub: while it holds a value a view covers the game, and both drawing and the controls on
 * offer derive from it. Initialize must succeed before anything loads, and a placement must be
 * ready before Show accepts it.
 */
#include "engine/services/TestAdvertising.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "engine/core/ContentError.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiDraw.h"
#include "engine/ui/UiPointer.h"

namespace gw {

using nlohmann::json;

const char* AdResultName(AdResult r) {
    switch (r) {
        case AdResult::Failed:
            return "failed";
        case AdResult::Skipped:
            return "skipped";
        case AdResult::Finished:
            return "finished";
    }
    return "?";
}

// ---- settings -----------------------------------------------------------------------------------

namespace {

// Read in both directions: Apply looks a fault up by its text, FaultName finds the text for a
// value. A new enum value needs a row here, or settings cannot select it and Status prints "?".
constexpr std::pair<TestAdSettings::Fault, const char*> kFaults[] = {
    {TestAdSettings::Fault::None, "none"},     {TestAdSettings::Fault::NeverReady, "never ready"},
    {TestAdSettings::Fault::Error, "error"},   {TestAdSettings::Fault::Skipped, "skipped"},
    {TestAdSettings::Fault::Failed, "failed"},
};
constexpr std::pair<TestAdSettings::Kind, const char*> kKinds[] = {
    {TestAdSettings::Kind::Interstitial, "interstitial"},
    {TestAdSettings::Kind::Rewarded, "rewarded"},
    {TestAdSettings::Kind::Banner, "banner"},
};

// Never returns, so code after a failed check can rely on the value being good. A zero
// rewardedSeconds, for instance, yields "content/settings.json: advertising.rewardedSeconds: must
// be more than 0".
[[noreturn]] void Bad(const std::string& where, const std::string& key, const std::string& what) {
    throw ContentError(where + ": advertising." + key + ": " + what);
}

// A delay may be zero, but a playing time may not: RefreshOverlay divides the elapsed time by it
// to fill the progress bar.
double Seconds(const json& v, const std::string& where, const std::string& key, bool zeroAllowed) {
    if (!v.is_number()) Bad(where, key, "must be a number of seconds");
    double s = v.get<double>();
    if (!std::isfinite(s) || s < 0 || (!zeroAllowed && s == 0))
        Bad(where, key, zeroAllowed ? "must be 0 or more" : "must be more than 0");
    return s;
}

}  // namespace

const char* TestAdSettings::KindName(Kind k) {
    for (auto [kind, name] : kKinds)
        if (kind == k) return name;
    return "?";
}

const char* TestAdSettings::FaultName(Fault f) {
    for (auto [fault, name] : kFaults)
        if (fault == f) return name;
    return "?";
}

bool TestAdSettings::IsGameId(const std::string& id) {
    // The lambda takes unsigned char because std::isdigit is undefined for negative values, which
    // a plain char can hold for bytes outside ASCII.
    return id.size() == 7 && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); });
}

void TestAdSettings::Apply(const json& section, const std::string& where) {
    // A null section counts as absent and leaves the current values as they are.
    if (section.is_null()) return;
    if (!section.is_object()) throw ContentError(where + ": advertising must be an object");
    // Changes are gathered in a copy and moved into place only after the last key has passed, so
    // an exception halfway through leaves this object untouched.
    TestAdSettings next = *this;
    for (auto it = section.begin(); it != section.end(); ++it) {
        const std::string& key = it.key();
        const json& v = *it;
        if (key == "gameId") {
            if (!v.is_string() || !IsGameId(v.get<std::string>()))
                Bad(where, key, "must be a string of seven decimal digits");
            next.gameId = v.get<std::string>();
        } else if (key == "readyDelaySeconds") {
            next.readyDelaySeconds = Seconds(v, where, key, true);
        } else if (key == "interstitialSeconds") {
            next.interstitialSeconds = Seconds(v, where, key, false);
        } else if (key == "rewardedSeconds") {
            next.rewardedSeconds = Seconds(v, where, key, false);
        } else if (key == "fault") {
            // A value of the wrong type becomes an empty name, which matches no row of the table
            // and so ends in the same error as a misspelt one.
            std::string name = v.is_string() ? v.get<std::string>() : std::string();
            auto f = std::find_if(std::begin(kFaults), std::end(kFaults), [&](auto& p) { return name == p.second; });
            if (f == std::end(kFaults))
                Bad(where, key, "must be \"none\", \"never ready\", \"error\", \"skipped\" or \"failed\"");
            next.fault = f->first;
        } else if (key == "placements") {
            if (!v.is_object() || v.empty()) Bad(where, key, "must be an object of placement names and kinds");
            // The given object replaces the whole map instead of adding to it: {"placements":
            // {"a": "banner"}} leaves "a" as the sole placement and drops the three defaults.
            next.placements.clear();
            for (auto p = v.begin(); p != v.end(); ++p) {
                std::string kind = p->is_string() ? p->get<std::string>() : std::string();
                auto k = std::find_if(std::begin(kKinds), std::end(kKinds), [&](auto& e) { return kind == e.second; });
                if (k == std::end(kKinds))
                    Bad(where, key + "." + p.key(), "must be \"interstitial\", \"rewarded\" or \"banner\"");
                next.placements[p.key()] = k->first;
            }
        } else {
            // Unknown keys are refused so that a misspelt setting fails loudly instead of leaving
            // its default in force.
            Bad(where, key, "unknown setting");
        }
    }
    *this = std::move(next);
}

// ---- the overlay's controls -----------------------------------------------------------------------

namespace {

// A pressable control of the overlay; what it does is handed to it.
class AdControl : public Selectable {
public:
    std::function<void()> onPress;

protected:
    void Clicked() override {
        if (onPress) onPress();
    }
};

// Both anchors sit on one point of the parent, so the size passed in is the box's own size,
// whatever the parent's. Anchor and pivot run from 0 to 1, with y = 1 at the top: {0.5, 1} for
// both hangs the box from the middle of the parent's top edge.
GameObject& Box(Scene& s, GameObject* parent, const char* name, vec2 anchor, vec2 pivot, vec2 pos, vec2 size) {
    GameObject& o = s.CreateObject(name, parent);
    UiRect& r = o.AddComponent<UiRect>();
    r.anchorMin = r.anchorMax = anchor;
    r.pivot = pivot;
    r.anchoredPosition = pos;
    r.sizeDelta = size;
    return o;
}

GameObject& FullScreen(Scene& s, GameObject* parent, const char* name) {
    GameObject& o = s.CreateObject(name, parent);
    o.AddComponent<UiRect>().Stretch();
    return o;
}

Image& Fill(GameObject& o, Color c, bool takesPresses = false) {
    Image& i = o.AddComponent<Image>();
    i.color = c;
    i.raycastTarget = takesPresses;
    return i;
}

Text& Label(GameObject& o, std::string text, float size, Color c, bool bold,
            TextAlignment align = TextAlignment::MiddleCenter) {
    Text& t = o.AddComponent<Text>();
    t.text = std::move(text);
    t.fontSize = size;
    t.color = c;
    t.bold = bold;
    t.alignment = align;
    return t;
}

const Color kAmber{1.0f, 0.79f, 0.2f, 1.0f};
const Color kInk{0.07f, 0.08f, 0.12f, 1.0f};
const Color kPale{0.78f, 0.82f, 0.9f, 1.0f};

}  // namespace

// ---- the service ------------------------------------------------------------------------------------

TestAdvertising::TestAdvertising(bool headless, const json& settings, json ui)
    : headless_(headless),
      ui_(std::move(ui)),
      scene_(std::make_unique<Scene>("Advertising")),
      pointer_(std::make_unique<UiPointer>()) {
    // Settings come first because the placements are built from them. A bad value throws out of
    // the constructor, so no half-configured service exists. Placements start neither ready nor
    // loading; Initialize sets them going.
    settings_.Apply(settings, "content/settings.json");
    for (auto& [name, kind] : settings_.placements) placements_[name].kind = kind;
    BuildOverlay();
}

TestAdvertising::~TestAdvertising() {
    // The pointer lets go before the scene's objects are destroyed. Clearing the scene here, in
    // the destructor's body, also removes the controls whose callbacks hold `this` while every
    // member still exists.
    pointer_->Reset();
    scene_->Clear();
}

void TestAdvertising::AddListener(AdListener* l) {
    // Null and repeated pointers are ignored, so a listener hears each notice once and one
    // RemoveListener is enough. The pointers are not owned: a listener must be removed before it
    // is destroyed.
    if (l && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}

void TestAdvertising::RemoveListener(AdListener* l) { std::erase(listeners_, l); }

void TestAdvertising::Initialize(const std::string& gameId, bool testMode) {
    // The first successful call wins and later ones do nothing. A rejected identifier leaves
    // initialized_ false, so the caller may try again with another.
    if (initialized_) return;
    if (!TestAdSettings::IsGameId(gameId)) {
        Queue(Notice::What::Error, "the game identifier \"" + gameId + "\" is not seven decimal digits");
        return;
    }
    initialized_ = true;
    gameId_ = gameId;
    testMode_ = testMode;
    // There is no network behind this provider: whatever the flag, what it shows is a test.
    if (!testMode) Log::Info("advertising: no ad network in this build; showing test advertisements");
    for (auto& [name, p] : placements_) StartLoading(p);
    RefreshOverlay();
}

// Starts the countdown that Update runs down. Even a delay of 0 counts as loading, since only a
// negative loadingFor means idle, so readiness still arrives through the next Update with its
// notice.
void TestAdvertising::StartLoading(Placement& p) {
    p.ready = false;
    p.loadingFor = settings_.readyDelaySeconds;
}

bool TestAdvertising::IsReady(const std::string& placement) const {
    auto it = placements_.find(placement);
    return it != placements_.end() && it->second.ready;
}

// Only stores the notice. No listener runs inside the call that caused it, so callers here may
// queue in the middle of a state change.
void TestAdvertising::Queue(Notice::What what, std::string text, AdResult result) {
    queued_.push_back({what, std::move(text), result});
}

// A refused Show still ends in a Finished notice, after the error, so a game waiting for the
// outcome of its request gets one.
void TestAdvertising::Fail(const std::string& placement, const std::string& message) {
    Queue(Notice::What::Error, message);
    Queue(Notice::What::Finished, placement, AdResult::Failed);
}

// The checks run from the most general to the placement's own state, and the lookup result is
// dereferenced only after the third has ruled out an unknown name. A refusal changes nothing but
// the queue.
void TestAdvertising::Show(const std::string& placement) {
    auto it = placements_.find(placement);
    if (showing_) return Fail(placement, "an advertisement is already showing");
    if (!initialized_) return Fail(placement, "the advertising service is not initialized");
    if (it == placements_.end() || it->second.kind == TestAdSettings::Kind::Banner)
        return Fail(placement, "no full-screen placement \"" + placement + "\"");
    Placement& p = it->second;
    if (!p.ready) return Fail(placement, "placement \"" + placement + "\" is not ready");
    if (settings_.fault == TestAdSettings::Fault::Error)
        return Fail(placement, "test advertising: showing \"" + placement + "\" failed with an error");
    p.ready = false;  // this view uses it up; the next loads when it closes
    Showing s;
    s.placement = placement;
    s.kind = p.kind;
    // Duration and failPending are fixed as the view starts, so a Configure call during it does
    // not alter them. The "skipped" fault differs: Close reads it at the end.
    s.duration = p.kind == TestAdSettings::Kind::Rewarded ? settings_.rewardedSeconds : settings_.interstitialSeconds;
    s.failPending = settings_.fault == TestAdSettings::Fault::Failed;
    showing_ = s;
    // Counts views that started, including one about to fail to play; refused requests returned
    // earlier and are not counted.
    ++shown_[p.kind];
    Queue(Notice::What::Started, placement);
    pointer_->Reset();
    if (GameObject* o = overlay_.Get()) o->SetActive(true);
    RefreshOverlay();
    // Called directly, not through the queue, and last, so that the listener already finds
    // covering() true and the overlay set up.
    if (coverListener_) coverListener_(true);
}

// The single way out of a view, reached from a press, from the headless timeout and from a failed
// playback. A press gets here from inside pointer_->Update, which is why Update looks at showing_
// again afterwards.
void TestAdvertising::Close(AdResult result) {
    if (!showing_) return;
    if (settings_.fault == TestAdSettings::Fault::Skipped && result == AdResult::Finished) result = AdResult::Skipped;
    // Copied out because the reset on the next line destroys the string it comes from.
    std::string placement = showing_->placement;
    showing_.reset();
    pointer_->Reset();
    if (GameObject* o = overlay_.Get()) o->SetActive(false);
    // Configure may have removed this placement while its advertisement was up, hence the lookup
    // instead of a plain index, which would create it again.
    if (auto it = placements_.find(placement); it != placements_.end()) StartLoading(it->second);
    Queue(Notice::What::Finished, placement, result);
    if (coverListener_) coverListener_(false);
}

void TestAdvertising::SetBannerPosition(BannerPosition position) {
    bannerPosition_ = position;
    RefreshBanner();
}

// A placement that is still loading is accepted: its name is remembered and RefreshBanner shows
// the strip once it is ready. A wrong name queues an error and leaves the banner asked for earlier
// in place.
void TestAdvertising::ShowBanner(const std::string& placement) {
    auto it = placements_.find(placement);
    if (!initialized_ || it == placements_.end() || it->second.kind != TestAdSettings::Kind::Banner) {
        Queue(Notice::What::Error, "no banner placement \"" + placement + "\"");
        return;
    }
    bannerPlacement_ = placement;
    RefreshBanner();
}

void TestAdvertising::HideBanner() {
    bannerPlacement_.clear();
    RefreshBanner();
}

// Loading runs before the view, so a placement freed by a close in this call begins its countdown
// in the next one. Delivery comes last and takes in both this frame's notices and those queued by
// calls since the previous frame.
void TestAdvertising::Update(double realDelta, const Touch* finger0) {
    double dt = std::max(0.0, realDelta);
    if (initialized_ && settings_.fault != TestAdSettings::Fault::NeverReady)
        for (auto& [name, p] : placements_) {
            // With a delay of 2 and steps of 0.5, loadingFor goes 1.5, 1, 0.5, 0 and the fourth
            // step makes the placement ready. The value is then set to -1 so that Ready is
            // announced once per load.
            if (p.ready || p.loadingFor < 0) continue;
            p.loadingFor -= dt;
            if (p.loadingFor > 0) continue;
            p.ready = true;
            p.loadingFor = -1;
            Queue(Notice::What::Ready, name);
        }
    if (showing_) {
        // Show has already queued Started, and the queue keeps its order, so listeners hear
        // Started, then the error, then Finished with the result Failed.
        if (showing_->failPending) {
            Queue(Notice::What::Error, "test advertising: \"" + showing_->placement + "\" failed to play");
            Close(AdResult::Failed);
        } else {
            // Time advances before touches are handled, so a press is judged by this frame's time:
            // an interstitial of 5 seconds closed as elapsed goes from 4.99 to 5.01 counts as
            // Finished.
            showing_->elapsed += dt;
            pointer_->Update(*scene_, finger0);  // a press on a control may close it
            if (showing_ && headless_ && showing_->elapsed >= showing_->duration) Close(AdResult::Finished);
            RefreshOverlay();
        }
    }
    RefreshBanner();
    Deliver();
}

void TestAdvertising::Deliver() {
    // Listeners may add or remove listeners, or call the service, while they hear one.
    while (!queued_.empty()) {
        // Taken off the queue before anyone hears it, so a listener that calls the service only
        // appends behind it. The loop then delivers those new notices in this same call.
        Notice n = queued_.front();
        queued_.pop_front();
        json entry;
        switch (n.what) {
            case Notice::What::Ready:
                entry = {{"ready", n.text}};
                break;
            case Notice::What::Error:
                entry = {{"error", n.text}};
                break;
            case Notice::What::Started:
                entry = {{"started", n.text}};
                break;
            case Notice::What::Finished:
                entry = {{"finished", n.text}, {"result", AdResultName(n.result)}};
                break;
        }
        // Recorded before the listeners run and even when there are none, so a Status call from a
        // listener includes the notice being heard. Past 32 entries the oldest is dropped.
        recent_.push_back(entry);
        if (recent_.size() > 32) recent_.pop_front();
        // The loop walks a copy because a listener may change listeners_ under it. The check
        // against the live list then skips one removed meanwhile, whose pointer may no longer be
        // valid; one added meanwhile first hears the next notice.
        std::vector<AdListener*> ls = listeners_;
        for (AdListener* l : ls) {
            if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) continue;
            try {
                switch (n.what) {
                    case Notice::What::Ready:
                        l->OnAdReady(n.text);
                        break;
                    case Notice::What::Error:
                        l->OnAdError(n.text);
                        break;
                    case Notice::What::Started:
                        l->OnAdStarted(n.text);
                        break;
                    case Notice::What::Finished:
                        l->OnAdFinished(n.text, n.result);
                        break;
                }
            } catch (const std::exception& e) {
                // The failure is logged and the remaining listeners still get this notice.
                Log::Error("advertising: a listener failed: {}", e.what());
            }
        }
    }
}

// The one rule for which control works now, shared by presses, Status, ControlRect and the
// drawing. An interstitial always offers "close". A rewarded view of 6 seconds offers "skip" at
// 5.9 and "close" from 6.0 on. A view about to fail offers neither.
bool TestAdvertising::Offers(const std::string& control) const {
    if (!showing_ || showing_->failPending) return false;
    bool played = showing_->elapsed >= showing_->duration;
    bool rewarded = showing_->kind == TestAdSettings::Kind::Rewarded;
    if (control == "close") return !rewarded || played;
    if (control == "skip") return rewarded && !played;
    return false;
}

bool TestAdvertising::Press(const std::string& control) {
    if (!Offers(control)) return false;
    // The result depends on the time played, not on the control: closing a 5-second interstitial
    // at 3 gives Skipped, at 5 Finished. Offers has returned true, so showing_ holds a value here.
    Close(showing_->elapsed >= showing_->duration ? AdResult::Finished : AdResult::Skipped);
    return true;
}

std::optional<Rect> TestAdvertising::ControlRect(const std::string& control) const {
    if (!Offers(control)) return std::nullopt;
    // Offers accepts two names only, so anything other than "close" is "skip" by now.
    GameObject* o = (control == "close" ? closeControl_ : skipControl_).Get();
    if (!o) return std::nullopt;
    return UiScreenRect(*o);
}

void TestAdvertising::Configure(const json& values) {
    // Throws before anything below has changed, so a bad value leaves placements and views as they
    // were.
    settings_.Apply(values, "advert configure");
    // Indexing keeps the readiness of placements that already exist and adds new ones as not
    // ready. Names no longer in the settings are erased after that.
    for (auto& [name, kind] : settings_.placements) placements_[name].kind = kind;
    std::erase_if(placements_, [&](auto& p) { return !settings_.placements.count(p.first); });
    if (settings_.fault == TestAdSettings::Fault::NeverReady)
        for (auto& [name, p] : placements_) p.ready = false, p.loadingFor = -1;
    // What is still loading starts again under the new settings (before Initialize, it waits for it).
    if (initialized_)
        for (auto& [name, p] : placements_)
            if (!p.ready && !(showing_ && showing_->placement == name)) StartLoading(p);
    RefreshOverlay();
    RefreshBanner();
}

int TestAdvertising::shownCount(TestAdSettings::Kind kind) const {
    // A kind never shown has no entry and counts as 0. Banners stay at 0, since Show turns them
    // away before counting.
    auto it = shown_.find(kind);
    return it == shown_.end() ? 0 : it->second;
}

json TestAdvertising::Status() const {
    json ready = json::object();
    for (auto& [name, p] : placements_) ready[name] = p.ready;
    json showing = nullptr;
    if (showing_) {
        json controls = json::array();
        for (const char* c : {"close", "skip"})
            if (Offers(c)) controls.push_back(c);
        // Elapsed time is rounded to milliseconds for reading: 1.23456 becomes 1.235.
        showing = {{"placement", showing_->placement},
                   {"kind", TestAdSettings::KindName(showing_->kind)},
                   {"elapsed", std::round(showing_->elapsed * 1000) / 1000},
                   {"duration", showing_->duration},
                   {"controls", controls}};
    }
    // A banner can have a placement here and still not be visible: it has been asked for but is
    // not ready yet.
    return {{"initialized", initialized_},
            {"gameId", gameId_},
            {"testMode", testMode_},
            {"fault", TestAdSettings::FaultName(settings_.fault)},
            {"showing", showing},
            {"banner",
             {{"placement", bannerPlacement_},
              {"visible", bannerVisible_},
              {"position", bannerPosition_ == BannerPosition::BottomCenter ? "bottom centre" : "top centre"}}},
            {"ready", ready},
            {"shown",
             {{"interstitial", shownCount(TestAdSettings::Kind::Interstitial)},
              {"rewarded", shownCount(TestAdSettings::Kind::Rewarded)}}},
            {"notifications", json(std::vector<json>(recent_.begin(), recent_.end()))}};
}

// ---- drawing --------------------------------------------------------------------------------------

void TestAdvertising::BuildOverlay() {
    // Everything is built once and later only switched on or off, with the changing labels kept in
    // members for the refresh methods. Parts hang under one root each, so a single SetActive shows
    // or hides the whole advertisement or banner.
    Scene& s = *scene_;
    // The full-screen advertisement.
    GameObject& root = FullScreen(s, nullptr, "Advertisement");
    // One above the banner's 999, so a full-screen advertisement covers the banner strip.
    root.AddComponent<Canvas>().sortingOrder = 1000;
    Fill(root, {0.05f, 0.06f, 0.09f, 1.0f}, true);  // takes every press: nothing goes through
    GameObject& band = Box(s, &root, "Band", {0.5f, 1}, {0.5f, 1}, {0, 0}, {1080, 190});
    Fill(band, kAmber);
    Label(Box(s, &band, "Title", {0.5f, 0.5f}, {0.5f, 0.5f}, {-40, 18}, {860, 90}), "TEST ADVERTISEMENT", 60, kInk,
          true);
    Label(Box(s, &band, "Note", {0.5f, 0}, {0.5f, 0}, {-40, 22}, {860, 44}), "no ad network: shown by the game itself",
          32, {0.18f, 0.14f, 0.05f, 1}, false);
    // Measured down from the top edge: the band takes 190 units, so this line at 250 leaves a gap
    // of 60. It is 60 high and ends at 310, 10 above the placement line at 320.
    kindLabel_ = &Label(Box(s, &root, "Kind", {0.5f, 1}, {0.5f, 1}, {0, -250}, {1000, 60}), "", 44, kAmber, true);
    placementLabel_ =
        &Label(Box(s, &root, "Placement", {0.5f, 1}, {0.5f, 1}, {0, -320}, {1000, 60}), "", 46, kPale, false);
    GameObject& card = Box(s, &root, "Card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 90}, {880, 760});
    Fill(card, {0.13f, 0.16f, 0.25f, 1});
    Label(Box(s, &card, "Mark", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 90}, {800, 320}), "AD", 300, {0.26f, 0.31f, 0.46f, 1},
          true);
    Label(Box(s, &card, "Line", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -170}, {800, 70}), "Your advertisement here", 52,
          {0.92f, 0.94f, 1, 1}, true);
    Label(Box(s, &card, "Small", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -250}, {800, 60}),
          "A real network plays its video here.", 34, kPale, false);
    countdownLabel_ = &Label(Box(s, &root, "Countdown", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -370}, {1000, 80}), "", 54,
                             {1, 1, 1, 1}, true);
    GameObject& bar = Box(s, &root, "Progress", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -450}, {880, 26});
    Fill(bar, {0.2f, 0.23f, 0.32f, 1});
    GameObject& fill = FullScreen(s, &bar, "Fill");
    progressFill_ = &Fill(fill, kAmber);
    progressFill_->fillMethod = ImageFill::Horizontal;
    progressFill_->fillAmount = 0;

    GameObject& close = Box(s, &band, "Close", {1, 0.5f}, {1, 0.5f}, {-26, 0}, {130, 130});
    Fill(close, {kInk.r, kInk.g, kInk.b, 0.9f});
    // Goes through Press, so a touch obeys the same rule as the driver's command. Holding `this`
    // works because the service owns the scene the control lives in.
    close.AddComponent<AdControl>().onPress = [this] { Press("close"); };
    Label(FullScreen(s, &close, "Caption"), "\u2715", 72, {1, 1, 1, 1}, true);
    closeControl_ = &close;

    GameObject& skip = Box(s, &root, "Skip", {0.5f, 0}, {0.5f, 0}, {0, 230}, {420, 140});
    Fill(skip, {1, 1, 1, 0.16f});
    skip.AddComponent<AdControl>().onPress = [this] { Press("skip"); };
    Label(FullScreen(s, &skip, "Caption"), "SKIP", 50, {1, 1, 1, 1}, true);
    skipControl_ = &skip;

    footerLabel_ = &Label(Box(s, &root, "Footer", {0.5f, 0}, {0.5f, 0}, {0, 70}, {1000, 50}), "", 30,
                          {0.5f, 0.55f, 0.65f, 1}, false);
    root.SetActive(false);
    overlay_ = &root;

    // The banner strip.
    GameObject& banner = FullScreen(s, nullptr, "Banner");
    banner.AddComponent<Canvas>().sortingOrder = 999;
    GameObject& strip = Box(s, &banner, "Strip", {0.5f, 0}, {0.5f, 0}, {0, 0}, {860, 134});
    Fill(strip, {0.97f, 0.95f, 0.88f, 1});
    GameObject& tag = Box(s, &strip, "Tag", {0, 0.5f}, {0, 0.5f}, {0, 0}, {134, 134});
    Fill(tag, kAmber);
    Label(FullScreen(s, &tag, "Caption"), "AD", 56, kInk, true);
    // The tag is 134 wide, so text starting at 160 stands 26 clear of it. The offsets 24 and -28
    // put the two lines above and below the strip's middle.
    Label(Box(s, &strip, "Caption", {0, 0.5f}, {0, 0.5f}, {160, 24}, {680, 56}), "TEST BANNER", 42, kInk, true,
          TextAlignment::MiddleLeft);
    bannerLabel_ = &Label(Box(s, &strip, "Placement", {0, 0.5f}, {0, 0.5f}, {160, -28}, {680, 44}), "", 32,
                          {0.3f, 0.3f, 0.36f, 1}, false, TextAlignment::MiddleLeft);
    banner.SetActive(false);
    banner_ = &banner;
    bannerStrip_ = &strip;
}

namespace {

// A label's text formatted on the stack and written only when it changes: the overlay is
// refreshed every frame an advertisement shows, and a string made each frame is a hitch.
template <class... A>
void SetFormatted(Text& label, fmt::format_string<A...> f, A&&... a) {
    fmt::memory_buffer buf;
    fmt::format_to(std::back_inserter(buf), f, std::forward<A>(a)...);
    // The buffer has no terminating zero, so its length must go along with the pointer.
    label.Set(std::string_view(buf.data(), buf.size()));
}

}  // namespace

void TestAdvertising::RefreshOverlay() {
    // The footer comes before the early return because Initialize refreshes it while no
    // advertisement is up.
    if (footerLabel_) {
        if (initialized_)
            SetFormatted(*footerLabel_, "game {} \u00b7 {}", gameId_, testMode_ ? "test mode" : "test provider");
        else
            footerLabel_->Set("not initialized");
    }
    if (!showing_) return;
    const Showing& s = *showing_;
    bool rewarded = s.kind == TestAdSettings::Kind::Rewarded;
    double left = std::max(0.0, s.duration - s.elapsed);
    // Rounds up so the count shows 1 until the end: 5.2 left reads 6, 0.3 reads 1. The tiny
    // subtraction absorbs error from summing frame times; without it 3.0000000001 would read 4.
    int secs = static_cast<int>(std::ceil(left - 1e-9));
    if (kindLabel_) kindLabel_->Set(rewarded ? "REWARDED VIDEO" : "INTERSTITIAL VIDEO");
    if (placementLabel_) SetFormatted(*placementLabel_, "placement \"{}\"", s.placement);
    if (countdownLabel_) {
        if (s.failPending)
            countdownLabel_->Set("This advertisement failed to play");
        else if (left > 0 && rewarded)
            SetFormatted(*countdownLabel_, "Reward in {} s", secs);
        else if (left > 0)
            SetFormatted(*countdownLabel_, "Ends in {} s", secs);
        else
            countdownLabel_->Set(rewarded ? "Reward earned" : "Finished");
    }
    // The clamp is needed because elapsed keeps growing after the end while a window waits to be
    // closed. At 3 of 6 seconds the bar is half full.
    if (progressFill_) progressFill_->fillAmount = static_cast<float>(std::clamp(s.elapsed / s.duration, 0.0, 1.0));
    if (GameObject* c = closeControl_.Get()) c->SetActive(Offers("close"));
    if (GameObject* k = skipControl_.Get()) k->SetActive(Offers("skip"));
}

void TestAdvertising::RefreshBanner() {
    // The error waits until the banner would have appeared. Clearing the name makes it a single
    // report; otherwise each Update would queue another.
    if (settings_.fault == TestAdSettings::Fault::Error && IsReady(bannerPlacement_)) {
        Queue(Notice::What::Error,
              "test advertising: showing the banner \"" + bannerPlacement_ + "\" failed with an error");
        bannerPlacement_.clear();
    }
    // Worked out afresh on each call, so a banner asked for early appears when its load ends, and
    // goes away if Configure removes its placement or makes it unready.
    bool visible = !bannerPlacement_.empty() && IsReady(bannerPlacement_);
    if (visible != bannerVisible_) {
        bannerVisible_ = visible;
        if (GameObject* b = banner_.Get()) b->SetActive(visible);
    }
    if (!visible) return;
    if (Text* label = bannerLabel_.Get()) SetFormatted(*label, "placement \"{}\"", bannerPlacement_);
    if (GameObject* strip = bannerStrip_.Get())
        if (UiRect* r = strip->GetComponent<UiRect>()) {
            bool top = bannerPosition_ == BannerPosition::TopCenter;
            // Pivot and anchor move together to keep the strip on screen: at the top both are 1
            // and its upper edge meets the screen's. With the pivot left at 0, all 134 units would
            // lie above the edge.
            r->anchorMin = r->anchorMax = r->pivot = {0.5f, top ? 1.0f : 0.0f};
        }
}

void TestAdvertising::DrawOverlay(SDL_Renderer* target, const Letterbox& box) {
    // With neither a banner nor a view up, the scene is not walked at all. Otherwise one call
    // draws both, since whichever is not wanted is inactive.
    if (!bannerVisible_ && !showing_) return;
    DrawUi(*scene_, target, box.scale, box.offsetX, box.offsetY, ui_);
}

}  // namespace gw
