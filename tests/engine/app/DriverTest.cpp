// The driver protocol: every command, and an error answer (never a stop) for every bad one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "engine/app/Driver.h"
#include "engine/scene/Methods.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace gw::test {
namespace {

// Has one field each of int, float, vector and object reference, one method that takes an argument
// and returns a value, and one that throws, so the commands below have a target of each kind.
class Gauge : public Component {
public:
    int hp = 10;
    float speed = 1.5f;
    vec3 offset{0};
    Ref<GameObject> target;
    // These names are what get and set accept. "enabled" is not among them, yet the driver can
    // read and set it on the component as well.
    void Describe(Fields& f) override {
        f("hp", hp);
        f("speed", speed);
        f("offset", offset);
        f("target", target);
    }
    void Bind(Methods& m) override {
        m("Heal", &Gauge::Heal);
        m("Boom", &Gauge::Boom);
    }
    // Returns the new total, which the call command hands back as its result: 10 + 5 = 15.
    int Heal(int amount) { return hp += amount; }
    void Boom() { throw EngineError("boom"); }
};

class DriverTest : public EngineFixture {
protected:
    // The driver runs frames through this callback, each of the fixture's kDt, so 60 of them make
    // one second.
    DriverTest() : driver(engine, [this] { engine.Frame(kDt); }) {
        // Commands name a component by a string, so the type has to be registered under it first.
        TypeRegistry::Register<Gauge>("Gauge");
        GameObject& p = scene().CreateObject("Player");
        p.SetTag("Player");
        p.transform().SetLocalPosition({1, 2, 3});
        gauge = &p.AddComponent<Gauge>();
        GameObject& hud = scene().CreateObject("Hud");
        scene().CreateObject("Level", &hud);
        // Carries the same tag and component as Player but is inactive. A lookup that failed to
        // skip it would show hp 99 or list two objects.
        GameObject& sleeper = scene().CreateObject("Sleeper");
        sleeper.SetTag("Player");
        sleeper.AddComponent<Gauge>().hp = 99;
        sleeper.SetActive(false);
    }
    Json Send(const std::string& line) {
        std::string answer = driver.HandleLine(line);
        // A client reads one line per command, so a line break inside an answer would put every
        // later answer out of step.
        EXPECT_EQ(answer.find('\n'), std::string::npos) << "one line per answer";
        return Json::parse(answer);
    }
    Driver driver;
    Gauge* gauge = nullptr;
};

TEST_F(DriverTest, HelloAndStepAnswerTheirFields) {
    Json h = Send(R"({"op":"hello"})");
    EXPECT_EQ(h["ok"], true);
    EXPECT_EQ(h["version"], Driver::kVersion);
    Json s = Send(R"({"op":"step","frames":60})");
    EXPECT_EQ(s["ok"], true);
    EXPECT_EQ(s["frame"], 60);
    // Compared exactly: sixty frames of 1/60 s must not show any rounding error in the answer.
    EXPECT_EQ(s["time"], 1.0) << s.dump();
    EXPECT_EQ(s["realTime"], 1.0);
    EXPECT_EQ(s["timeScale"], 1.0);
    Time::SetTimeScale(0.5f);
    // Without "frames" a step is one frame, so the count goes from 60 to 61.
    s = Send(R"({"op":"step"})");
    EXPECT_EQ(s["frame"], 61);
    EXPECT_EQ(s["timeScale"], 0.5);
}

TEST_F(DriverTest, GetAnObjectOrAComponent) {
    Json o = Send(R"({"op":"get","path":"Player"})");
    EXPECT_EQ(o["ok"], true);
    EXPECT_EQ(o["name"], "Player");
    EXPECT_EQ(o["tag"], "Player");
    EXPECT_EQ(o["active"], true);
    EXPECT_EQ(o["activeInHierarchy"], true);
    EXPECT_EQ(o["position"], Json::array({1.0, 2.0, 3.0}));
    EXPECT_EQ(o["localScale"], Json::array({1.0, 1.0, 1.0}));
    EXPECT_EQ(o["rotation"], Json::array({0.0, 0.0, 0.0}));

    Json c = Send(R"({"op":"get","component":"Gauge","fields":["hp","enabled"]})");
    EXPECT_EQ(c["ok"], true);
    EXPECT_EQ(c["path"], "Player") << "without path or tag: the first active object that has one";
    // Only the fields asked for come back; the request below names none and gets them all.
    EXPECT_EQ(c["values"], (Json{{"hp", 10}, {"enabled", true}}));
    Json all = Send(R"({"op":"get","tag":"Player","component":"Gauge"})");
    EXPECT_EQ(all["values"]["speed"], 1.5);
    // A reference that points at nothing is reported as null.
    EXPECT_EQ(all["values"]["target"], nullptr);
}

TEST_F(DriverTest, SetFieldsAndObjectValues) {
    // A reference field is set by giving the path of the object it should point at, and "enabled"
    // goes in among the ordinary fields.
    Json a = Send(
        R"({"op":"set","path":"Player","component":"Gauge","values":{"hp":3,"target":"Hud/Level","enabled":false}})");
    EXPECT_EQ(a["ok"], true) << a.dump();
    EXPECT_EQ(gauge->hp, 3);
    EXPECT_EQ(gauge->target.Get(), scene().Find("Hud/Level"));
    EXPECT_FALSE(gauge->enabled());

    // With no component named, the values go to the object itself.
    a = Send(R"({"op":"set","path":"Player","values":{"position":[4,5,6],"rotation":[0,0,90],"localScale":[2,2,2]}})");
    EXPECT_EQ(a["ok"], true) << a.dump();
    GameObject* p = scene().Find("Player");
    EXPECT_EQ(p->transform().position(), vec3(4, 5, 6));
    EXPECT_EQ(p->transform().localScale(), vec3(2, 2, 2));
    a = Send(R"({"op":"set","path":"Player","values":{"active":false}})");
    EXPECT_FALSE(p->activeSelf());
}

TEST_F(DriverTest, CallReturnsTheResultAndFindListsActiveTaggedObjects) {
    Json r = Send(R"({"op":"call","path":"Player","component":"Gauge","method":"Heal","args":[5]})");
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["result"], 15);
    Json f = Send(R"({"op":"find","tag":"Player"})");
    // Sleeper has the tag too, but is inactive and so is not listed.
    ASSERT_EQ(f["objects"].size(), 1u);
    EXPECT_EQ(f["objects"][0]["path"], "Player");
    EXPECT_EQ(f["objects"][0]["active"], true);
    EXPECT_EQ(f["objects"][0]["position"], Json::array({1.0, 2.0, 3.0}));
}

