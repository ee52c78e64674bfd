/*
 * Checks the turning of BulletML documents into pattern JSON, from fixture files and from XML
 * written in the tests. The Conversion and Refusals tests look at the Conversion itself: a pattern
 * with optional notes when ok() holds, or refusals and a null pattern when it does not. The
 * Imported and Import tests go through RunImport, which returns 0 after writing a file the game
 * can load, or 1 with the reason in the message stream. Tests whose patterns reach the template
 * loader or the checker register the engine and game components first.
 */
#include "apps/gemwake/bulletml/Converter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <vector>

#include "apps/gemwake/bulletml/Import.h"
#include "engine/app/EngineComponents.h"
#include "engine/data/ObjectBuilder.h"
#include "engine/scene/GameObject.h"
#include "game/GameComponents.h"
#include "game/patterns/BulletPattern.h"
#include "game/patterns/PatternCheck.h"
#include "tests/apps/gemwake/bulletml/FromText.h"
#include "tests/support/CaseName.h"

namespace bulletml {
namespace {

using Json = nlohmann::ordered_json;

// GEMWAKE_FIXTURE_DIR has to be defined by the build as a string. It is wrapped in std::string
// because two string literals cannot be joined with +.
std::string Fixture(const std::string& name) { return std::string(GEMWAKE_FIXTURE_DIR) + "/bulletml/" + name; }

using test::FromText;

// Holds for a document with one top action; with several, the patterns sit under "children"
// instead. On a const json, [] with an absent key is undefined and a refused conversion has a null
// pattern, so callers assert c.ok() first. The reference points into c, which must outlive it.
const Json& Fires(const Conversion& c) { return c.pattern["components"][0]["fireTags"][0]["actions"]; }
const Json& Tags(const Conversion& c) { return c.pattern["components"][0]["bulletTags"]; }

// Every file converted here is written, read back by the game's template loader and passes the
// pattern checker: the converter only ever hands over patterns the game runs.
class Imported : public ::testing::TestWithParam<std::string> {};

// Registration comes first because the template loader has to know the component types named in
// the JSON.
TEST_P(Imported, LoadsAndPassesTheChecker) {
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    // The fixture's name is part of the file name, so cases run at the same time do not overwrite
    // each other's output.
    std::string out = (std::filesystem::temp_directory_path() / ("bulletml_" + GetParam() + ".json")).string();
    std::ostringstream messages, none;
    ASSERT_EQ(RunImport(Fixture(GetParam() + ".xml"), out, messages, none), 0) << messages.str();
    std::ifstream in(out);
    gw::Json j = gw::Json::parse(in);
    auto tree = gw::BuildTemplateTree(j, out);
    auto patterns = tree->GetComponentsInChildren<BulletPattern>(true);
    // Without this an empty list would skip the loop below and the test would pass with nothing
    // checked.
    ASSERT_FALSE(patterns.empty());
    for (BulletPattern* p : patterns) EXPECT_TRUE(CheckPattern(*p, {}).empty());
    std::filesystem::remove(out);
}

// Each value is a fixture's name without .xml. A fixture added here goes through the whole import,
// load and check.
INSTANTIATE_TEST_SUITE_P(Fixtures, Imported, ::testing::Values("fan", "turning", "twotops", "spiral"),
                         [](const auto& i) { return gw::test::CaseName(i.param); });

// The source's nested repeats become one flat list: an outer repeat, the aimed shot, an inner
// repeat with the sequence shot, and the wait. Five shots make a volley, at -20 and then four
// steps of 10: -10, 0, 10 and 20.
TEST(Conversion, FanKeepsItsRepeatsRankAndAimedThenSequenceShots) {
    Conversion c = ImportFile(Fixture("fan.xml"));
    ASSERT_TRUE(c.ok());
    const Json& a = Fires(c);
    // The size is asserted, not just expected, because the lines below index up to a[6].
    ASSERT_EQ(a.size(), 7u);
    // With rankRepeat the count is 2 + 4 * rank: 2 volleys at rank 0 and 6 at rank 1.
    EXPECT_EQ(a[0], Json::parse(R"({"type":3,"repeatCount":[2,4],"rankRepeat":true})"));
    EXPECT_EQ(a[1], Json::parse(R"({"type":1,"direction":0,"angle":[-20,0,0],"bulletTagIndex":1})"));
    EXPECT_EQ(a[2], Json::parse(R"({"type":3,"repeatCount":[4,0]})"));
    EXPECT_EQ(a[3], Json::parse(R"({"type":1,"direction":3,"angle":[10,0,0],"bulletTagIndex":1})"));
    // This entry sits between the inner repeat's shot and the wait, so the wait runs once a volley
    // and not after each shot.
    EXPECT_EQ(a[4]["type"], 4);
    // 40 - 20 rank frames, half a frame early: ours go on at the first frame past the wait.
    EXPECT_EQ(a[5], Json::parse(R"({"type":0,"waitTime":[39.5,0,-20],"rankWait":true})"));
    // The second such entry follows the wait, which keeps the wait inside the outer repeat. At
    // rank 1 that wait is 39.5 - 20 = 19.5, so the next volley leaves on frame 20.
    EXPECT_EQ(a[6]["type"], 4);
    // The parameter puts the speed in: 1.5 a frame is 1.5 * 60 * kUnit world units a second.
    EXPECT_DOUBLE_EQ(Tags(c)[0]["speed"][0].get<double>(), 1.5 * 60 * kUnit);
    EXPECT_EQ(c.pattern["rotation"], Json::parse("[90,270,0]"));  // facing down the screen
}

// A repeat can only hold passes that are alike. The first pass differs, having no earlier shot to
// step from, so it is written out ahead of a repeat of the other 35: 1 + 35 = 36 shots.
TEST(Conversion, FirstSequenceShotIsAimedAndItsPassIsWrittenOut) {
    Conversion c = ImportFile(Fixture("spiral.xml"));
    ASSERT_TRUE(c.ok());
    const Json& a = Fires(c);
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0]["direction"], 0);  // no shot before it: aimed, its angle unused
    EXPECT_FALSE(a[0].contains("angle"));
    EXPECT_EQ(a[1]["type"], 0);
    EXPECT_EQ(a[2], Json::parse(R"({"type":3,"repeatCount":[35,0]})"));
    EXPECT_EQ(a[3]["direction"], 3);
    // A note does not stop the conversion: c.ok() still holds, unlike with a refusal.
    ASSERT_EQ(c.notes.size(), 1u);
}

