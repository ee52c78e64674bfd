// Scene and template files: values, references by path, templates in place, instantiation, and
// loading errors that name the file, the object and the field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>

#include "engine/core/Content.h"
#include "engine/scene/Methods.h"
#include "engine/data/ObjectBuilder.h"
#include "engine/data/SceneFile.h"
#include "engine/data/Template.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace gw::test {
namespace {

// A plain struct used as a field. Its own Describe makes it a nested object in the file, which is
// why a bad key inside it is reported as 'stats.armour'.
struct Stats {
    float speed = 0;
    std::vector<std::string> names;
    void Describe(Fields& f) {
        f("speed", speed);
        f("names", names);
    }
};

// Saved by number: Chase is written as 2, and a template below gives its modes as 2 and 1.
// Reordering the values would change what those numbers mean.
enum class Mode { Idle, Patrol, Chase };

// Carries one field of each kind the loader has to handle: references to objects and components,
// numbers, vectors, lists, a colour, a nested struct, a template and an enum. The tests read it
// from files, write it back and call its methods by name.
class Linker : public Component {
public:
    Ref<GameObject> target, self;
    Ref<OrderProbe> probe;
    int count = 0;
    vec3 offset{0};
    std::vector<float> weights;
    Color tint;
    Stats stats;
    TemplateRef spawn;
    Mode mode = Mode::Idle;
    // Left out of Describe on purpose to the tests: it counts runs of Add and is neither loaded
    // nor saved.
    int calls = 0;

