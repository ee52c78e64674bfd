// The local test advertising provider on its own: its settings, readiness after a delay, the
// life of a full-screen view and its result, the banner, every fault mode, and notifications that
// come at the start of a frame and never from inside a call.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ContentError.h"
#include "engine/input/Input.h"
#include "engine/services/TestAdvertising.h"
#include "tests/support/CaseName.h"

namespace gw::test {
namespace {

using Kind = TestAdSettings::Kind;
using Json = nlohmann::json;

// Drives a TestAdvertising provider by hand, one sixtieth of a second at a time, and compares what
// a recording listener hears with the state the provider reports. A test calls Initialize, lets
// enough frames pass for the placements to load, then calls Show, ShowBanner or Press. State such
// as covering() changes inside Show, but the listener hears of it only from a later Update, so an
// expectation about what was heard needs a frame before it. Tables of rows cover refused settings,
// view endings and fault modes, and the drawing test reads pixels back from a surface in memory.
constexpr double kFrame = 1.0 / 60.0;

// Every notification as one line: "ready video", "finished video skipped", "error ...".
class Recorder : public AdListener {
public:
    std::vector<std::string> heard;
    void OnAdReady(const std::string& p) override { heard.push_back("ready " + p); }
    void OnAdError(const std::string& m) override { heard.push_back("error " + m); }
    void OnAdStarted(const std::string& p) override { heard.push_back("started " + p); }
    void OnAdFinished(const std::string& p, AdResult r) override {
        heard.push_back("finished " + p + " " + AdResultName(r));
    }
    bool Heard(const std::string& line) const {
        for (const std::string& h : heard)
            if (h == line) return true;
        return false;
    }
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that does not scan the rest of the line.
    bool HeardStart(const std::string& prefix) const {
        for (const std::string& h : heard)
            if (h.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

// The three times differ so that a test can tell which one was in force: at 2.1 s an interstitial
// has ended while a rewarded view still runs. The game id and placements are left out, so the
// defaults supply the placement names the tests use.
Json Settings(const char* fault = "none") {
    return {{"readyDelaySeconds", 1.0}, {"interstitialSeconds", 2.0}, {"rewardedSeconds", 3.0}, {"fault", fault}};
}

class AdProvider : public ::testing::Test {
protected:
    explicit AdProvider(bool headless = true, Json settings = Settings()) : ads(headless, std::move(settings)) {
        ads.AddListener(&heard);
    }
    // Real seconds of frames, each starting with the provider's update.
    void Frames(double seconds, const Touch* finger = nullptr) {
        // Adding 0.5 rounds to the nearest whole frame, since a plain cast could drop one when the
        // division lands just below a whole number. 1.05 s gives 63 frames, and Frames(kFrame)
        // gives exactly one.
        for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5); ++i) ads.Update(kFrame, finger);
    }
    // Runs 63 frames, just past the delay of 1 s. The recorder then already holds the "ready"
    // lines, so a test that counts lines must clear them or allow for them.
    void Ready() {
        ads.Initialize("1234567", true);
        Frames(1.05);
    }

    TestAdvertising ads;
    Recorder heard;
};

// ---- settings -------------------------------------------------------------------------------

struct BadSetting {
    const char* name;
    Json section;
    const char* mentions;
};
void PrintTo(const BadSetting& c, std::ostream* os) { *os << c.name; }

class AdSettingsRefused : public ::testing::TestWithParam<BadSetting> {};

TEST_P(AdSettingsRefused, NamesTheFileAndTheKey) {
    try {
        TestAdvertising ads(true, GetParam().section);
        FAIL() << "accepted";
    } catch (const ContentError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("settings.json"), std::string::npos) << m;
        EXPECT_NE(m.find(GetParam().mentions), std::string::npos) << m;
    }
}

// Each row breaks one key and leaves the rest at their defaults. The last differs from a good key
// only in the case of one letter, which shows that an unknown key is refused and not ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, AdSettingsRefused,
    ::testing::Values(BadSetting{"six digit game id", {{"gameId", "123456"}}, "advertising.gameId"},
                      BadSetting{"game id with a letter", {{"gameId", "12345a7"}}, "advertising.gameId"},
                      BadSetting{"game id as a number", {{"gameId", 1234567}}, "advertising.gameId"},
                      BadSetting{"negative delay", {{"readyDelaySeconds", -1}}, "advertising.readyDelaySeconds"},
                      BadSetting{"zero rewarded length", {{"rewardedSeconds", 0}}, "advertising.rewardedSeconds"},
                      BadSetting{"unknown fault", {{"fault", "sometimes"}}, "advertising.fault"},
                      BadSetting{
                          "unknown kind", {{"placements", {{"video", "popup"}}}}, "advertising.placements.video"},
                      BadSetting{"unknown key", {{"gameID", "1234567"}}, "advertising.gameID"}),
    ByName{});

TEST(AdSettings, TheShippedDefaultsNameTheThreePlacements) {
    TestAdSettings s;
    EXPECT_EQ(s.placements.at("video"), Kind::Interstitial);
    EXPECT_EQ(s.placements.at("rewardedVideo"), Kind::Rewarded);
    EXPECT_EQ(s.placements.at("generalBanner"), Kind::Banner);
    EXPECT_EQ(s.fault, TestAdSettings::Fault::None);
}

// ---- readiness ------------------------------------------------------------------------------

TEST_F(AdProvider, PlacementsBecomeReadyAfterTheDelayAndSaySoOnce) {
    EXPECT_FALSE(ads.IsReady("video"));
    ads.Initialize("1234567", true);
    Frames(0.9);
    EXPECT_FALSE(ads.IsReady("video"));
    EXPECT_TRUE(heard.heard.empty());
    Frames(0.2);
    for (const char* p : {"video", "rewardedVideo", "generalBanner"}) {
        EXPECT_TRUE(ads.IsReady(p)) << p;
        EXPECT_TRUE(heard.Heard(std::string("ready ") + p)) << p;
    }
    // Counted once the placements are ready: the 2 s that follow are twice the delay, so a second
    // round of loading would show up as extra lines.
    size_t before = heard.heard.size();
    ads.Initialize("7654321", false);  // a second initialization changes nothing
    Frames(2);
    EXPECT_EQ(heard.heard.size(), before);
    EXPECT_EQ(ads.Status()["gameId"], "1234567");
    EXPECT_FALSE(ads.IsReady("nonesuch"));
}

TEST_F(AdProvider, AGameIdThatIsNotSevenDigitsIsAnErrorAndNothingLoads) {
    ads.Initialize("12345", true);
    Frames(2);
    EXPECT_FALSE(ads.IsInitialized());
    EXPECT_FALSE(ads.IsReady("video"));
    EXPECT_TRUE(heard.HeardStart("error the game identifier \"12345\""));
}

// ---- a full-screen view ---------------------------------------------------------------------

struct ViewCase {
    const char* name;
    const char* placement;
    double watch;         // real seconds before the control is pressed
    const char* control;  // pressed then ("" = none)
    bool offered;         // whether that control is on offer then
    const char* result;   // how the view ends ("" = still showing)
};
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

// The parameter comes through WithParamInterface because AdProvider already brings the GoogleTest
// base; TestWithParam would bring in a second one.
class AdView : public AdProvider, public ::testing::WithParamInterface<ViewCase> {
protected:
    AdView() : AdProvider(false) {}  // with a window: a view waits for the player
};

TEST_P(AdView, EndsAsItsControlSays) {
    const ViewCase& c = GetParam();
    Ready();
    heard.heard.clear();
    ads.Show(c.placement);
    EXPECT_TRUE(ads.covering());
    EXPECT_TRUE(heard.heard.empty()) << "notifications wait for the next frame";
    Frames(c.watch);
    EXPECT_TRUE(heard.Heard(std::string("started ") + c.placement));
    if (*c.control) {
        // Press tells whether the control was on offer. A refused press must leave the view up, as
        // two of the rewarded rows expect.
        EXPECT_EQ(ads.Press(c.control), c.offered);
    }
    Frames(kFrame);
    if (*c.result) {
        EXPECT_FALSE(ads.covering());
        EXPECT_TRUE(heard.Heard(std::string("finished ") + c.placement + " " + c.result)) << heard.heard.back();
    } else {
        EXPECT_TRUE(ads.covering());
        EXPECT_FALSE(heard.HeardStart("finished"));
    }
}

// The times fall on either side of the lengths, 2 s for the interstitial and 3 s for the rewarded
// view. An interstitial closed at 0.1 s counts as skipped, at 2.1 s as finished. A rewarded view
// offers "skip" before its end and "close" after it: at 1 s "close" is refused, at 3.1 s "skip"
// is. The row of 10 s shows that with a window an interstitial does not end on its own.
INSTANTIATE_TEST_SUITE_P(
    Table, AdView,
    ::testing::Values(
        ViewCase{"interstitial closed at once is skipped", "video", 0.1, "close", true, "skipped"},
        ViewCase{"interstitial closed after its end is finished", "video", 2.1, "close", true, "finished"},
        ViewCase{"interstitial waits for the player", "video", 10, "", false, ""},
        ViewCase{"rewarded skipped during the countdown", "rewardedVideo", 1, "skip", true, "skipped"},
        ViewCase{"rewarded cannot be closed during the countdown", "rewardedVideo", 1, "close", false, ""},
        ViewCase{"rewarded closed after the countdown", "rewardedVideo", 3.1, "close", true, "finished"},
        ViewCase{"rewarded offers no skip after the countdown", "rewardedVideo", 3.1, "skip", false, ""}),
    ByName{});

TEST_F(AdProvider, HeadlessAViewClosesItselfOnceItHasPlayed) {
    Ready();
    ads.Show("rewardedVideo");
    Frames(2.9);
    EXPECT_TRUE(ads.covering());
    Frames(0.2);
    EXPECT_FALSE(ads.covering());
    EXPECT_TRUE(heard.Heard("finished rewardedVideo finished"));
    EXPECT_EQ(ads.shownCount(Kind::Rewarded), 1);
}

TEST_F(AdProvider, AViewUsesThePlacementUpAndTheNextLoadsAfterTheDelay) {
    Ready();
    ads.Show("video");
    EXPECT_FALSE(ads.IsReady("video"));
    ads.Show("rewardedVideo");  // one at a time
    Frames(kFrame);
    EXPECT_TRUE(heard.Heard("finished rewardedVideo failed"));
    EXPECT_TRUE(ads.Press("close"));
    // Whether counted from Show or from the press, the delay of 1 s ends between this check and
    // the next: 55 or 54 frames here, 67 or 66 after the next wait.
    Frames(0.9);
    EXPECT_FALSE(ads.IsReady("video"));
    Frames(0.2);
    EXPECT_TRUE(ads.IsReady("video"));
}

// Makes four requests, each refused for a different reason, and each must give a "failed" result.
// The first comes before Initialize, yet its result is still heard once frames run.
TEST_F(AdProvider, ShowingWhatIsNotThereFailsWithAnError) {
    ads.Show("video");  // before initialization
    ads.Initialize("1234567", true);
    ads.Show("video");  // not ready yet
    Frames(1.1);
    ads.Show("generalBanner");  // a banner is not full-screen
    ads.Show("nonesuch");
    Frames(kFrame);
    EXPECT_FALSE(ads.covering());
    int failed = 0;
    for (const std::string& h : heard.heard)
        failed += h.find(" failed") != std::string::npos && h.rfind("finished", 0) == 0;
    EXPECT_EQ(failed, 4);
    EXPECT_TRUE(heard.Heard("error placement \"video\" is not ready"));
}

TEST_F(AdProvider, ATouchOnTheCloseControlClosesTheView) {
    Ready();
    ads.Show("video");
    Frames(0.5);
    auto rect = ads.ControlRect("close");
    ASSERT_TRUE(rect.has_value());
    EXPECT_FALSE(ads.ControlRect("skip").has_value()) << "an interstitial has no skip";
    Touch t;
    t.position = rect->center();
    t.phase = TouchPhase::Began;
    ads.Update(kFrame, &t);
    // The touch takes two frames, one that begins it and one that ends it at the same point. No
    // further frame follows: by the end of the second Update the view is gone and its result
    // heard. That is about 0.5 s into 2 s, hence "skipped".
    t.phase = TouchPhase::Ended;
    ads.Update(kFrame, &t);
    EXPECT_FALSE(ads.covering());
    EXPECT_TRUE(heard.Heard("finished video skipped"));
}

TEST_F(AdProvider, AListenerMayRemoveItselfWhileItHears) {
    // Takes itself off the list from inside a notification. Three placements become ready, so its
    // single line shows that the removal holds for the later ones, and the fixture's three lines
    // show that the other listener missed nothing through it.
    class Leaver : public Recorder {
    public:
        TestAdvertising* ads = nullptr;
        void OnAdReady(const std::string& p) override {
            Recorder::OnAdReady(p);
            ads->RemoveListener(this);
        }
    } leaver;
    leaver.ads = &ads;
    ads.AddListener(&leaver);
    Ready();
    EXPECT_EQ(leaver.heard.size(), 1u);
    EXPECT_EQ(heard.heard.size(), 3u);
}

// ---- the banner -----------------------------------------------------------------------------

TEST_F(AdProvider, TheBannerShowsOnceReadyAndHidesWithoutGoing) {
    ads.Initialize("1234567", true);
    // Asked for before it is ready, the banner is remembered and comes up without a second call.
    ads.ShowBanner("generalBanner");
    EXPECT_FALSE(ads.bannerVisible());
    Frames(1.1);
    EXPECT_TRUE(ads.bannerVisible());
    ads.HideBanner();
    EXPECT_FALSE(ads.bannerVisible());
    EXPECT_TRUE(ads.IsReady("generalBanner")) << "hidden, not destroyed";
    ads.ShowBanner("generalBanner");
    EXPECT_TRUE(ads.bannerVisible());
    ads.ShowBanner("video");
    Frames(kFrame);
    EXPECT_TRUE(heard.Heard("error no banner placement \"video\""));
}

// ---- fault modes ----------------------------------------------------------------------------

struct FaultCase {
    const char* fault;
    bool ready;        // placements report ready
    bool shows;        // a full-screen view comes up
    bool bannerShows;  // the banner comes up
    const char* ends;  // the result of a full-screen view after its length (headless)
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault; }

class AdFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(AdFault, EveryFailurePathEndsTheWayARealServiceWould) {
    const FaultCase& c = GetParam();
    TestAdvertising ads(true, Settings(c.fault));
    Recorder heard;
    ads.AddListener(&heard);
    ads.Initialize("1234567", true);
    for (int i = 0; i < 66; ++i) ads.Update(kFrame, nullptr);
    EXPECT_EQ(ads.IsReady("video"), c.ready);
    ads.ShowBanner("generalBanner");
    ads.Update(kFrame, nullptr);
    EXPECT_EQ(ads.bannerVisible(), c.bannerShows);
    ads.Show("video");
    EXPECT_EQ(ads.covering(), c.shows);
    // 150 frames are 2.5 s, more than the 2 s the view lasts; the limit keeps a view that never
    // ends from hanging the test. Where no view came up the loop does not run, and the single
    // Update after it delivers the "failed" result.
    for (int i = 0; i < 150 && ads.covering(); ++i) ads.Update(kFrame, nullptr);
    ads.Update(kFrame, nullptr);
    EXPECT_FALSE(ads.covering());
    EXPECT_TRUE(heard.Heard(std::string("finished video ") + c.ends)) << heard.heard.back();
    EXPECT_EQ(heard.HeardStart("error"), std::string(c.ends) == "failed");
}

// Two faults stop the view before it starts: "never ready" by keeping the placement from loading,
// "error" only when a ready placement is shown. "skipped" and "failed" let the view run and change
// just its result.
INSTANTIATE_TEST_SUITE_P(Table, AdFault,
                         ::testing::Values(FaultCase{"none", true, true, true, "finished"},
                                           FaultCase{"never ready", false, false, false, "failed"},
                                           FaultCase{"error", true, false, false, "failed"},
                                           FaultCase{"skipped", true, true, true, "skipped"},
                                           FaultCase{"failed", true, true, true, "failed"}),
                         [](const auto& i) { return CaseName(i.param.fault); });

TEST_F(AdProvider, TheFaultModeCanChangeWhileTheGameRuns) {
    Ready();
    ads.Configure({{"fault", "never ready"}});
    EXPECT_FALSE(ads.IsReady("video"));
    ads.Configure({{"fault", "none"}});
    Frames(1.1);
    EXPECT_TRUE(ads.IsReady("video"));
    EXPECT_THROW(ads.Configure({{"fault", "often"}}), ContentError);
    EXPECT_EQ(ads.settings().fault, TestAdSettings::Fault::None) << "a refused change changes nothing";
}

// ---- drawing --------------------------------------------------------------------------------

class AdDrawing : public AdProvider {
protected:
    // The surface is half the logical screen of 1080 by 1920 in each direction. The software
    // renderer draws into its memory, so the pixels can be read without a window.
    AdDrawing() {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_RGBA32);
        target = SDL_CreateSoftwareRenderer(surface);
    }
    ~AdDrawing() override {
        SDL_DestroyRenderer(target);
        SDL_FreeSurface(surface);
    }
    // Each call starts again from plain green, so a pixel that is not green was painted by the
    // overlay. Presenting makes the renderer carry out its queued commands before the pixels are
    // read.
    void Draw() {
        SDL_SetRenderDrawColor(target, 0, 200, 0, 255);  // the "game" under it: green
        SDL_RenderClear(target);
        ads.DrawOverlay(target, Letterbox::Fit(540, 960));
        SDL_RenderPresent(target);
    }
    // Logical y runs up from the bottom and surface rows run down from the top, hence the
    // subtraction: {540, 60} reads column 270, row 930. The pitch is in bytes and a pixel takes 4,
    // so the division gives the row length in pixels. Logical y has to be above 0 to stay within
    // the 960 rows.
    SDL_Color At(vec2 logical) const {
        int x = static_cast<int>(logical.x * 0.5f), y = static_cast<int>((1920 - logical.y) * 0.5f);
        Uint32 p = static_cast<Uint32*>(surface->pixels)[y * (surface->pitch / 4) + x];
        SDL_Color c;
        SDL_GetRGBA(p, surface->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    }
    bool Green(vec2 logical) const {
        SDL_Color c = At(logical);
        return c.g == 200 && c.r == 0;
    }
    SDL_Surface* surface;
    SDL_Renderer* target;
};

TEST_F(AdDrawing, TheBannerTakesItsStripAndAViewTheWholeScreen) {
    Ready();
    Draw();
    EXPECT_TRUE(Green({540, 60})) << "nothing is drawn before anything is shown";
    ads.ShowBanner("generalBanner");
    Draw();
    EXPECT_FALSE(Green({540, 60})) << "the banner at the bottom centre";
    EXPECT_TRUE(Green({540, 400}));
    EXPECT_TRUE(Green({40, 60})) << "the banner is a strip, not the whole bottom";
    ads.Show("video");
    Draw();
    for (vec2 p : {vec2{540, 960}, vec2{20, 20}, vec2{1060, 1900}, vec2{540, 400}})
        EXPECT_FALSE(Green(p)) << p.x << "," << p.y;
    SDL_Color band = At({300, 1860});
    EXPECT_GT(band.r, 200);
    EXPECT_GT(band.g, 150);
    EXPECT_LT(band.b, 100) << "the amber band that says it is a test";
}

}  // namespace
}  // namespace gw::test