TEST(Conversion, BulletScriptsTurnChangeSpeedFireAndVanish) {
    Conversion c = ImportFile(Fixture("turning.xml"));
    ASSERT_TRUE(c.ok());
    // The three numbers are base, random spread and rank part, in that order, so this is any angle
    // from 0 to 360. Linear lists rank before spread; take care not to mix the two orders.
    EXPECT_EQ(Fires(c)[0]["angle"], Json::parse("[0,360,0]"));
    EXPECT_EQ(Fires(c)[0]["randomAngle"], true);
    const Json& tags = Tags(c);
    ASSERT_EQ(tags.size(), 2u);
    // The turning bullet's script is on the second tag; the other tag is for the bullet it fires.
    const Json& script = tags[1]["actions"];
    ASSERT_EQ(script.size(), 5u);
    EXPECT_EQ(script[0]["type"], 1);
    EXPECT_EQ(script[0]["direction"], 1);
    // Changes end by BulletML's frame: 1.2 frames (one physics step) shorter.
    EXPECT_NEAR(script[0]["waitTime"][0].get<double>(), 30 - 1.2, 0.01);
    EXPECT_EQ(script[1]["type"], 2);
    // Relative to the speed it was fired at: 1 + 1 a frame.
    EXPECT_DOUBLE_EQ(script[1]["speed"][0].get<double>(), 2 * 60 * kUnit);
    // A wait in a bullet's script stays at its full 30 frames, unlike the fan's top action wait,
    // which is cut by half a frame.
    EXPECT_EQ(script[2], Json::parse(R"({"type":0,"waitTime":[30,0,0]})"));
    // The shot has to come before the vanish, since a bullet that is gone fires nothing more.
    EXPECT_EQ(script[3]["type"], 5);
    EXPECT_EQ(script[3]["direction"], 2);
    EXPECT_EQ(script[4]["type"], 7);
    EXPECT_EQ(tags[1]["templateIndex"], 3);  // fires bullets: a large one
}