    // Serves both directions: a FieldReader passed here fills the members and a FieldWriter
    // collects them. The names are the keys used in the scene files, so renaming one breaks the
    // fixtures that use it.
    void Describe(Fields& f) override {
        f("target", target);
        f("self", self);
        f("probe", probe);
        f("count", count);
        f("offset", offset);
        f("weights", weights);
        f("tint", tint);
        f("stats", stats);
        f("spawn", spawn);
        f("mode", mode);
    }
    // Makes the methods callable by name through InvokeMethod, which takes its arguments from JSON
    // and returns the result as JSON.
    void Bind(Methods& m) override {
        m("Add", &Linker::Add);
        m("Where", &Linker::Where);
        m("Aim", &Linker::Aim);
    }
    // Adding count makes the result depend on the loaded object, so a call that reached some other
    // Linker would give a different sum.
    int Add(int a, int b) {
        ++calls;
        return a + b + count;
    }
    vec3 Where() { return transform().position(); }
    void Aim(Ref<GameObject> at) { target = at; }
};

class SceneFileTest : public EngineFixture {
protected:
    // Linker must be registered before a file that names it is loaded. The content root is shared
    // by the whole program, so the old value is kept here and put back by the destructor;
    // otherwise later tests would look for their files among these fixtures.
    SceneFileTest() {
        TypeRegistry::Register<Linker>("Linker");
        previousRoot_ = Content::Root();
        Content::SetRoot(GEMWAKE_FIXTURE_DIR);
    }
    ~SceneFileTest() override { Content::SetRoot(previousRoot_); }
    void Load(const std::string& path) { SceneFile::LoadInto(scene(), path); }

private:
    std::string previousRoot_;
};

// Loads one file that uses the features together. The first half checks values and references that
// point forward to objects later in the file, which can be resolved only once the whole tree
// exists. The second half checks a template instance placed in the scene.
TEST_F(SceneFileTest, LoadsValuesReferencesAndTemplatesInPlace) {
    Load("scenes/Good.json");
    GameObject* world = scene().Find("World");
    ASSERT_NE(world, nullptr);
    auto* l = world->GetComponent<Linker>();
    ASSERT_NE(l, nullptr);
    GameObject* score = scene().Find("Hud/Score");
    ASSERT_NE(score, nullptr);
    // A reference to an object later in the file, and to a component on it.
    EXPECT_EQ(l->target.Get(), score);
    EXPECT_EQ(l->probe.Get(), score->GetComponent<OrderProbe>());
    EXPECT_EQ(l->count, 3);
    EXPECT_EQ(l->offset, vec3(1, 2, 3));
    EXPECT_EQ(l->weights, (std::vector<float>{0.5f, 1.5f}));
    EXPECT_FLOAT_EQ(l->tint.r, 1.0f);
    // An alpha byte of 128 becomes 128 / 255, about 0.502.
    EXPECT_NEAR(l->tint.a, 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(l->stats.speed, 2.5f);
    EXPECT_EQ(l->stats.names, (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(l->spawn);
    EXPECT_EQ(l->spawn.path(), "templates/Ship.json");
    EXPECT_EQ(l->mode, Mode::Chase);

    EXPECT_EQ(score->tag(), "Score");
    EXPECT_EQ(score->layer(), 5);
    EXPECT_EQ(score->transform().localScale(), vec3(2, 2, 2));
    EXPECT_FALSE(score->activeInHierarchy());
    EXPECT_FALSE(score->GetComponent<OrderProbe>()->enabled());
    EXPECT_TRUE(OrderProbe::HooksOf("score").empty()) << "inactive objects get no hooks";

    // The template instance keeps its own insides and takes the overrides.
    GameObject* flag = scene().Find("Flagship");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->transform().localPosition(), vec3(10, 0, 0));
    EXPECT_EQ(flag->tag(), "Ship");
    auto* fl = flag->GetComponent<Linker>();
    // The path "Gun/Muzzle" in the template is looked up from the instance's root, not from the
    // scene's.
    EXPECT_EQ(fl->target.Get(), flag->Find("Gun/Muzzle"));
    EXPECT_EQ(fl->self.Get(), flag);
    // The exact list shows that the hooks ran once and in this order.
    EXPECT_EQ(OrderProbe::HooksOf("gun"), (std::vector<std::string>{"Create", "Enable"}));
}

// Writes a loaded component to JSON and reads the result into a fresh one. References travel as
// paths, an unset one as null, a template as its file path and an enum as its number.
TEST_F(SceneFileTest, FieldsRoundTripThroughJson) {
    Load("scenes/Good.json");
    auto* l = scene().Find("World")->GetComponent<Linker>();
    SaveContext sc;
    FieldWriter w(sc);
    l->Describe(w);
    EXPECT_EQ(w.result["target"], "Hud/Score");
    EXPECT_EQ(w.result["self"], nullptr);
    EXPECT_EQ(w.result["spawn"], "templates/Ship.json");
    EXPECT_EQ(w.result["mode"], 2);

    auto& copy = scene().CreateObject("Copy").AddComponent<Linker>();
    LoadContext ctx;
    ctx.file = "copy";
    // The reader knows only path strings, so the context supplies the lookup. Resolving against
    // the same scene is what lets both components end up pointing at the same object.
    ctx.resolveObject = [this](std::string_view p) { return scene().Find(p); };
    FieldReader r(w.result, ctx);
    copy.Describe(r);
    r.Finish();
    EXPECT_EQ(copy.target.Get(), l->target.Get());
    EXPECT_EQ(copy.weights, l->weights);
    EXPECT_EQ(copy.tint, l->tint);
    EXPECT_EQ(copy.stats.names, l->stats.names);
    EXPECT_EQ(copy.mode, l->mode);
}

struct BadFile {
    const char* file;
    std::vector<std::string> mentions;  // every one of these must be in the message
};

void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.file << " fails naming " << ::testing::PrintToString(c.mentions);
}

// Takes the parameter through WithParamInterface, because TestWithParam would bring in a second
// ::testing::Test base beside the one from EngineFixture.
class BadFiles : public SceneFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFiles, FailToLoadNamingFileObjectAndField) {
    const BadFile& c = GetParam();
    // Counted before the load so that the last check can show loading is all or nothing: a fault
    // found deep in the file must not leave earlier roots in the scene.
    size_t before = scene().roots().size();
    try {
        Load(c.file);
        FAIL() << c.file << " loaded";
    } catch (const ContentError& e) {
        std::string msg = e.what();
        EXPECT_NE(msg.find(c.file), std::string::npos) << msg;
        for (const std::string& m : c.mentions)
            EXPECT_NE(msg.find(m), std::string::npos) << "'" << m << "' in: " << msg;
    }
    EXPECT_EQ(scene().roots().size(), before) << "a bad file adds nothing";
}

// The mentions are separate pieces, so a row does not fix their order or the words between them. A
// fault inside a template must name both places: the object in the scene that uses it, and the
// file, object and field within the template. An object without a name appears as '?' in its path.
INSTANTIATE_TEST_SUITE_P(
    Table, BadFiles,
    ::testing::Values(
        BadFile{"scenes/bad/UnknownType.json",
                {"object 'World/Ship'", "field 'components[0].type'", "unknown component type \"Warp\""}},
        BadFile{"scenes/bad/UnknownField.json", {"object 'World/Ship'", "Linker", "field 'cont'", "unknown field"}},
        BadFile{"scenes/bad/UnknownObjectKey.json", {"object 'World'", "field 'positon'", "unknown field"}},
        BadFile{"scenes/bad/BadValueType.json",
                {"object 'World/Ship'", "field 'count'", "expected a number, got a string"}},
        BadFile{"scenes/bad/NotWhole.json", {"object 'World/Ship'", "field 'count'", "whole number"}},
        BadFile{"scenes/bad/HugeInt.json", {"object 'World/Ship'", "field 'count'", "out of range"}},
        BadFile{"scenes/bad/BadElement.json", {"object 'World/Ship'", "field 'weights[1]'", "expected a number"}},
        BadFile{"scenes/bad/BadNested.json", {"object 'World/Ship'", "field 'stats.armour'", "unknown field"}},
        BadFile{"scenes/bad/BadReferencePath.json",
                {"object 'World/Ship'", "field 'target'", "no object at path 'World/Nope'"}},
        BadFile{"scenes/bad/MissingComponent.json",
                {"object 'World/Ship'", "field 'probe'", "'World' has no OrderProbe"}},
        BadFile{"scenes/bad/BadSyntax.json", {"line 3, column 22", "bad JSON"}},
        BadFile{"scenes/bad/MissingName.json", {"object 'World/?'", "field 'name'", "missing"}},
        BadFile{"scenes/bad/BadLayer.json", {"object 'World'", "field 'layer'"}},
        BadFile{"scenes/bad/BadScale.json", {"object 'World/Thing'", "field 'scale'"}},
        BadFile{"scenes/bad/MissingTemplate.json",
                {"object 'World/Gone'", "field 'template'", "templates/Missing.json", "cannot open"}},
        BadFile{"scenes/bad/BadTemplate.json",
                {"object 'World/Bad'", "templates/BadField.json", "object 'Turret/Barrel'", "field 'speeed'"}},
        BadFile{"scenes/bad/CyclicTemplate.json", {"templates/CycleA.json", "includes itself"}},
        BadFile{"scenes/bad/NotAnObject.json", {"expected an object"}},
        BadFile{"scenes/bad/NoSuchFile.json", {"cannot open"}},
        // Faults that used to crash start-up, stop it without a name, or read outside the content.
        BadFile{"scenes/bad/NumberPastADouble.json", {"line 1, column", "number overflow", "1e400"}},
        BadFile{"scenes/bad/FloatPastAFloat.json",
                {"object 'World'", "field 'position'", "out of range for a single-precision float"}},
        BadFile{"scenes/bad/NestedTooDeep.json", {"line 1, column", "nested deeper than 64 levels"}},
        BadFile{"scenes/bad/TooDeepWithTemplate.json",
                {"templates/Deep20.json", "objects nested deeper than 32 levels (children and templates)"}},
        BadFile{"scenes/bad/AFolder.json", {"is a folder, not a file"}},
        BadFile{"scenes/bad/AbsoluteTemplate.json",
                {"object 'World'", "field 'template'", "/etc/passwd", "relative to the content folder"}},
        BadFile{"scenes/bad/TemplateOutside.json",
                {"object 'World'", "field 'template'", "inside the content folder"}}),
    // Each file is named for the fault it holds.
    [](const ::testing::TestParamInfo<BadFile>& i) {
        // "scenes/bad/UnknownType.json" becomes "UnknownType". gtest needs distinct names, so a
        // file can have one row only.
        return CaseName(std::filesystem::path(i.param.file).stem().string());
    });

class TemplateTest : public SceneFileTest {
protected:
    TemplateRef Ship() { return TemplateRef::Load("templates/Ship.json"); }
};

TEST_F(TemplateTest, AtTheRootItKeepsTheTemplatesPlacement) {
    GameObject& s = Instantiate(Ship());
    EXPECT_EQ(s.parent(), nullptr);
    EXPECT_EQ(s.transform().position(), vec3(1, 2, 0));
    // Checked straight after Instantiate, with no frame run in between.
    EXPECT_EQ(OrderProbe::HooksOf("gun"), (std::vector<std::string>{"Create", "Enable"})) << "hooks run at once";
    EXPECT_EQ(scene().FindWithTag("Ship"), &s);
}

TEST_F(TemplateTest, UnderAParentItKeepsTheLocalPlacement) {
    GameObject& p = scene().CreateObject("Parent");
    p.transform().SetLocalPosition({100, 0, 0});
    p.transform().SetLocalScale({2, 2, 2});
    GameObject& s = Instantiate(Ship(), &p);
    EXPECT_EQ(s.parent(), &p);
    EXPECT_EQ(s.transform().localPosition(), vec3(1, 2, 0));
    // The parent's scale applies to the template's offset as well: 100 + 2 * 1 = 102 and 0 + 2 * 2
    // = 4.
    EXPECT_EQ(s.transform().position(), vec3(102, 4, 0));
}

// The position and rotation are meant for the world, so the local ones must be found by undoing
// the parent's. With the angles read as degrees, (-1, 7) less (5, 5) is (-6, 2), turned back by 90
// gives (2, 6), and divided by the scale of 3 gives a local position of (2/3, 2, 0).
TEST_F(TemplateTest, AtAWorldPositionAndRotationEvenUnderATurnedParent) {
    GameObject& p = scene().CreateObject("Parent");
    p.transform().SetLocalPosition({5, 5, 0});
    p.transform().SetLocalEulerAngles({0, 0, 90});
    p.transform().SetLocalScale({3, 3, 3});
    quat rot = EulerToQuat({0, 0, 30});
    GameObject& s = Instantiate(Ship(), vec3(-1, 7, 0), rot, &p);
    EXPECT_EQ(s.parent(), &p);
    vec3 w = s.transform().position();
    EXPECT_NEAR(w.x, -1, 1e-4);
    EXPECT_NEAR(w.y, 7, 1e-4);
    // q and -q are the same rotation, so the dot product may be near 1 or near -1; taking the
    // absolute value accepts both.
    EXPECT_NEAR(std::fabs(glm::dot(s.transform().rotation(), rot)), 1.0f, 1e-6);
    GameObject& r = Instantiate(Ship(), vec3(3, 4, 0), rot);
    EXPECT_EQ(r.parent(), nullptr);
    EXPECT_EQ(r.transform().position(), vec3(3, 4, 0));
    // Named from the start: the same placement and tree under another root name.
    GameObject& named = InstantiateNamed(Ship(), "Turn", vec3(-1, 7, 0), rot, &p);
    EXPECT_EQ(named.name(), "Turn");
    EXPECT_EQ(named.parent(), &p);
    EXPECT_NEAR(named.transform().position().y, 7, 1e-4);
    EXPECT_EQ(named.childCount(), s.childCount());
    EXPECT_EQ(Instantiate(Ship()).name(), s.name()) << "the prototype keeps its own name";
}

// Two instances are needed here: references copied without being redirected would still look right
// by name but point into the prototype or the other ship.
TEST_F(TemplateTest, ReferencesPointInsideEachNewInstance) {
    GameObject& a = Instantiate(Ship());
    GameObject& b = Instantiate(Ship());
    auto* la = a.GetComponent<Linker>();
    auto* lb = b.GetComponent<Linker>();
    EXPECT_EQ(la->target.Get(), a.Find("Gun/Muzzle"));
    EXPECT_EQ(lb->target.Get(), b.Find("Gun/Muzzle"));
    EXPECT_EQ(la->probe.Get(), a.Find("Gun")->GetComponent<OrderProbe>());
    EXPECT_EQ(lb->self.Get(), &b);
    EXPECT_NE(la->target.Get(), lb->target.Get());
}

// A component that lists a field only in one mode, so a copy must replay its reads in order.
class Moody : public Component {
public:
    Mode mode = Mode::Idle;
    float range = 1;
    Ref<GameObject> watch;
    void Describe(Fields& f) override {
        f("mode", mode);
        // Tests the value that the line above has just read, so mode has to be listed first. With
        // the order changed, a reader would decide on the default Idle and not ask for range.
        if (mode == Mode::Chase) f("range", range);
        f("watch", watch);
    }
};

// Everything a tree holds that a file sets: names, tags, layers, flags, placements bit for bit,
// components in order with every field (references as paths from the tree's root).
Json Dump(const GameObject& root, const GameObject& o) {
    SaveContext ctx;
    // Walks up to the root and leaves the root's own name out, so Muzzle under Gun gives
    // "Gun/Muzzle". The root itself gives an empty path. A reference that leads out of the tree
    // does not meet root, so its path starts with the name of its own topmost object and shows up
    // as a difference between two dumps.
    ctx.pathOf = [&root](const GameObject* g) {
        std::string path;
        for (const GameObject* p = g; p && p != &root; p = p->parent())
            path = p->name() + (path.empty() ? "" : "/") + path;
        return path;
    };
    const Transform& t = o.transform();
    // Comparing the bit patterns allows no rounding at all and even tells 0 from -0. A copy has to
    // carry over the same floats, not recompute them.
    auto bits = [](const float* v, int n) {
        Json a = Json::array();
        for (int i = 0; i < n; ++i) a.push_back(std::bit_cast<uint32_t>(v[i]));
        return a;
    };
    const vec3 p = t.localPosition(), sc = t.localScale();
    const quat q = t.localRotation();
    // Copied out member by member, since the order of a glm quaternion's members in memory depends
    // on how glm is configured.
    const float qv[4] = {q.w, q.x, q.y, q.z};
    Json j = {
        {"name", o.name()},          {"tag", o.tag()},          {"layer", o.layer()},     {"active", o.activeSelf()},
        {"position", bits(&p.x, 3)}, {"rotation", bits(qv, 4)}, {"scale", bits(&sc.x, 3)}};
    // An object without components gets no "components" key, because push_back turns the null
    // value into an array only when it is first used. The same goes for children.
    for (const auto& c : o.components()) {
        FieldWriter w(ctx);
        c->Describe(w);
        j["components"].push_back({{"type", c->TypeName()}, {"enabled", c->enabled()}, {"fields", w.result}});
    }
    // The recursion passes the same root on, so references at every depth are written relative to
    // the top of the dumped tree.
    for (const auto& ch : o.children()) j["children"].push_back(Dump(root, *ch));
    return j;
}

// Compares a template's copies with a tree built directly from the same JSON. The description is
// chosen for what a copy could lose: a field present in one mode and absent in another, a nested
// template with an added disabled component, an inactive child, and scales such as 0.1 that have
// no exact float.
TEST_F(TemplateTest, ACopyOfThePrototypeIsTheTreeTheFileBuilds) {
    TypeRegistry::Register<Moody>("Moody");
    const Json doc = Json::parse(R"({"name": "Fleet", "layer": 3, "rotation": [10, 20, 30],
      "components": [{"type": "Moody", "mode": 2, "range": 7.5, "watch": "Lead/Gun/Muzzle"},
                     {"type": "Moody", "mode": 1, "watch": "Quiet"}],
      "children": [{"template": "templates/Ship.json", "name": "Lead", "position": [3, 0, 0],
                    "components": [{"type": "OrderProbe", "label": "lead", "enabled": false}]},
                   {"name": "Quiet", "active": false, "scale": [0.1, 0.2, 0.3]}]})");
    // The document is given in memory, so the path serves as a name and templates/Fleet.json need
    // not exist as a file.
    TemplateRef fleet(Template::FromJson(doc, "templates/Fleet.json"), "templates/Fleet.json");
    const std::unique_ptr<GameObject> built = BuildTemplateTree(doc, "templates/Fleet.json");
    for (int i = 0; i < 2; ++i) {  // the first copy makes the prototype, the second copies it
        const std::unique_ptr<GameObject> copy = fleet->BuildTree();
        EXPECT_EQ(Dump(*copy, *copy), Dump(*built, *built));
        EXPECT_EQ(copy->GetComponent<Moody>()->watch.Get(), copy->Find("Lead/Gun/Muzzle")) << "inside the copy";
    }
    GameObject& placed = Instantiate(fleet);
    // Components keep the order of the file, so index 1 is the second Moody, the one that watches
    // "Quiet".
    EXPECT_EQ(placed.GetComponents<Moody>()[1]->watch.Get(), placed.Find("Quiet"));
    EXPECT_EQ(placed.Find("Lead")->GetComponent<Linker>()->target.Get(), placed.Find("Lead/Gun/Muzzle"));
}

