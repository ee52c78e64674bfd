// Fields and bindings by name, as the driver and game code reach components they do not link
// against: reads, all-or-nothing writes, and where a call by name goes.
#include <gtest/gtest.h>

#include "engine/core/ContentError.h"
#include "engine/scene/FieldAccess.h"
#include "engine/scene/Methods.h"
#include "tests/support/EngineFixture.h"

namespace gw::test {
namespace {

// Exercises reaching components by text name, using small components defined here. Describe lists
// the fields that FieldAccess reads and writes as JSON, while Bind lists the methods that
// FindBinding looks up and InvokeMethod calls. The fixture puts a Meter on one object and creates
// a second object for its reference field to point at. Tests then compare the component's own
// members with what went through the names.
class Meter : public Component {
public:
    int count = 3;
    std::vector<float> marks{1, 2};
    Ref<GameObject> watched;
    void Describe(Fields& f) override {
        f("count", count);
        f("marks", marks);
        f("watched", watched);
    }
    void Bind(Methods& m) override { m("Reset", &Meter::Reset); }
    void Reset() { count = 0; }
};
// Binds the same name as Meter but counts calls instead of zeroing a value, so a test can tell
// whose method ran.
class Other : public Component {
public:
    int resets = 0;
    void Bind(Methods& m) override { m("Reset", &Other::Reset); }
    void Reset() { ++resets; }
};

// Takes its argument in each way a bound method may: by value, by reference, as a view.
class Caller : public Component {
public:
    std::string got;
    void Bind(Methods& m) override {
        m("ByValue", &Caller::ByValue);
        m("ByRef", &Caller::ByRef);
        m("ByView", &Caller::ByView);
    }
    void ByValue(std::string s) { got = "value:" + s; }
    void ByRef(const std::string& s) { got = "ref:" + s; }
    void ByView(std::string_view s) { got = "view:" + std::string(s); }
};

class FieldAccessTest : public EngineFixture {
protected:
    // The meter initialiser uses holder, so holder must stay declared before meter: members are
    // initialised in declaration order.
    FieldAccessTest() : holder(scene().CreateObject("Holder")), meter(holder.AddComponent<Meter>()) {
        scene().CreateObject("Lamp");
    }
    GameObject& holder;
    Meter& meter;
};

TEST_F(FieldAccessTest, ReadsAndWritesByNameWithReferencesAsScenePaths) {
    // "enabled" is not listed in Meter's Describe, yet it is written and read like the fields that
    // are.
    FieldAccess::Write(meter, {{"count", 7}, {"watched", "Lamp"}, {"enabled", false}}, "test");
    EXPECT_EQ(meter.count, 7);
    EXPECT_EQ(meter.watched.Get(), scene().Find("Lamp"));
    EXPECT_FALSE(meter.enabled());
    EXPECT_EQ(FieldAccess::Read(meter, "count"), Json(7));
    EXPECT_EQ(FieldAccess::Read(meter, "enabled"), Json(false));
    EXPECT_EQ(FieldAccess::ReadAll(meter),
              (Json{{"count", 7}, {"marks", {1.0, 2.0}}, {"watched", "Lamp"}, {"enabled", false}}));
}

TEST_F(FieldAccessTest, AFailedWriteNamesWhereAndChangesNothing) {
    try {
        // The values for count and enabled are good and only the second mark is bad, so the checks
        // below show that good values are held back too.
        FieldAccess::Write(meter, {{"count", 9}, {"marks", {4, "x"}}, {"enabled", false}}, "game");
        FAIL() << "a bad value must fail";
    } catch (const ContentError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "game: object 'Holder': component Meter: field 'marks[1]': expected a number, got a string");
    }
    // One unknown name is enough to refuse the whole write, even with a valid count beside it.
    EXPECT_THROW(FieldAccess::Write(meter, {{"count", 9}, {"colour", 1}}), EngineError);
    EXPECT_THROW(FieldAccess::Read(meter, "colour"), EngineError);
    EXPECT_EQ(meter.count, 3);
    EXPECT_EQ(meter.marks, (std::vector<float>{1, 2}));
    EXPECT_TRUE(meter.enabled());
}

TEST_F(FieldAccessTest, ACallByNameGoesToTheFirstComponentThatBindsItOrToTheNamedType) {
    Other& other = holder.AddComponent<Other>();
    // The fixture added meter before other, so without a type name meter is the first match.
    EXPECT_EQ(FindBinding(holder, "Reset"), &meter);
    EXPECT_EQ(FindBinding(holder, "Reset", "Other"), &other);
    EXPECT_EQ(FindBinding(holder, "Launch"), nullptr);
    InvokeMethod(*FindBinding(holder, "Reset", "Other"), "Reset");
    EXPECT_EQ(other.resets, 1);
    // Meter's Reset would have made this 0.
    EXPECT_EQ(meter.count, 3);
}

TEST_F(FieldAccessTest, ACallsArgumentsReachTheMethodHoweverItTakesThem) {
    Caller& caller = holder.AddComponent<Caller>();
    // Longer than a string holds in place: the text lives on the heap and must be handed over whole.
    const std::string text = "AttackAnimationEnded, and then some";
    for (const char* method : {"ByValue", "ByRef", "ByView"}) {
        SCOPED_TRACE(method);
        // Cleared so that text left by the previous method cannot satisfy the check.
        caller.got.clear();
        InvokeMethod(caller, method, Json::array({text}));
        // Each method puts its own marker before the first colon; only the text after it is
        // compared.
        EXPECT_EQ(caller.got.substr(caller.got.find(':') + 1), text);
        // A number is not converted to text, and a missing argument is not filled in: both throw.
        EXPECT_THROW(InvokeMethod(caller, method, Json::array({3})), EngineError);
        EXPECT_THROW(InvokeMethod(caller, method, Json::array()), EngineError);
    }
}

}  // namespace
}  // namespace gw::test