// With two patterns the root only holds children, so Fires() and Tags() cannot be used here.
TEST(Conversion, TopActionsBecomeSidebySidePatternsAndMovementIsLeftOut) {
    Conversion c = ImportFile(Fixture("twotops.xml"));
    ASSERT_TRUE(c.ok());
    ASSERT_EQ(c.tops, 2);
    const Json& children = c.pattern["children"];
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]["name"], "top1");
    EXPECT_EQ(children[1]["name"], "top2");
    EXPECT_EQ(children[1]["components"][0]["type"], "BulletPattern");
    // The action that only moves the enemy is dropped with a note that names it, and is not
    // counted in c.tops.
    ASSERT_EQ(c.notes.size(), 1u);
    EXPECT_NE(c.notes[0].find("topmove"), std::string::npos);
}

// The fire says absolute 90 at speed 3 and its bullet says relative 10 at speed 2; the expected
// shot has the bullet's values alone, neither added nor mixed.
TEST(Conversion, ABulletsOwnDirectionAndSpeedWinAndAZeroWaitIsDropped) {
    Conversion c = FromText(R"(<action label="top">
 <fire><direction type="absolute">90</direction><speed>3</speed>
  <bullet><direction type="relative">10</direction><speed>2</speed></bullet></fire>
 <wait>0</wait>
 <fire><bullet/></fire>
</action>)");
    ASSERT_TRUE(c.ok());
    const Json& a = Fires(c);
    // Two shots and no entry between them: the zero wait left nothing behind.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0]["direction"], 2);
    EXPECT_EQ(a[0]["angle"][0], 10);
    EXPECT_DOUBLE_EQ(Tags(c)[0]["speed"][0].get<double>(), 2 * 60 * kUnit);
    // A fire with no direction of its own or its bullet's is aimed.
    EXPECT_EQ(a[1]["direction"], 0);
}

// A vanish that comes after the other top actions' last shots at every rank changes nothing.
TEST(Conversion, AVanishAfterTheOtherTopActionsLastShotsConverts) {
    // At rank 1 there are 2 + 2 = 4 shots, on frames 0, 10, 20 and 30, all before the vanish at
    // frame 40. Lower ranks end sooner.
    Conversion c = FromText(R"(<action label="topmove"><wait>40</wait><vanish/></action>
<action label="topshot"><repeat><times>2+$rank*2</times><action><fire><bullet/></fire><wait>10</wait></action>
</repeat></action>)");
    EXPECT_TRUE(c.ok()) << (c.refusals.empty() ? "" : c.refusals[0].reason);
}

// Routines take any number of parameters, put in where they are read, rank and all.
TEST(Conversion, TwoParametersGoWhereTheyAreRead) {
    // The first call has $1 = 30 and $2 = 2: absolute 180 + 30 = 210 at speed 2, then relative 30
    // at 2 * 0.5 = 1. The second has $1 = -30 and $2 = 1 + rank: absolute 150 at 1 + rank, then
    // relative -30 at 0.5 + 0.5 * rank. With the wait that makes five actions.
    Conversion c = FromText(R"(<action label="top">
<actionRef label="pair"><param>30</param><param>2</param></actionRef>
<actionRef label="pair"><param>0-30</param><param>1+$rank</param></actionRef><wait>10</wait></action>
<action label="pair"><fire><direction type="absolute">180+$1</direction><speed>$2</speed><bullet/></fire>
<fire><direction type="relative">$1</direction><speed>$2*0.5</speed><bullet/></fire></action>)");
    ASSERT_TRUE(c.ok());
    const Json& a = Fires(c);
    ASSERT_EQ(a.size(), 5u);
    const double perFrame = 60 * kUnit;
    // Direction 1 is absolute and 2 is relative here. Speeds are in BulletML's units a frame and
    // are scaled by perFrame when compared.
    const std::vector<std::tuple<int, double, double, double>> shots{
        {1, 210, 2, 0}, {2, 30, 1, 0}, {1, 150, 1, 1}, {2, -30, 0.5, 0.5}};  // direction, angle, speed + rank
    for (size_t i = 0; i < shots.size(); ++i) {
        auto [direction, angle, speed, rank] = shots[i];
        EXPECT_EQ(a[i]["direction"], direction) << "shot " << i;
        EXPECT_DOUBLE_EQ(a[i]["angle"][0].get<double>(), angle) << "shot " << i;
        // bulletTagIndex counts from 1, so it is one more than the tag's place in the array.
        const Json& tag = Tags(c)[a[i]["bulletTagIndex"].get<size_t>() - 1];
        EXPECT_NEAR(tag["speed"][0].get<double>(), speed * perFrame, 1e-6) << "shot " << i;
        EXPECT_NEAR(tag["speed"][2].get<double>(), rank * perFrame, 1e-6) << "shot " << i;
    }
}

