// The pattern preview tool: one "Bullet Pattern" object per tick, at the world origin, holding
// its arc's values and one placed bullet per position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "game/arcs/EditorBulletPatternCreator.h"
#include "game/patterns/BulletPatternInfo.h"
#include "tests/game/arcs/ArcFixture.h"

namespace {

using arcs_test::HeadingOf;

// Each test sets the tool's fields, calls Tick() to request one build, then reads the result back
// from the scene through Patterns(). The tool stands away from the origin, so an arc wrongly
// centred on it would show up in every position and heading check.
class PreviewTool : public arcs_test::ArcWorld {
protected:
    PreviewTool() {
        gw::GameObject& o = scene().CreateObject("Tool");
        o.transform().SetPosition({4, 7, 0});  // the arc ignores where the tool stands
        tool = &o.AddComponent<EditorBulletPatternCreator>();
        tool->bulletTemplate = gw::TemplateRef::Load("templates/arcs/PreviewMarker.json");
        Step();
    }
    // Searches only the scene's roots, so a pattern parented under the tool would not be found.
    // The pointers are borrowed from the scene's own references and are good only while those
    // objects live.
    std::vector<gw::GameObject*> Patterns() {
        std::vector<gw::GameObject*> out;
        for (auto& r : scene().roots())
            if (r->name() == "Bullet Pattern" && !r->IsDestroyed()) out.push_back(r.get());
        return out;
    }
    // Ticks the flag and lets a frame run.
    void Tick() {
        tool->spawnBullets = true;
        Step();
    }
    // Measures from the world origin rather than from the pattern's position, which works because
    // patterns are built at the origin. Headings come in child order, which the tests take as the
    // order along the arc.
    std::vector<float> Headings(const gw::GameObject& pattern) {
        std::vector<float> h;
        for (auto& c : pattern.children()) h.push_back(HeadingOf({0, 0, 0}, c->transform().position()));
        return h;
    }

    EditorBulletPatternCreator* tool = nullptr;
};

TEST_F(PreviewTool, ThreeBulletsLieAt120180And240FiveUnitsOut) {
    tool->curBulletCount = 3;
    Tick();
    EXPECT_FALSE(tool->spawnBullets) << "cleared once built";
    auto patterns = Patterns();
    ASSERT_EQ(patterns.size(), 1u);
    gw::GameObject& p = *patterns[0];
    EXPECT_EQ(p.transform().position(), gw::vec3(0, 0, 0));
    ASSERT_EQ(p.childCount(), 3u);
    // The span of 120 degrees is split by n - 1 = 2 into steps of 60: 120, 180, 240.
    std::vector<float> want{120, 180, 240};
    for (size_t i = 0; i < 3; ++i) {
        gw::vec3 at = p.child(i).transform().position();
        EXPECT_NEAR(glm::length(at), 5.0f, 1e-4f);
        EXPECT_NEAR(HeadingOf({0, 0, 0}, at), want[i], 0.01f);
        gw::vec3 up = p.child(i).transform().up();
        // Both vectors have unit length, so a dot product of 1 means they coincide. The middle
        // bullet at (0, -5) must have its up axis at (0, 1).
        EXPECT_NEAR(glm::dot(up, -glm::normalize(at)), 1.0f, 1e-4f) << "facing the centre";
    }
    auto* info = p.GetComponent<BulletPatternInfo>();
    ASSERT_NE(info, nullptr);
    EXPECT_FLOAT_EQ(info->BulletCount, 3.0f);
    EXPECT_FLOAT_EQ(info->Radius, 5.0f);
    EXPECT_FLOAT_EQ(info->StartingAngle, 120.0f);
    EXPECT_FLOAT_EQ(info->EndingAngle, 240.0f);
    EXPECT_EQ(LastLogLine(), "SpawnInstantArcBullets");
}

TEST_F(PreviewTool, EachTickBuildsAFurtherObjectAndEarlierOnesStay) {
    tool->curBulletCount = 4;
    Tick();
    // These frames run with the flag already cleared; a flag left set would add a pattern in each
    // of them.
    Step(3);
    EXPECT_EQ(Patterns().size(), 1u) << "one per tick, not per frame";
    Tick();
    Tick();
    auto patterns = Patterns();
    ASSERT_EQ(patterns.size(), 3u);
    for (gw::GameObject* p : patterns) EXPECT_EQ(p->childCount(), 4u);
}

TEST_F(PreviewTool, CountZeroStillBuildsAnEmptyPattern) {
    tool->curBulletCount = 0;
    Tick();
    auto patterns = Patterns();
    ASSERT_EQ(patterns.size(), 1u);
    EXPECT_EQ(patterns[0]->childCount(), 0u);
    ASSERT_NE(patterns[0]->GetComponent<BulletPatternInfo>(), nullptr);
    EXPECT_FLOAT_EQ(patterns[0]->GetComponent<BulletPatternInfo>()->BulletCount, 0.0f);
}

TEST_F(PreviewTool, OneBulletStandsInTheMiddleOfTheArc) {
    tool->curBulletCount = 1;
    tool->startingAngle = 90;
    tool->finalAngle = 150;
    Tick();
    auto patterns = Patterns();
    ASSERT_EQ(patterns.size(), 1u);
    ASSERT_EQ(patterns[0]->childCount(), 1u);
    gw::vec3 at = patterns[0]->child(0).transform().position();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y));
    // The middle of the arc is 90 + (150 - 90) / 2 = 120.
    EXPECT_NEAR(HeadingOf({0, 0, 0}, at), 120.0f, 0.01f);
}

TEST_F(PreviewTool, OnlyTheToolsTurnTurnsTheArc) {
    tool->curBulletCount = 3;
    tool->transform().SetRotation(gw::RotationZ(90));
    Tick();
    auto patterns = Patterns();
    ASSERT_EQ(patterns.size(), 1u);
    std::vector<float> h = Headings(*patterns[0]);
    ASSERT_EQ(h.size(), 3u);
    // Headings grow clockwise while the rotation is anticlockwise, so the turn is subtracted: 120
    // - 90 = 30, 180 - 90 = 90, 240 - 90 = 150.
    EXPECT_NEAR(h[0], 30.0f, 0.01f);
    EXPECT_NEAR(h[1], 90.0f, 0.01f);
    EXPECT_NEAR(h[2], 150.0f, 0.01f);
}

TEST_F(PreviewTool, PlacedBulletsAreNotSetUpAndDoNotMove) {
    tool->curBulletCount = 2;
    Tick();
    gw::vec3 before = Patterns()[0]->child(0).transform().position();
    Step(30);
    // Compared exactly, without a tolerance: even a tiny drift over the 30 frames fails.
    EXPECT_EQ(Patterns()[0]->child(0).transform().position(), before);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(PreviewTool, AFailedBuildIsNotRetriedEveryFrame) {
    // An empty reference makes the build fail. The flag has to be cleared on this path too, or the
    // ten further frames would each log another error.
    tool->bulletTemplate = gw::TemplateRef();
    tool->curBulletCount = 2;
    Tick();
    Step(10);
    EXPECT_EQ(Errors(), 1);
    EXPECT_FALSE(tool->spawnBullets);
}

}  // namespace