TEST_F(DriverTest, LogReturnsTheLinesSinceTheLastLog) {
    // Throws away whatever set-up has logged, so the answer holds the one warning.
    Log::Drain();
    Log::Warning("careful");
    Json l = Send(R"({"op":"log"})");
    ASSERT_EQ(l["lines"].size(), 1u);
    EXPECT_EQ(l["lines"][0]["text"], "careful");
    EXPECT_EQ(l["lines"][0]["level"], "warning");
    // Reading the lines takes them, so a second request with nothing logged in between comes back
    // empty.
    EXPECT_TRUE(Send(R"({"op":"log"})")["lines"].empty());
}

// The line is a std::string because some cases are put together at run time, while the name and
// the error text are plain literals.
struct BadCommand {
    const char* name;
    std::string line;
    const char* error;  // part of the error message
};

// A JSON array nested `depth` deep.
std::string Nested(int depth) {
    // Nested(3) gives [[[]]].
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Cutting the line
// at 200 characters keeps the cases with 200,000 brackets from flooding the output.
void PrintTo(const BadCommand& c, std::ostream* os) {
    *os << c.name << ": " << ::testing::PrintToString(c.line.substr(0, 200)) << " answers an error with "
        << ::testing::PrintToString(std::string(c.error));
}

class DriverErrors : public DriverTest, public ::testing::WithParamInterface<BadCommand> {};

TEST_P(DriverErrors, AnswerOkFalseChangeNothingAndTheGameGoesOn) {
    const BadCommand& c = GetParam();
    Json a = Send(c.line);
    EXPECT_EQ(a["ok"], false) << a.dump();
    ASSERT_TRUE(a["error"].is_string()) << a.dump();
    EXPECT_NE(a["error"].get<std::string>().find(c.error), std::string::npos) << a.dump();
    // Many of the set commands pair a good "hp" with a bad value. Finding hp still 10 shows that a
    // set is applied as a whole or not at all.
    EXPECT_EQ(gauge->hp, 10);
    EXPECT_FLOAT_EQ(gauge->speed, 1.5f);
    EXPECT_EQ(gauge->offset, vec3(0));
    EXPECT_TRUE(gauge->enabled());
    EXPECT_EQ(scene().Find("Player")->transform().position(), vec3(1, 2, 3));
    EXPECT_TRUE(scene().Find("Player")->activeSelf());
    EXPECT_FALSE(driver.quit());
    // After the error the engine must still be able to run a frame.
    EXPECT_EQ(Send(R"({"op":"step"})")["ok"], true);
}

// Each row is a test name, the line sent and a part of the expected message. The numeric rows
// probe different limits: 1e400 is beyond a double, whose largest value is about 1.8e308, so
// parsing already fails; 1e300 fits a double but not a float, which ends near 3.4e38, so the field
// or argument refuses it; 1e12 is beyond a 32-bit int. Nested(33) is the first depth past the
// limit of 32, and the 100000-deep rows show that depth is limited before it can exhaust the
// stack.
INSTANTIATE_TEST_SUITE_P(
    Table, DriverErrors,
    ::testing::Values(
        BadCommand{"UnknownOp", R"({"op":"dance"})", "unknown op \"dance\""},
        BadCommand{"TruncatedJson", R"({"op":"step",)", "bad JSON"},
        BadCommand{"InvalidUtf8InAString", "{\"op\":\"\xff\xfe\"", "bad JSON"},
        BadCommand{"InvalidUtf8Byte", "\xff", "bad JSON"},
        BadCommand{"ArrayInsteadOfObject", R"([1,2])", "a command is a JSON object"},
        BadCommand{"MissingOp", R"({"frames":1})", "missing \"op\""},
        BadCommand{"OpNotAString", R"({"op":7})", "\"op\" must be a string"},
        BadCommand{"NegativeFrames", R"({"op":"step","frames":-1})", "\"frames\""},
        BadCommand{"FramesNotANumber", R"({"op":"step","frames":"ten"})", "\"frames\""},
        BadCommand{"GetUnknownPath", R"({"op":"get","path":"Nobody"})", "no object at path \"Nobody\""},
        BadCommand{"GetUnknownTag", R"({"op":"get","tag":"Ghost"})", "no active object tagged \"Ghost\""},
        BadCommand{"GetWithoutPathOrTag", R"({"op":"get"})", "missing \"path\" or \"tag\""},
        BadCommand{"GetComponentTheObjectLacks", R"({"op":"get","path":"Hud","component":"Gauge"})", "has no Gauge"},
        BadCommand{"GetComponentNobodyHas", R"({"op":"get","component":"Nothing"})", "no object has a Nothing"},
        BadCommand{"GetUnknownField", R"({"op":"get","path":"Player","component":"Gauge","fields":["mana"]})",
                   "no field \"mana\""},
        BadCommand{"SetUnknownFieldBesideAGoodOne",
                   R"({"op":"set","path":"Player","component":"Gauge","values":{"hp":1,"mana":3}})",
                   "no field \"mana\""},
        BadCommand{"SetSpeedToAString",
                   R"({"op":"set","path":"Player","component":"Gauge","values":{"hp":1,"speed":"fast"}})", "speed"},
        BadCommand{"SetOffsetOfTwoNumbers",
                   R"({"op":"set","path":"Player","component":"Gauge","values":{"hp":1,"offset":[1,2]}})", "offset"},
        BadCommand{"SetTargetToNowhere",
                   R"({"op":"set","path":"Player","component":"Gauge","values":{"hp":1,"target":"Nowhere"}})",
                   "Nowhere"},
        BadCommand{"SetEnabledToAString",
                   R"({"op":"set","path":"Player","component":"Gauge","values":{"enabled":"no","hp":2}})", "enabled"},
        BadCommand{"SetWithoutValues", R"({"op":"set","path":"Player","component":"Gauge"})", "missing \"values\""},
        BadCommand{"SetActiveToAString", R"({"op":"set","path":"Player","values":{"position":[9,9,9],"active":"yes"}})",
                   "active"},
        BadCommand{"SetUnknownObjectField", R"({"op":"set","path":"Player","values":{"position":[9,9,9],"colour":1}})",
                   "cannot set \"colour\""},
        BadCommand{"CallUnboundMethod", R"({"op":"call","path":"Player","component":"Gauge","method":"Fly"})",
                   "no bound method Fly"},
        BadCommand{"CallWithAStringArgument",
                   R"({"op":"call","path":"Player","component":"Gauge","method":"Heal","args":["x"]})", "args[0]"},
        BadCommand{"CallWithoutArguments", R"({"op":"call","path":"Player","component":"Gauge","method":"Heal"})",
                   "takes 1 argument"},
        BadCommand{"CallMethodThatThrows", R"({"op":"call","path":"Player","component":"Gauge","method":"Boom"})",
                   "boom"},
        BadCommand{"CallWithoutMethod", R"({"op":"call","path":"Player","component":"Gauge"})", "missing \"method\""},
        BadCommand{"ClickObjectWithoutButton", R"({"op":"click","path":"Player"})", "no button"},
        BadCommand{"FindWithoutTag", R"({"op":"find"})", "missing \"tag\""},
        BadCommand{"TouchWithoutPhase", R"({"op":"touch","x":1,"y":2})", "missing \"phase\""},
        BadCommand{"TouchUnknownPhase", R"({"op":"touch","phase":"pressed","x":1,"y":2})", "\"phase\""},
        BadCommand{"UnknownAxis", R"({"op":"axis","name":"Sideways","value":1})", "unknown axis"},
        BadCommand{"LoadUnknownScene", R"({"op":"load","scene":"NoSuchScene"})", "NoSuchScene"},
        // What used to end the game or leave it holding infinities.
        BadCommand{"HelloWithANumberPastADouble", R"({"op":"hello","x":1e400})", "number overflow"},
        BadCommand{"StepFramesPastADouble", R"({"op":"step","frames":1e400})", "number overflow"},
        BadCommand{
            "CallArgumentsNested100000Deep",
            R"({"op":"call","path":"Player","component":"Gauge","method":"Heal","args":[)" + Nested(100000) + "]}",
            "nested deeper than 32 levels"},
        BadCommand{"SetValueNested100000Deep",
                   R"({"op":"set","path":"Player","component":"Gauge","values":{"hp":)" + Nested(100000) + "}}",
                   "nested deeper than 32 levels"},
        BadCommand{"NestedOneTooDeep", Nested(33), "nested deeper than 32 levels"},
        BadCommand{"TouchAt1e300", R"({"op":"touch","phase":"began","x":1e300,"y":0})", "\"x\" is out of range"},
        BadCommand{"AxisAt1e300", R"({"op":"axis","name":"Horizontal","value":-1e300})", "\"value\" is out of range"},
        BadCommand{"SetPositionPastAFloat", R"({"op":"set","path":"Player","values":{"position":[1e300,0,0]}})",
                   "out of range for a single-precision float"},
        BadCommand{"SetSpeedPastAFloatBesideAGoodValue",
                   R"({"op":"set","path":"Player","component":"Gauge","values":{"hp":1,"speed":1e300}})",
                   "field 'speed': number out of range for a single-precision float"},
        BadCommand{"CallWithAnArgumentPastAnInt",
                   R"({"op":"call","path":"Player","component":"Gauge","method":"Heal","args":[1e12]})", "args[0]"},
        BadCommand{"StepTenMillionFrames", R"({"op":"step","frames":10000000})", "from 0 to 10000"},
        BadCommand{"StepPastAnUnsigned64", R"({"op":"step","frames":18446744073709551615})", "from 0 to 10000"},
        BadCommand{"LoadOutsideTheContentFolder", R"({"op":"load","scene":"../settings"})",
                   "inside the content folder"}),
    ByName{});

// A field the game itself left at infinity or NaN does not stop a failed set from putting back
// what it changed.
TEST_F(DriverTest, AFailedSetRollsBackBesideAFieldThatIsNotANumber) {
    // JSON has no way to write NaN or infinity, so a rollback that kept the old values as JSON
    // could not put this one back.
    gauge->speed = std::numeric_limits<float>::quiet_NaN();
    Json a = Send(R"({"op":"set","path":"Player","component":"Gauge","values":{"hp":5,"offset":[1,2]}})");
    EXPECT_EQ(a["ok"], false) << a.dump();
    EXPECT_EQ(gauge->hp, 10) << "rolled back";
    // NaN is unequal even to itself, so an equality check would fail here.
    EXPECT_TRUE(std::isnan(gauge->speed));
    gauge->speed = std::numeric_limits<float>::infinity();
    // This time speed itself is given a valid new value beside the bad offset, so the infinity has
    // to be restored and not merely left alone.
    a = Send(R"({"op":"set","path":"Player","component":"Gauge","values":{"hp":6,"speed":2,"offset":"x"}})");
    EXPECT_EQ(a["ok"], false) << a.dump();
    EXPECT_EQ(gauge->hp, 10);
    EXPECT_EQ(gauge->speed, std::numeric_limits<float>::infinity()) << "put back as it was";
}

TEST_F(DriverTest, StepsUpToTheCapRunThemAll) {
    // The largest count accepted; the table above covers refusal beyond it. The frame number shows
    // that all of them ran.
    Json s = Send(R"({"op":"step","frames":10000})");
    EXPECT_EQ(s["ok"], true) << s.dump();
    EXPECT_EQ(s["frame"], 10000);
}

TEST_F(DriverTest, RunAnswersOneLinePerCommandAndStopsAtQuit) {
    // Five lines but three answers: the blank line gets none, and neither does the step after
    // quit.
    std::istringstream in(
        "{\"op\":\"hello\"}\n\n{\"op\":\"step\",\"frames\":60}\n{\"op\":\"quit\"}\n{\"op\":\"step\"}\n");
    std::ostringstream out;
    EXPECT_EQ(driver.Run(in, out), 0);
    std::istringstream lines(out.str());
    std::vector<Json> answers;
    // Parsing line by line also proves that each answer fits on one line.
    for (std::string l; std::getline(lines, l);) answers.push_back(Json::parse(l));
    ASSERT_EQ(answers.size(), 3u);
    for (auto& a : answers) EXPECT_EQ(a["ok"], true);
    EXPECT_EQ(answers[1]["time"], 1.0);
    // 60 and not 61, so the last step was never run.
    EXPECT_EQ(Time::frameCount(), 60u) << "nothing after quit runs";
}

}  // namespace
}  // namespace gw::test
