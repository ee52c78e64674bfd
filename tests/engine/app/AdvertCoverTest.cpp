// A full-screen advertisement takes the foreground: while it is up the engine runs no game frame
// (no hooks, no physics, no sequences, no game or real time for the game), and when it closes the
// world goes on exactly where it was.
#include <gtest/gtest.h>

#include "engine/app/Driver.h"
#include "engine/input/Input.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Scene.h"
#include "engine/services/TestAdvertising.h"
#include "tests/support/EngineFixture.h"

namespace gw::test {
namespace {

// Keeps one counter for each way the engine calls into the game, so a test can show that none of
// them moved.
class Ticker : public Component {
public:
    int frames = 0, steps = 0, realWaits = 0, gameWaits = 0;
    void OnFrame() override { ++frames; }
    void OnPhysicsStep() override { ++steps; }
    // Alternates a wait on real time with one on game time, so progress needs both clocks to run.
    Sequence Waits() {
        for (;;) {
            co_await RealSeconds(0.5);
            ++realWaits;
            co_await GameSeconds(0.5);
            ++gameWaits;
        }
    }
};

class AdvertCover : public EngineFixture {
protected:
    AdvertCover() {
        ads().Configure({{"readyDelaySeconds", 0.1}, {"interstitialSeconds", 2.0}, {"fault", "none"}});
        ads().Initialize("1234567", true);
        GameObject& o = scene().CreateObject("Mover");
        body = &o.AddComponent<Rigidbody2D>();
        // With gravity off and a velocity of 1 the body's x grows by exactly the game time
        // simulated.
        body->gravityScale = 0;
        body->SetVelocity({1, 0});
        ticker = &o.AddComponent<Ticker>();
        ticker->StartSequence(ticker->Waits());
        // 12 frames of 1/60 s are 0.2 s: past the 0.1 s the advertisement needs to be ready, and
        // 0.2 s into the first real-time wait of 0.5 s.
        Step(12);
    }
    TestAdvertising& ads() { return engine.advertising(); }

    Rigidbody2D* body = nullptr;
    Ticker* ticker = nullptr;
};

TEST_F(AdvertCover, TheWorldStandsStillUnderAViewAndGoesOnFromThere) {
    ASSERT_TRUE(ads().IsReady("video"));
    ads().Show("video");
    const uint64_t frame = clock().frameCount();
    const double time = clock().time(), real = clock().realTime();
    const int frames = ticker->frames, steps = ticker->steps, waits = ticker->realWaits;
    const vec2 at = body->position();
    Step(100);  // 1.7 s under the advertisement
    EXPECT_TRUE(ads().covering());
    EXPECT_EQ(clock().frameCount(), frame);
    // Compared exactly, since a stopped clock has nothing added to it and so no rounding.
    EXPECT_EQ(clock().time(), time);
    EXPECT_EQ(clock().realTime(), real);
    EXPECT_EQ(ticker->frames, frames);
    EXPECT_EQ(ticker->steps, steps);
    EXPECT_EQ(ticker->realWaits, waits);
    EXPECT_EQ(body->position(), at);
    int more = 0;  // headless, it closes itself once it has played its 2 s
    while (ads().covering() && more < 100) Step(1), ++more;
    // The view lasts 2 s, or 120 frames, and 100 have run. The tolerance of one allows for
    // rounding in the summed frame times.
    EXPECT_NEAR(more, 20, 1);
    EXPECT_EQ(clock().frameCount(), frame) << "the frame it closed in was still its own";
    Step(1);
    EXPECT_EQ(clock().frameCount(), frame + 1);
    EXPECT_EQ(ticker->frames, frames + 1);
    // With the single step above this makes six frames, 0.1 s, in which the body moves 0.1 units.
    Step(5);
    EXPECT_EQ(ticker->steps, steps + 5) << "0.1 s of game time: five physics steps";
    EXPECT_NEAR(body->position().x, at.x + 0.1f, 1e-4f) << "on from where it stood";
    // The real-time wait counts only the game's frames: 0.2 s of it had passed before the view.
    int wanted = waits + 1;
    int n = 0;
    while (ticker->realWaits < wanted && n < 100) Step(1), ++n;
    EXPECT_EQ(ticker->realWaits, wanted);
    // 0.3 s of the wait has passed by now, so about 12 frames are left. Had the view's 2 s
    // counted, the wait would have ended at once.
    EXPECT_GT(n, 10) << "the time under the advertisement did not count";
}

TEST_F(AdvertCover, TheDriverSeesTheViewAndClosesIt) {
    Driver driver(engine, [this] { engine.Frame(kDt); });
    auto send = [&](const char* line) { return nlohmann::json::parse(driver.HandleLine(line)); };
    ads().Show("video");
    nlohmann::json a = send(R"({"op":"step","frames":5})");
    EXPECT_EQ(a["frame"], clock().frameCount());
    a = send(R"({"op":"advert"})");
    EXPECT_EQ(a["showing"]["placement"], "video");
    EXPECT_EQ(a["showing"]["controls"], nlohmann::json::array({"close"}));
    // A refused press must leave the view up, since the close that follows still has to find it.
    a = send(R"({"op":"advert","press":"skip"})");
    EXPECT_EQ(a["ok"], false) << "an interstitial offers no skip";
    a = send(R"({"op":"advert","press":"close"})");
    EXPECT_EQ(a["ok"], true);
    EXPECT_TRUE(a["showing"].is_null());
    // The error names the setting at fault, and a valid value is accepted straight afterwards.
    a = send(R"({"op":"advert","configure":{"fault":"sometimes"}})");
    EXPECT_EQ(a["ok"], false);
    EXPECT_NE(a["error"].get<std::string>().find("advertising.fault"), std::string::npos);
    a = send(R"({"op":"advert","configure":{"fault":"skipped"}})");
    EXPECT_EQ(a["fault"], "skipped");
}

TEST_F(AdvertCover, ATouchOnTheControlClosesItAndTheGameSeesNone) {
    ads().Show("video");
    Step(1);
    auto rect = ads().ControlRect("close");
    ASSERT_TRUE(rect.has_value());
    engine.input().ScriptTouch(TouchPhase::Began, rect->center().x, rect->center().y);
    Step(1);
    // The press is spread over two frames, Began and then Ended, both at the centre of the
    // control.
    engine.input().ScriptTouch(TouchPhase::Ended, rect->center().x, rect->center().y);
    Step(1);
    EXPECT_FALSE(ads().covering());
    // One frame for the game after the view has closed, to show that the touch does not leak into
    // it.
    Step(1);
    EXPECT_EQ(Input::touchCount(), 0) << "the press went to the advertisement";
}

}  // namespace
}  // namespace gw::test