TEST_F(SceneFileTest, ASceneLoadedAgainIsACopyOfTheTreesItsFileBuilds) {
    const std::string path = "scenes/Good.json";
    // The reference trees are built straight from the parsed JSON, without going through Build,
    // which the loop below calls twice.
    const auto built = SceneFile::FromJson(Content::ReadJson(path), path);
    for (int i = 0; i < 2; ++i) {  // the first load builds what the second copies
        const auto copy = SceneFile::Build(path);
        ASSERT_EQ(copy.size(), built.size());
        for (size_t r = 0; r < built.size(); ++r) EXPECT_EQ(Dump(*copy[r], *copy[r]), Dump(*built[r], *built[r]));
        // The first root is World and the second is Hud. Its references cross from one root to the
        // other, so the roots have to be copied as a group for them to land inside the copy.
        auto* l = copy[0]->GetComponent<Linker>();
        EXPECT_EQ(l->target.Get(), copy[1]->Find("Score")) << "a reference to another root, inside the copy";
        EXPECT_EQ(l->probe.Get(), copy[1]->Find("Score")->GetComponent<OrderProbe>());
    }
    // An edited file (or another content folder's file of the same name) is built anew.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("gemwake-scene-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "scenes");
    const std::string previous = Content::Root();
    Content::SetRoot(dir.string());
    // Both passes write to the same path, so a Build that went by the path alone would still
    // answer "First" the second time.
    for (const char* name : {"First", "Second"}) {
        // The pieces join into {"objects": [{"name": "First"}]}. The temporary stream closes the
        // file at the end of this statement, before Build reads it.
        std::ofstream(dir / "scenes/X.json") << R"({"objects": [{"name": ")" << name << R"("}]})";
        const auto roots = SceneFile::Build("scenes/X.json");
        ASSERT_EQ(roots.size(), 1u);
        EXPECT_EQ(roots[0]->name(), name);
    }
    // The root is moved back before its folder is deleted. If the ASSERT above leaves the test
    // early, the fixture's destructor still restores the root from before the test.
    Content::SetRoot(previous);
    std::filesystem::remove_all(dir);
}

