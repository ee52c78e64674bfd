// The three list-filling operations on the asset loader: what they add, in which order, when
// they finish, and what a failure leaves behind.
#include <gtest/gtest.h>

#include <thread>

#include "engine/app/EngineComponents.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "game/GameComponents.h"
#include "game/assets/AssetRefHandler.h"
#include "game/gems/Sparkle.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/FixtureContent.h"

namespace {

using gw::AssetReference;

// Starts list-filling tasks on fixture files and real game assets, then steps frames until they
// finish and compares the lists, the parent's children and the task's error. The lists are shared
// pointers, so test and task work on the same vector while the task is under way. Some cases look
// at the lists before or between frames, since the order in which entries appear is part of what
// is checked. A failed task counts as finished too, so Await must be followed by a check of the
// outcome.
const std::string kBroken = gw::test::FixtureContent::Path("assets/broken.svg");
const std::string kBadTemplate = gw::test::FixtureContent::Path("templates/BadField.json");

// GoogleTest builds a new fixture for each test, so the parent and the reference list start out
// fresh. The component types are registered in the constructor, before a test instantiates a
// template that names them.
class AssetRefHandlerTest : public gw::test::EngineFixture {
protected:
    gw::test::FixtureContent content_;  // fixture files load as content
    AssetRefHandlerTest() {
        gw::RegisterEngineComponents();
        RegisterGameComponents();
        parent = &scene().CreateObject("Parent");
        // Off the origin, so that an object placed in local space can be told from one placed in
        // world space.
        parent->transform().SetPosition({4, 0, 0});
    }
    // Frames until the task finishes (at most a second's worth).
    void Await(const gw::Task& t) {
        for (int i = 0; i < 60 && !t.finished(); ++i) Step();
        // A fatal assertion leaves only this helper. The calling test goes on with its own checks
        // after the failure is recorded.
        ASSERT_TRUE(t.finished());
    }
    // Owned by the scene, not by the fixture: once a test destroys the parent, this pointer must
    // not be used.
    gw::GameObject* parent = nullptr;
    ReferenceList refs = std::make_shared<std::vector<AssetReference>>();
};

TEST_F(AssetRefHandlerTest, CreateOneAddsTheObjectThenItsReference) {
    auto objs = std::make_shared<std::vector<gw::Ref<Sparkle>>>();
    AssetReference ref("templates/gems/Sparkle.json");
    gw::Task t = AssetRefHandler::CreateAssetAddToList<Sparkle>(ref, objs, refs, parent);
    EXPECT_FALSE(t.finished()) << "the instantiation is asynchronous";
    EXPECT_TRUE(objs->empty());
    Await(t);
    EXPECT_TRUE(t.succeeded()) << t.error();
    ASSERT_EQ(objs->size(), 1u);
    ASSERT_TRUE((*objs)[0]);
    EXPECT_EQ(&(*objs)[0]->gameObject(), parent->children().back().get());
    // The parent stands at x = 4, so a local position of 0 puts the object there and not at the
    // world's origin.
    EXPECT_EQ((*objs)[0]->transform().localPosition(), gw::vec3(0)) << "local placement, under the parent";
    ASSERT_EQ(refs->size(), 1u);
    EXPECT_EQ((*refs)[0], ref);
}

// The Sparkle template carries no rigid body, so the lookup of the list's type finds nothing. An
// empty entry is added all the same, which keeps the list in step with the references by index.
TEST_F(AssetRefHandlerTest, AnObjectThatIsNotOfTheListsTypeAddsAnEmptyEntry) {
    auto objs = std::make_shared<std::vector<gw::Ref<gw::Rigidbody2D>>>();
    gw::Task t = AssetRefHandler::CreateAssetsAddToList<gw::Rigidbody2D>(
        {AssetReference("templates/gems/Sparkle.json"), AssetReference("templates/gems/Sparkle.json")}, objs, parent);
    Await(t);
    EXPECT_TRUE(t.succeeded()) << t.error();
    ASSERT_EQ(objs->size(), 2u) << "one entry per reference";
    EXPECT_FALSE((*objs)[0]);
    EXPECT_FALSE((*objs)[1]);
    EXPECT_EQ(parent->childCount(), 2u) << "the objects are made all the same";
}

TEST_F(AssetRefHandlerTest, CreateManyBuildsInListOrderOneAfterTheOther) {
    auto objs = std::make_shared<std::vector<gw::Ref<gw::GameObject>>>();
    const std::vector<AssetReference> list = {AssetReference("templates/gems/Sparkle.json"),
                                              AssetReference("templates/gems/Gem.json"),
                                              AssetReference("templates/gems/Sparkle.json")};
    gw::Task t = AssetRefHandler::CreateAssetsAddToList<gw::GameObject>(list, objs, parent);
    // One frame is enough for one object. If the creations ran side by side, more than one entry
    // could be here already.
    Step();
    EXPECT_EQ(objs->size(), 1u) << "the next starts only when the previous is done";
    Await(t);
    ASSERT_EQ(objs->size(), 3u);
    EXPECT_EQ((*objs)[0]->name(), "Sparkle");
    // The different template in the middle makes a wrong order visible in the names.
    EXPECT_EQ((*objs)[1]->name(), "Gem");
    EXPECT_EQ((*objs)[2]->name(), "Sparkle");
}

TEST_F(AssetRefHandlerTest, AnEmptyListFinishesAtOnceAndAddsNothing) {
    auto objs = std::make_shared<std::vector<gw::Ref<gw::GameObject>>>();
    gw::Task t = AssetRefHandler::CreateAssetsAddToList<gw::GameObject>({}, objs, parent);
    // No frame is stepped before this: with nothing to create, the task is finished when the call
    // returns.
    EXPECT_TRUE(t.finished());
    EXPECT_TRUE(t.succeeded());
    EXPECT_TRUE(objs->empty());
}

TEST_F(AssetRefHandlerTest, AFailureEndsTheWalkAndKeepsWhatWasAdded) {
    auto objs = std::make_shared<std::vector<gw::Ref<gw::GameObject>>>();
    const std::vector<AssetReference> list = {AssetReference("templates/gems/Sparkle.json"),
                                              AssetReference(kBadTemplate), AssetReference("templates/gems/Gem.json")};
    gw::Task t = AssetRefHandler::CreateAssetsAddToList<gw::GameObject>(list, objs, parent);
    Await(t);
    EXPECT_TRUE(t.failed());
    // rfind with position 0 matches only at the start, so the result 0 means that the message
    // begins with the file's path.
    EXPECT_EQ(t.error().rfind(kBadTemplate, 0), 0u) << "the loader's error, naming the file: " << t.error();
    ASSERT_EQ(objs->size(), 1u) << "the first stays, the third is never made";
    EXPECT_TRUE((*objs)[0]);
    // Ten more frames give a creation still under way the time to show up as a second child.
    Step(10);
    EXPECT_EQ(parent->childCount(), 1u);
}

TEST_F(AssetRefHandlerTest, AFailedCreationAddsNoReference) {
    auto objs = std::make_shared<std::vector<gw::Ref<gw::GameObject>>>();
    // The list starts with one entry, so a size of 1 at the end shows both that nothing was added
    // and that nothing was cleared.
    refs->push_back(AssetReference("sprites/gems/gem.svg"));  // already there: it stays
    gw::Task t = AssetRefHandler::CreateAssetAddToList<gw::GameObject>(AssetReference("templates/none.json"), objs,
                                                                       refs, parent);
    Await(t);
    EXPECT_TRUE(t.failed());
    EXPECT_NE(t.error().find("templates/none.json"), std::string::npos) << t.error();
    EXPECT_TRUE(objs->empty());
    EXPECT_EQ(refs->size(), 1u);
}

// The first frame completes one object, and the parent is destroyed before the second is made. The
// walk has to notice this and fail with a message about the parent; the entry already added stays
// in the list.
TEST_F(AssetRefHandlerTest, AParentGoneBeforeItsTurnFailsTheWalk) {
    auto objs = std::make_shared<std::vector<gw::Ref<gw::GameObject>>>();
    gw::Task t = AssetRefHandler::CreateAssetsAddToList<gw::GameObject>(
        {AssetReference("templates/gems/Sparkle.json"), AssetReference("templates/gems/Sparkle.json")}, objs, parent);
    Step();
    ASSERT_EQ(objs->size(), 1u);
    scene().Destroy(parent);
    Await(t);
    EXPECT_TRUE(t.failed());
    EXPECT_NE(t.error().find("parent"), std::string::npos) << t.error();
    EXPECT_EQ(objs->size(), 1u);
}

TEST_F(AssetRefHandlerTest, LoadAddsTheLoadedReferenceOnTheMainThread) {
    // Taken out of the cache so that the sprite really has to be loaded. A cached one could hide
    // on which thread the task completes.
    gw::AssetCache<gw::Sprite>::Erase("sprites/gems/sparkle.svg");
    struct Waiter : gw::Component {
        gw::Task task;
        std::thread::id where;
        gw::Sequence Wait() {
            // The line after the wait runs wherever the sequence is resumed, so the thread id
            // stored there tells which thread that was.
            co_await task;
            where = std::this_thread::get_id();
        }
    };
    auto& w = scene().CreateObject("Waiter").AddComponent<Waiter>();
    w.task = AssetRefHandler::LoadAssetAddToList(AssetReference("sprites/gems/sparkle.svg"), refs);
    w.StartSequence(w.Wait());
    EXPECT_TRUE(refs->empty());
    Await(w.task);
    EXPECT_TRUE(w.task.succeeded()) << w.task.error();
    // A default thread id stands for no thread, so this also fails if the sequence has not been
    // resumed by now.
    EXPECT_EQ(w.where, std::this_thread::get_id());
    ASSERT_EQ(refs->size(), 1u);
    EXPECT_TRUE((*refs)[0].IsLoaded());
    // Both sides are pointers to the sprite, so equality means the reference shares the cached
    // object and holds no second copy.
    EXPECT_EQ((*refs)[0].Get<gw::Sprite>(), gw::Asset<gw::Sprite>::Load("sprites/gems/sparkle.svg").shared());
}

TEST_F(AssetRefHandlerTest, ALoadThatFailsGivesTheLoadersErrorAndAddsNothing) {
    gw::Task t = AssetRefHandler::LoadAssetAddToList(AssetReference(kBroken), refs);
    Await(t);
    EXPECT_TRUE(t.failed());
    EXPECT_EQ(t.error().rfind(kBroken, 0), 0u) << t.error();
    EXPECT_NE(t.error().find("cannot load sprite"), std::string::npos) << t.error();
    EXPECT_TRUE(refs->empty());
    // The failure is handed to the caller through the task and is not written to the log as an
    // error.
    EXPECT_EQ(Errors(), 0);
}

// One null list goes to each kind of operation. The failure must arrive through the task, and the
// creating one must not leave an object under the parent either.
TEST_F(AssetRefHandlerTest, MissingListsFailTheTaskInsteadOfCrashing) {
    gw::Task load = AssetRefHandler::LoadAssetAddToList(AssetReference("sprites/gems/gem.svg"), nullptr);
    gw::Task create = AssetRefHandler::CreateAssetAddToList<gw::GameObject>(AssetReference("templates/gems/Gem.json"),
                                                                            nullptr, refs, parent);
    Await(load);
    Await(create);
    EXPECT_TRUE(load.failed());
    EXPECT_TRUE(create.failed());
    EXPECT_EQ(parent->childCount(), 0u);
}

}  // namespace