// One document body that must be refused, with the element, line and kind the first refusal has to
// carry. The type has a default because only the horizontal document needs another.
struct RefusalCase {
    std::string name, body;
    std::string element;
    int line;
    std::string kind;
    std::string type = "vertical";
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// Only the first refusal is compared, so a new case should hold a single reason to be refused, or
// have the expected one come first.
TEST_P(Refusals, NameTheElementLineAndReason) {
    const RefusalCase& r = GetParam();
    Conversion c = FromText(r.body, r.type);
    EXPECT_FALSE(c.ok());
    // A refused document gives no partial pattern.
    EXPECT_TRUE(c.pattern.is_null());
    ASSERT_FALSE(c.refusals.empty());
    EXPECT_EQ(c.refusals[0].kind, r.kind) << c.refusals[0].reason;
    EXPECT_EQ(c.refusals[0].element, r.element);
    EXPECT_EQ(c.refusals[0].line, r.line);  // the document's own lines: the body starts on line 3
    EXPECT_FALSE(c.refusals[0].reason.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(
        RefusalCase{"horizontal document", R"(<action label="top"><fire><bullet/></fire></action>)", "bulletml", 2,
                    "horizontal", "horizontal"},
        RefusalCase{"sideways acceleration",
                    "<action label=\"top\"><fire><bullet><action>\n"
                    "<accel><horizontal>0.1</horizontal><term>3</term></accel></action></bullet></fire></action>",
                    "horizontal", 4, "accel"},
        RefusalCase{"division by rank",
                    "<action label=\"top\">\n<fire><direction>360/(4+$rank*4)</direction><bullet/></fire></action>",
                    "direction", 4, "nonlinear"},
        RefusalCase{"random count",
                    "<action label=\"top\"><repeat>\n<times>$rand*4</times><action><fire><bullet/></fire></action>"
                    "</repeat></action>",
                    "times", 4, "random-count"},
        RefusalCase{"random parameter read twice",
                    "<action label=\"top\"><actionRef label=\"a\"><param>$rand*360</param></actionRef></action>\n"
                    "<action label=\"a\"><fire><direction type=\"absolute\">$1</direction><bullet/></fire>\n"
                    "<fire><direction type=\"absolute\">$1+90</direction><bullet/></fire></action>",
                    "direction", 5, "shared-random"},
        RefusalCase{"overlapping turns",
                    "<action label=\"top\"><fire><bullet><action>\n"
                    "<changeDirection><direction>0</direction><term>60</term></changeDirection>\n"
                    "<changeDirection><direction>0</direction><term>10</term></changeDirection>"
                    "</action></bullet></fire></action>",
                    "changeDirection", 5, "overlapping-change"},
        RefusalCase{"a top action that turns while firing",
                    "<action label=\"top\"><fire><bullet/></fire>\n"
                    "<changeDirection><direction>0</direction><term>10</term></changeDirection></action>",
                    "changeDirection", 4, "moves-enemy"},
        RefusalCase{"missing label", "<action label=\"top\">\n<actionRef label=\"nowhere\"/></action>", "actionRef", 4,
                    "missing-label"},
        RefusalCase{"sequence speed growing each pass",
                    "<action label=\"top\"><fire><bullet/></fire><repeat><times>5</times><action>\n"
                    "<fire><speed type=\"sequence\">0.1</speed><bullet/></fire></action></repeat></action>",
                    "repeat", 3, "varying-passes"},
        RefusalCase{"count under one at rank 0",
                    "<action label=\"top\"><repeat>\n<times>$rank*4</times><action><fire><bullet/></fire></action>"
                    "</repeat></action>",
                    "times", 4, "count-below-one"},
        RefusalCase{"wait under a frame at rank 0",
                    "<action label=\"top\">\n<wait>$rank*30</wait><fire><bullet/></fire></action>", "wait", 4,
                    "short-wait"},
        // At rank 0.75 the shots go on to frame 40, past the enemy's vanish at frame 30.
        RefusalCase{"a vanish while another top action still fires",
                    "<action label=\"topmove\">\n<wait>30</wait>\n<vanish/></action>\n"
                    "<action label=\"topshot\"><repeat><times>2+$rank*4</times><action><fire><bullet/></fire>"
                    "<wait>10</wait></action></repeat></action>",
                    "vanish", 5, "vanish-ends-all"},
        RefusalCase{"a long sequence turn at a random rate",
                    "<action label=\"top\"><fire><bullet><action><changeDirection>\n"
                    "<direction type=\"sequence\">$rand*5-2</direction><term>999</term></changeDirection>"
                    "</action></bullet></fire></action>",
                    "direction", 4, "turn-steps"},
        RefusalCase{"no top action", "<action label=\"main\"><fire><bullet/></fire></action>", "bulletml", 2, "no-top"},
        RefusalCase{"self reference", "<action label=\"top\">\n<actionRef label=\"top\"/></action>", "actionRef", 4,
                    "recursion"}),
    gw::test::ByName{});

TEST(Import, FileThatIsNotXmlIsRefusedAndNothingIsWritten) {
    std::string out = (std::filesystem::temp_directory_path() / "bulletml_not_written.json").string();
    // A file left by an earlier run would make the exists() check below fail.
    std::filesystem::remove(out);
    std::ostringstream messages, none;
    EXPECT_EQ(RunImport(Fixture("refused.xml"), out, messages, none), 1);
    // The message reads file:line: <element>: reason [kind]. The search starts at the file name,
    // so the directory in front of it does not matter.
    EXPECT_NE(messages.str().find("refused.xml:7: <horizontal>:"), std::string::npos) << messages.str();
    EXPECT_NE(messages.str().find("[accel]"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out));

    std::string broken = (std::filesystem::temp_directory_path() / "bulletml_broken.xml").string();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before RunImport opens it. <fire> and <action> are never closed, so the XML itself
    // cannot be parsed.
    std::ofstream(broken) << "<bulletml><action label=\"top\">\n<fire></bulletml>";
    std::ostringstream m2;
    EXPECT_EQ(RunImport(broken, "", m2, none), 1);
    EXPECT_NE(m2.str().find("line "), std::string::npos) << m2.str();
    EXPECT_NE(m2.str().find("[xml]"), std::string::npos);
    // Both runs were given this stream, so one check shows that neither refusal wrote to it.
    EXPECT_TRUE(none.str().empty());
    std::filesystem::remove(broken);
}

// A bullet's volley that grows with rank past the per-bullet budget at rank 1 flies spread over
// frames in ours, at once in BulletML: the importer refuses it, naming the <bullet> and the rank.
TEST(Import, AVolleyPastTheBulletBudgetAtSomeRankIsRefusedByItsBullet) {
    // This refusal comes from the pattern checker, after the conversion itself has gone through,
    // so the components are registered as for a full import.
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    const std::string in = (std::filesystem::temp_directory_path() / "bulletml_volley.xml").string();
    std::ofstream(in) << R"(<?xml version="1.0" ?>
<bulletml type="vertical" xmlns="http://www.asahi-net.or.jp/~cs8k-cyu/bulletml">
<action label="top"><fire><bulletRef label="spread"/></fire><wait>60</wait></action>
<bullet label="spread"><action><wait>10</wait>
<repeat><times>7+$rank*60</times><action><fire><bullet/></fire></action></repeat><vanish/></action></bullet>
</bulletml>
)";
    std::ostringstream messages, none;
    EXPECT_EQ(RunImport(in, "", messages, none), 1);
    const std::string m = messages.str();
    EXPECT_NE(m.find("bulletml_volley.xml:4: <bullet>: converted, it would not fly as written: bullet tag 2"),
              std::string::npos)
        << m;
    // The budget counts script actions, not shots. FlightTest puts 12 shots and a vanish at 26
    // actions, two a shot plus two, so at rank 0.5 the 7 + 30 = 37 shots come to 76, past 64,
    // while the 7 shots at rank 0 come to 16.
    EXPECT_NE(m.find("more than 64 actions with no wait between at rank 0.5"), std::string::npos) << m;
    EXPECT_NE(m.find("[checker]"), std::string::npos) << m;
    EXPECT_TRUE(none.str().empty());
    std::filesystem::remove(in);
}

}  // namespace
}  // namespace bulletml
