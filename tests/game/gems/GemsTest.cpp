// Gem spawning chances, the intermission wait, pickup into the trail and age-out.
#include <gtest/gtest.h>

#include "engine/app/EngineComponents.h"
#include "engine/audio/AudioSystem.h"
#include "engine/data/Template.h"
#include "engine/math/Random.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "game/GameComponents.h"
#include "game/course/ExperimentalPathing.h"
#include "game/gems/Gem.h"
#include "game/gems/GemSpawner.h"
#include "game/player/DragPlayer.h"
#include "game/progress/CurrentRunMetrics.h"
#include "tests/support/EngineFixture.h"

namespace {

// Builds a spawner over a course of three bare tiles, with a character and a metrics component
// that exist only to receive a pickup. Tests call Attempt with a chosen draw or let StartGems run
// the waits, and call OnTrigger directly instead of moving colliders together.
class GemsTest : public gw::test::EngineFixture {
protected:
    GemsTest() {
        gw::RegisterEngineComponents();
        RegisterGameComponents();
        AddMainCamera();

        auto& gc = scene().CreateObject("GameController");
        gc.SetTag("GameController");
        metrics = &gc.AddComponent<CurrentRunMetrics>();
        // Disabled so that no frame update changes the numbers; a pickup still writes
        // gemsCollected to it.
        metrics->SetEnabled(false);

        // The course is a stand-in: three tiles, the component itself never runs.
        auto& course = scene().CreateObject("Course");
        course.SetActive(false);
        pathing = &course.AddComponent<ExperimentalPathing>();
        for (int i = 0; i < 3; ++i) {
            auto& tile = scene().CreateObject("Tile" + std::to_string(i));
            // The tiles stand at y = 0, 2 and 4, and the gem tile is the last.
            tile.transform().SetPosition({0, 2.0f * i, 0});
            pathing->pathObjects.push_back(&tile);
        }
        auto& sp = scene().CreateObject("GemSpawner");
        spawner = &sp.AddComponent<GemSpawner>();
        spawner->gemTemplate = gw::TemplateRef::Load("templates/gems/Gem.json");
        spawner->pathController = pathing;

        player = &scene().CreateObject("Player");
        player->SetTag("Player");
        drag = &player->AddComponent<DragPlayer>();
        // Disabled for the same reason as the metrics: the trail list is needed, the dragging is
        // not.
        drag->SetEnabled(false);
        playerCollider = &player->AddComponent<gw::CircleCollider2D>();
    }
    // Counts gems in the whole scene, whether or not they still hang under a tile. A gem already
    // marked destroyed may still be visited, so it is left out.
    int GemCount() {
        int n = 0;
        scene().ForEachObject([&](gw::GameObject& o) { n += o.GetComponent<Gem>() != nullptr && !o.IsDestroyed(); });
        return n;
    }
    // Places a gem for certain, since a draw of 0 is below a chance of 1000. The spawner sets the
    // chance back after the hit, so it is raised on each call.
    Gem& PlaceGem() {
        spawner->spawnChance = 1000;
        EXPECT_TRUE(spawner->Attempt(0));
        // The newest child of the gem tile.
        return *pathing->pathObjects[2]->children().back()->GetComponent<Gem>();
    }