TEST_F(TemplateTest, CopiesShareTheLongNamesOfTheirPrototypeAndMayStillBeRenamed) {
    const Json doc = Json::parse(R"({"name": "A Name Too Long To Be Held In Place",
      "children": [{"name": "Short"}, {"name": "Another Name Held Once For Every Copy"}]})");
    TemplateRef t(Template::FromJson(doc, "templates/Named.json"), "templates/Named.json");
    GameObject& a = Instantiate(t);
    GameObject& b = Instantiate(t);
    for (GameObject* o : {&a, &b}) {
        EXPECT_EQ(o->name(), "A Name Too Long To Be Held In Place");
        EXPECT_EQ(o->child(0).name(), "Short");
        EXPECT_EQ(o->Path(), "A Name Too Long To Be Held In Place");
    }
    // name() returns a reference, so equal addresses mean that both copies use one stored string.
    // The same holds for the long name of the child.
    EXPECT_EQ(&a.name(), &b.name()) << "one kept copy";
    EXPECT_EQ(&a.child(1).name(), &b.child(1).name());
    EXPECT_EQ(scene().Find("A Name Too Long To Be Held In Place/Another Name Held Once For Every Copy"), &a.child(1));
    // Renaming has to give b a string of its own. Writing into the shared one would rename a and
    // the prototype along with it.
    b.SetName("Renamed, and long enough to need its own string");
    EXPECT_EQ(b.name(), "Renamed, and long enough to need its own string");
    EXPECT_EQ(a.name(), "A Name Too Long To Be Held In Place");
}

