// The Main scene's ramp: with its own difficulty values, each level from 0 to 50 is at least as hard
// as the one before in every value a level sets, and harder in at least one (course speed, the arc
// obelisks' pause, arcs and bullet speed, how many stand, pattern streams). At level 40 the game's
// rule takes the pattern obelisks from two back to one; a second arc obelisk takes its place.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/app/EngineComponents.h"
#include "engine/core/Content.h"
#include "engine/data/Template.h"
#include "engine/scene/FieldAccess.h"
#include "game/GameComponents.h"
#include "game/course/ExperimentalPathing.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/enemies/EnemySpawner.h"
#include "tests/support/EngineFixture.h"

namespace {

// The first component of `type` in a scene or template file's object tree.
nlohmann::json FindComponent(const nlohmann::json& objects, const std::string& type) {
    for (const auto& o : objects) {
        for (const auto& c : o.value("components", nlohmann::json::array()))
            if (c.value("type", "") == type) return c;
        if (auto found = FindComponent(o.value("children", nlohmann::json::array()), type); !found.is_null())
            return found;
    }
    return nullptr;
}

struct LevelValues {
    float courseSpeed, pause, bulletSpeed;
    int arcs, obelisks, streams, arcObelisks;
};

class MainRamp : public gw::test::EngineFixture {
protected:
    MainRamp() {
        gw::RegisterEngineComponents();
        RegisterGameComponents();
        nlohmann::json file = gw::Content::ReadJson("scenes/Main.json")["objects"];
        nlohmann::json d = FindComponent(file, "ExperimentalDifficulty");
        spawner = FindComponent(file, "EnemySpawner");
        arcSpawner = &scene().CreateObject("Enemies").AddComponent<EnemySpawner>();
        arcSpawner->arcObelisk = {gw::TemplateRef::Load(spawner["arcObelisk"][0].get<std::string>())};
        arcSpawner->arcObeliskFromLevel = spawner["arcObeliskFromLevel"].get<int>();
        arcSpawner->arcObeliskPairFromLevel = spawner["arcObeliskPairFromLevel"].get<int>();
        nlohmann::json obelisk = gw::Content::ReadJson(spawner["obelisk"][0].get<std::string>());
        // Pattern streams an obelisk fires at once, below level 20 and from it (a stream whose list
        // is only rests fires nothing).
        for (const auto& c : obelisk.value("components", nlohmann::json::array())) {
            if (c.value("type", "") != "CyclePatterns") continue;
            auto fires = [](const nlohmann::json& list) {
                for (const auto& p : list)
                    if (p.get<std::string>().find("templates/patterns/") == 0) return true;
                return false;
            };
            streamsBelow20 += fires(c["beginnerPatterns"]);
            streamsFrom20 += fires(c["medPatterns"]);
        }
        auto& o = scene().CreateObject("Difficulty");
        path = &scene().CreateObject("Course").AddComponent<ExperimentalPathing>();
        diff = &o.AddComponent<ExperimentalDifficulty>();
        diff->pathController = path;
        nlohmann::json values;
        for (const char* f :
             {"bulletSpeedChange", "bulletFrequencyChange", "pathSpeedChange", "pathSpeedMax", "bulletCountChange"})
            values[f] = d[f];
        gw::FieldAccess::Write(*diff, values, "Main.json");
    }

    LevelValues At(int level) {
        diff->SetLevel(level);
        return {diff->GetCurPathSpeed(),
                diff->GetBulletFrequency(),
                diff->GetBulletSpeed(),
                diff->GetCurBulletCount(),
                EnemySpawner::RequiredObeliskCountFor(level),
                level < 20 ? streamsBelow20 : streamsFrom20,
                spawner["arcObeliskChance"].get<int>() > 0 ? arcSpawner->ArcObeliskQuotaFor(level) : 0};
    }

    ExperimentalPathing* path;
    ExperimentalDifficulty* diff;
    nlohmann::json spawner;
    EnemySpawner* arcSpawner;
    int streamsBelow20 = 0, streamsFrom20 = 0;
};

TEST_F(MainRamp, EveryLevelIsHarderThanTheOneBefore) {
    LevelValues prev = At(0);
    EXPECT_EQ(prev.arcObelisks, 0) << "level 0 plays with the pattern obelisk alone";
    for (int level = 1; level <= 50; ++level) {
        LevelValues v = At(level);
        SCOPED_TRACE("level " + std::to_string(level));
        // A pause at or below zero is no pause at all: the volleys follow one another.
        float pause = std::max(v.pause, 0.0f), prevPause = std::max(prev.pause, 0.0f);
        EXPECT_GT(pause, 0.0f) << "the arc obelisks still pause: their health lasts through volleys";
        EXPECT_GE(v.courseSpeed, prev.courseSpeed);
        EXPECT_LE(pause, prevPause);
        EXPECT_GE(v.bulletSpeed, prev.bulletSpeed);
        EXPECT_GE(v.arcs, prev.arcs);
        EXPECT_GE(v.arcObelisks, 1) << "an arc obelisk at every level from 1";
        int streams = v.obelisks * v.streams + v.arcObelisks,
            prevStreams = prev.obelisks * prev.streams + prev.arcObelisks;
        if (v.obelisks * v.streams < prev.obelisks * prev.streams)  // the game's rule at 40: an arc obelisk instead
            EXPECT_GT(v.arcObelisks, prev.arcObelisks) << "a pattern obelisk gone and nothing in its place";
        else
            EXPECT_GE(streams, prevStreams) << "fewer obelisks firing";
        bool arcHarder = pause < prevPause || v.bulletSpeed > prev.bulletSpeed || v.arcs > prev.arcs;
        bool harder = v.courseSpeed > prev.courseSpeed || arcHarder || streams > prevStreams;
        EXPECT_TRUE(harder) << "plays like the level before";
        prev = v;
    }
}

}  // namespace