    CurrentRunMetrics* metrics;
    ExperimentalPathing* pathing;
    GemSpawner* spawner;
    gw::GameObject* player;
    DragPlayer* drag;
    gw::CircleCollider2D* playerCollider;
};

TEST_F(GemsTest, SpawnChanceWalk) {
    struct Row {
        float draw;
        bool placed;
        float chanceAfter;
    };
    // From 20 %: a hit falls back to 5 %, each miss adds 5, a draw equal to the chance misses.
    const Row rows[] = {{19.9f, true, 5},  {5.0f, false, 10}, {50, false, 15},
                        {14.99f, true, 5}, {100, false, 10},  {0, true, 5}};
    int gems = 0;
    for (const Row& r : rows) {
        bool placed = spawner->Attempt(r.draw);
        EXPECT_EQ(placed, r.placed) << r.draw;
        EXPECT_FLOAT_EQ(spawner->spawnChance, r.chanceAfter) << r.draw;
        gems += placed;
    }
    Step();
    // The returned results must agree with the gems really in the scene, three for these rows.
    EXPECT_EQ(GemCount(), gems);
}

TEST_F(GemsTest, SixteenMissesReachCertainty) {
    // The chance climbs from 20 by 5 a miss: the sixteenth draw is made at 95 and still misses,
    // and 20 + 16 * 5 = 100 makes the next one certain.
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(spawner->Attempt(99.99f));
    EXPECT_FLOAT_EQ(spawner->spawnChance, 100);
    EXPECT_TRUE(spawner->Attempt(99.99f));
}

TEST_F(GemsTest, NewGemsLieWithinFiveUnitsUnderTheGemTile) {
    for (int i = 0; i < 50; ++i) {
        Gem& g = PlaceGem();
        EXPECT_EQ(g.gameObject().parent(), pathing->pathObjects[2].Get());
        // The distance is measured from the tile's own origin, so the tile's place in the world
        // does not matter.
        EXPECT_LE(glm::length(gw::vec2(g.transform().localPosition())), 5.0f);
        gw::Color c = g.GetComponent<gw::SpriteRenderer>()->color;
        EXPECT_FLOAT_EQ(c.a, 1.0f);
    }
}

TEST_F(GemsTest, NoWaitBeginsDuringAnIntermission) {
    spawner->spawnChance = 1000;
    // Both chances are raised so that every attempt in this test hits, and the gem count then
    // depends on the waits alone.
    spawner->initSpawnChance = 1000;
    pathing->Intermission = true;
    spawner->StartGems();
    Step(60 * 12);  // 12 s: the first wait has not begun
    EXPECT_EQ(GemCount(), 0);
    pathing->Intermission = false;
    // 302 frames: the 300 of one wait and two to spare, too few for a second gem.
    Step(60 * 5 + 2);  // one wait of 5 s from now
    EXPECT_EQ(GemCount(), 1);
    // An intermission beginning during a wait does not cancel that attempt.
    Step(60 * 2);
    // Two seconds into the second wait. The 3 s and two frames that follow complete it, and its
    // gem still appears.
    pathing->Intermission = true;
    Step(60 * 3 + 2);
    EXPECT_EQ(GemCount(), 2);
    // Long enough for two more waits, so an unchanged count shows that none began while the
    // intermission lasted.
    Step(60 * 10);
    EXPECT_EQ(GemCount(), 2);
}

TEST_F(GemsTest, PickupJoinsTheEndOfTheTrailOnce) {
    auto& a = scene().CreateObject("TrailA");
    auto& b = scene().CreateObject("TrailB");
    drag->gemsCollected = {&a, &b};
    Gem& g = PlaceGem();
    Step();
    // Taken while the gem still hangs under its tile, to compare with its place and size after the
    // pickup detaches it.
    gw::vec3 world = g.transform().position();
    gw::vec3 scale = g.transform().lossyScale();

    // Something that is not the character is ignored.
    auto& other = scene().CreateObject("Rock");
    auto& otherCollider = other.AddComponent<gw::CircleCollider2D>();
    g.OnTrigger(otherCollider);
    EXPECT_FALSE(g.collected);

    g.OnTrigger(*playerCollider);
    // A repeated contact must change nothing: a second entry would make the trail four long and
    // the run's count 2.
    g.OnTrigger(*playerCollider);
    EXPECT_TRUE(g.collected);
    ASSERT_EQ(drag->gemsCollected.size(), 3u);
    EXPECT_EQ(drag->gemsCollected[2].Get(), &g.gameObject());
    EXPECT_EQ(metrics->gemsCollected, 1);
    EXPECT_EQ(g.gameObject().parent(), nullptr);
    EXPECT_NEAR(glm::distance(g.transform().position(), world), 0.0f, 1e-4f);
    // With no parent left, the local scale is the world scale, so this is half the size the gem
    // was seen at.
    EXPECT_NEAR(g.transform().localScale().x, scale.x * 0.5f, 1e-5f);
    auto* collider = g.GetComponent<gw::Collider>();
    ASSERT_NE(collider, nullptr);
    // The collider stays on the object but is switched off.
    EXPECT_FALSE(collider->enabled());
    // It no longer moves with the course.
    pathing->pathObjects[2]->transform().Translate({0, -3, 0});
    EXPECT_NEAR(glm::distance(g.transform().position(), world), 0.0f, 1e-4f);
}

TEST_F(GemsTest, ChimePlaysWhenCollectedNeverWhenSpawned) {
    // Counts the pickup chime among the playbacks recorded since ClearPlaybacks, whatever else was
    // played.
    auto chimes = [&] {
        int n = 0;
        for (const gw::Playback& p : engine.audio().playbacks()) n += p.clip == "sounds/gem_pickup.json";
        return n;
    };
    engine.audio().ClearPlaybacks();
    Gem& g = PlaceGem();
    PlaceGem();
    Step(30);
    EXPECT_EQ(chimes(), 0) << "two gems appeared";
    g.OnTrigger(*playerCollider);
    EXPECT_EQ(chimes(), 1);
    g.OnTrigger(*playerCollider);
    Step(30);
    EXPECT_EQ(chimes(), 1) << "one pickup, one chime";
}

TEST_F(GemsTest, OldGemsGoOnlyOnceOutOfView) {
    Gem& kept = PlaceGem();
    // Detached from the tile, so that it stays exactly where the test puts it.
    kept.gameObject().SetParent(nullptr);
    kept.transform().SetPosition({0, 0, 0});  // in view
    Gem& picked = PlaceGem();
    picked.gameObject().SetParent(nullptr);
    picked.transform().SetPosition({0, 40, 0});  // out of view, but picked up at 9 s
    Step(60 * 9);
    // The gem has been out of view for 9 s and is still there, so the age limit lies beyond that.
    // The next 3 s take both gems past it.
    picked.OnTrigger(*playerCollider);
    // Placed out of view again, so that only having been picked up can be what keeps it.
    picked.transform().SetPosition({0, 40, 0});
    Step(60 * 3);
    EXPECT_TRUE(kept.gameObject().activeInHierarchy());
    EXPECT_EQ(GemCount(), 2) << "a gem in view and a picked-up gem both stay";
    kept.transform().SetPosition({0, 40, 0});
    auto* cam = gw::Camera::main();
    ASSERT_NE(cam, nullptr);
    // Confirms the premise: the gem is now both old and outside the camera's view, and should go.
    EXPECT_FALSE(cam->IsVisible(kept.GetComponent<gw::SpriteRenderer>()->bounds()));
    Step();
    Step();
    EXPECT_EQ(GemCount(), 1);
    EXPECT_EQ(Errors(), 0);
}

}  // namespace