// A default-constructed TemplateRef holds no template, and using one must raise an error that can
// be caught instead of following a null pointer.
TEST_F(TemplateTest, AnEmptyTemplateIsAnEngineError) { EXPECT_THROW(Instantiate(TemplateRef{}), EngineError); }

TEST_F(SceneFileTest, BoundMethodsTakeAndReturnJson) {
    Load("scenes/Good.json");
    auto* l = scene().Find("World")->GetComponent<Linker>();
    // 2 + 4 plus the count of 3 loaded from the file.
    EXPECT_EQ(InvokeMethod(*l, "Add", Json::array({2, 4})), Json(9));
    EXPECT_EQ(InvokeMethod(*l, "Where"), Json::array({0.0, 0.0, 0.0}));
    // The argument is a path string, which is looked up in the scene to make the Ref that Aim
    // receives.
    InvokeMethod(*l, "Aim", Json::array({"Flagship/Gun"}));
    EXPECT_EQ(l->target.Get(), scene().Find("Flagship/Gun"));
    // The failing calls cover, in turn, too few arguments, one of the wrong type, a path that
    // leads to no object and a method that was not bound.
    EXPECT_THROW(InvokeMethod(*l, "Add", Json::array({2})), EngineError);
    EXPECT_THROW(InvokeMethod(*l, "Add", Json::array({2, "x"})), EngineError);
    EXPECT_THROW(InvokeMethod(*l, "Aim", Json::array({"No/Where"})), EngineError);
    EXPECT_THROW(InvokeMethod(*l, "Nope"), EngineError);
    // Arguments are converted before the method is entered, so of the three calls to Add only the
    // first one is counted.
    EXPECT_EQ(l->calls, 1) << "a call with bad arguments does not run";
}

}  // namespace
}  // namespace gw::test
