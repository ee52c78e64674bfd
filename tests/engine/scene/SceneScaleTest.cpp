// Many objects at once: destroying a batch of roots and children leaves the others in their order,
// with tag look-ups that find exactly the live ones, in one pass however large the batch; a scene
// made again keeps the room its lists reached.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data/SceneFile.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Scene.h"
#include "tests/support/EngineFixture.h"

namespace gw::test {
namespace {

class SceneScale : public EngineFixture {};

TEST_F(SceneScale, ABatchOfDestroyedRootsAndChildrenLeavesTheRestInOrder) {
    GameObject& holder = scene().CreateObject("Holder");
    for (int i = 0; i < 3000; ++i) {
        GameObject& r = scene().CreateObject("R" + std::to_string(i));
        if (i % 2 == 0) r.SetTag("Even");
        GameObject& c = scene().CreateObject("C" + std::to_string(i), &holder);
        if (i % 2 == 0) c.SetTag("Even");
    }
    // Every third root and child goes in one frame, and so does a root with children of its own.
    for (int i = 0; i < 3000; i += 3) {
        scene().Destroy(scene().Find("R" + std::to_string(i)));
        scene().Destroy(holder.Find("C" + std::to_string(i)));
    }
    scene().Destroy(scene().Find("R1"));
    GameObject& parent = *scene().Find("R2");
    for (int i = 0; i < 10; ++i) scene().CreateObject("Kid", &parent).SetTag("Even");
    scene().Destroy(&parent);
    // R0, C0 and R2 are on their way out: not found by tag from the moment they were destroyed.
    EXPECT_EQ(scene().FindWithTag("Even")->name(), "C2");
    scene().ProcessDestructions();

    std::vector<std::string> roots, kids;
    for (auto& r : scene().roots()) roots.push_back(r->name());
    for (auto& c : holder.children()) kids.push_back(c->name());
    std::vector<std::string> wantRoots{"Holder"}, wantKids;
    for (int i = 0; i < 3000; ++i) {
        if (i % 3 != 0 && i != 1 && i != 2) wantRoots.push_back("R" + std::to_string(i));
        if (i % 3 != 0) wantKids.push_back("C" + std::to_string(i));
    }
    EXPECT_EQ(roots, wantRoots);
    EXPECT_EQ(kids, wantKids);
    std::vector<std::string> even;
    for (GameObject* o : scene().FindAllWithTag("Even")) even.push_back(o->name());
    // Tag lists keep the order the objects entered the scene.
    std::vector<std::string> entered;
    for (int i = 0; i < 3000; ++i) {
        if (i % 2 == 0 && i % 3 != 0 && i != 2) entered.push_back("R" + std::to_string(i));
        if (i % 2 == 0 && i % 3 != 0) entered.push_back("C" + std::to_string(i));
    }
    EXPECT_EQ(even, entered);
}

// A scene made again under its name (End Run's reload) starts with the room its lists reached when
// it was last played, tag lists included: those are found empty until an object has the tag.
TEST_F(SceneScale, ASceneMadeAgainUnderItsNameStartsWithTheRoomItsListsReached) {
    {
        Scene played("Room Test");
        for (int i = 0; i < 300; ++i) played.CreateObject("R").SetTag(i % 3 ? "Odd" : "Even");
        played.ProcessDestructions();  // the end of a frame notes the sizes
    }
    const Scene::Room room = Scene::RoomFor("Room Test");
    EXPECT_GE(room.roots, 300u);
    using Tags = std::vector<std::pair<std::string, size_t>>;
    EXPECT_EQ(room.tags, (Tags{{"Even", 100}, {"Odd", 200}}));

    Scene again("Room Test");
    EXPECT_EQ(again.FindWithTag("Even"), nullptr);
    EXPECT_TRUE(again.FindAllWithTag("Odd").empty());
    GameObject& odd = again.CreateObject("O");
    odd.SetTag("Odd");
    GameObject& other = again.CreateObject("N");
    other.SetTag("New");
    EXPECT_EQ(again.FindWithTag("Odd"), &odd);
    EXPECT_EQ(again.FindWithTag("New"), &other);
    EXPECT_EQ(again.FindWithTag("Even"), nullptr);
    EXPECT_EQ(Scene::RoomFor("Another Name").roots, 0u);
}

TEST_F(SceneScale, AHundredThousandRootsLoadAndGo) {
    Json objects = Json::array();
    for (int i = 0; i < 100000; ++i)
        objects.push_back({{"name", "O" + std::to_string(i)}, {"tag", i % 2 ? "Odd" : "Even"}});
    objects.push_back({{"name", "Last"}, {"children", Json::array({{{"name", "Child"}}})}});
    auto roots = SceneFile::FromJson({{"objects", objects}}, "scenes/Many.json");
    scene().AttachRoots(std::move(roots));
    EXPECT_EQ(scene().roots().size(), 100001u);
    EXPECT_NE(scene().Find("Last/Child"), nullptr);
    engine.ResetScene();
    EXPECT_TRUE(scene().roots().empty());
}

}  // namespace
}  // namespace gw::test
