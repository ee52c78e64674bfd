/*
 * Feeds small JSON clips to the animation clip loader and checks both what it refuses and what it
 * builds. The refusals are rows of a table: a helper turns the thrown error into a string, which
 * must name the file, the place in the JSON and the reason. A missing file goes through Load
 * instead of FromJson. One well-formed clip then shows the defaults: the length taken from the
 * keys, the channels a property stands for, the interpolation between keys and the order of
 * events.
 */
#include <gtest/gtest.h>

#include "engine/anim/AnimationClip.h"
#include "engine/core/ContentError.h"
#include "tests/support/CaseName.h"

namespace gw {
namespace {

using Json = nlohmann::json;

// Gives the loader's message, or "(loaded)" when the clip was accepted. No row expects that text,
// so a bad clip that gets through fails with a readable difference. JSON that does not parse
// throws the library's own error, which is not caught here and fails the test by itself.
std::string ErrorOf(const char* text) {
    try {
        AnimationClip::FromJson(Json::parse(text), "animations/intro.json");
    } catch (const ContentError& e) {
        return e.what();
    }
    return "(loaded)";
}

struct BadClip {
    const char* name;
    const char* json;
    const char* message;
};

// gtest finds this by its name and the argument's namespace, and uses it to show the row in
// failure output in place of raw bytes. It has to stay in the same namespace as BadClip.
void PrintTo(const BadClip& c, std::ostream* os) {
    *os << c.name << ": " << c.json << " fails with \"" << c.message << '"';
}

class BadClipFiles : public ::testing::TestWithParam<BadClip> {};

// A message ending in "..." is a prefix (the rest comes from a library).
TEST_P(BadClipFiles, NameTheFileAndTheField) {
    std::string expected = GetParam().message, got = ErrorOf(GetParam().json);
    // Cuts the three dots off the expected text and the same length from what came back, so only
    // the part before them is compared. A message shorter than that still differs and fails.
    if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0)
        EXPECT_EQ(got.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3)) << got;
    else
        EXPECT_EQ(got, expected);
}

// Places are counted from 0, and some rows put valid entries first to prove the index: the
// misspelt "colr" follows two good tracks and is tracks[2]. Two keys at the same time 0.5 are
// refused, as times must strictly increase. The looping clip has just an event at time 0 and no
// keys, so it ends up without a length above 0.
INSTANTIATE_TEST_SUITE_P(
    Table, BadClipFiles,
    ::testing::Values(
        BadClip{"UnknownProperty", R"({"tracks": [{"property": "active", "keys": [{"time": 0, "value": true}]},
                                {"property": "localScale", "keys": [{"time": 0, "value": 1}]},
                                {"property": "colr", "keys": [{"time": 0, "value": [1, 1, 1]}]}]})",
                R"(animations/intro.json: tracks[2].property: unknown property "colr")"},
        BadClip{"UnknownClipField", R"({"lenght": 1})", "animations/intro.json: lenght: unknown field"},
        BadClip{"PositionOfTwoNumbers",
                R"({"tracks": [{"property": "localPosition", "keys": [{"time": 0, "value": [1, 2]}]}]})",
                "animations/intro.json: tracks[0].keys[0].value: expected an array of 3 numbers"},
        BadClip{
            "KeyTimesNotIncreasing",
            R"({"tracks": [{"property": "localPosition.x", "keys": [{"time": 0.5, "value": 1}, {"time": 0.5, "value": 2}]}]})",
            "animations/intro.json: tracks[0].keys[1].time: 0.5 is not after the previous key's time 0.5"},
        BadClip{
            "KeyBeyondTheLength",
            R"({"length": 1, "tracks": [{"property": "localScale.y", "keys": [{"time": 0, "value": 1}, {"time": 1.5, "value": 2}]}]})",
            "animations/intro.json: tracks[0].keys[1].time: 1.5 is beyond the clip's length 1"},
        BadClip{"ShortColourCode", R"({"tracks": [{"property": "color", "keys": [{"time": 0, "value": "#12345"}]}]})",
                "animations/intro.json: tracks[0].keys[0].value: expected a colour \"#rrggbb\" or [r, g, b, a]"},
        BadClip{
            "UnknownInterpolation",
            R"({"tracks": [{"property": "localRotation", "interpolation": "cubic", "keys": [{"time": 0, "value": 90}]}]})",
            "animations/intro.json: tracks[0].interpolation: unknown interpolation \"cubic\" (expected linear, step)"},
        BadClip{
            "LinearSpriteKey",
            R"({"tracks": [{"property": "sprite", "keys": [{"time": 0, "value": null, "interpolation": "linear"}]}]})",
            "animations/intro.json: tracks[0].keys[0].interpolation: sprite keys are always step"},
        BadClip{"NumberForABoolTrack", R"({"tracks": [{"property": "active", "keys": [{"time": 0, "value": 1}]}]})",
                "animations/intro.json: tracks[0].keys[0].value: expected true or false, got number"},
        BadClip{"NoKeys", R"({"tracks": [{"property": "localPosition.y", "keys": []}]})",
                "animations/intro.json: tracks[0].keys: expected a non-empty array of keys"},
        BadClip{
            "TangentAsAnArray",
            R"({"tracks": [{"property": "localPosition.y", "keys": [{"time": 0, "value": 1, "outTangent": [1, 2]}]}]})",
            "animations/intro.json: tracks[0].keys[0].outTangent: expected a number, got array"},
        BadClip{"EventWithoutMethod", R"({"events": [{"time": 0.2}]})",
                "animations/intro.json: events[0].method: missing"},
        BadClip{"EventBeyondTheLength",
                R"({"length": 0.5, "events": [{"time": 0.2, "method": "A"}, {"time": 0.7, "method": "B"}]})",
                "animations/intro.json: events[1].time: 0.7 is beyond the clip's length 0.5"},
        BadClip{"LoopWithoutLength", R"({"loop": true, "events": [{"time": 0, "method": "A"}]})",
                "animations/intro.json: length: a looping clip needs a length above 0"},
        BadClip{"MissingSprite",
                R"({"tracks": [{"property": "sprite", "keys": [{"time": 0, "value": "sprites/nope.svg"}]}]})",
                "animations/intro.json: tracks[0].keys[0].value: sprites/nope.svg: cannot load sprite..."}),
    gw::test::ByName{});

TEST(AnimationClip, MissingFileNamesIt) {
    try {
        AnimationClip::Load("animations/does_not_exist.json");
        FAIL() << "loaded";
    } catch (const ContentError& e) {
        // Only the path is looked for, leaving the rest of the wording free.
        EXPECT_NE(std::string(e.what()).find("animations/does_not_exist.json"), std::string::npos) << e.what();
    }
}

TEST(AnimationClip, ParsesShapesTangentsAndDefaults) {
    auto clip = AnimationClip::FromJson(Json::parse(R"({
        "loop": true,
        "tracks": [
          {"path": "A/B", "property": "localScale", "keys": [{"time": 0, "value": 1}, {"time": 2, "value": 3}]},
          {"property": "localRotation", "keys": [{"time": 0, "value": 0}, {"time": 1, "value": 90, "inTangent": 0}]},
          {"property": "tint.a", "interpolation": "step", "keys": [{"time": 0, "value": 1}, {"time": 0.5, "value": 0}]}],
        "events": [{"time": 1.5, "method": "B"}, {"time": 0.25, "method": "A", "arg": "x"}]})"),
                                        "animations/t.json");
    EXPECT_FLOAT_EQ(clip->length, 2);  // the last key
    ASSERT_EQ(clip->tracks.size(), 3u);
    const AnimationTrack& scale = clip->tracks[0];
    // The scale was given as single numbers, so one curve serves x, y and z while the track still
    // counts three channels.
    EXPECT_TRUE(scale.uniform);
    EXPECT_EQ(scale.channelCount, 3);
    // Time 1 is halfway between 1 at time 0 and 3 at time 2, hence 2.
    EXPECT_FLOAT_EQ(scale.Sample(2, 1), 2);  // z follows the one curve
    const AnimationTrack& rot = clip->tracks[1];
    // The first channel is the place within the whole property. Sample counts from the track's own
    // first channel, so z is read below as channel 0.
    EXPECT_EQ(rot.firstChannel, 2);  // a number keys z
    EXPECT_EQ(rot.channelCount, 1);
    // Linear out of key 0 (slope 90), flat into key 1: above the straight line at the midpoint.
    EXPECT_GT(rot.Sample(0, 0.5f), 45);
    // Alpha comes after r, g and b, so "tint.a" starts at channel 3. Its step track holds 1 right
    // up to the next key and changes exactly at 0.5.
    const AnimationTrack& alpha = clip->tracks[2];
    EXPECT_EQ(alpha.firstChannel, 3);
    EXPECT_FLOAT_EQ(alpha.Sample(0, 0.49f), 1);
    EXPECT_FLOAT_EQ(alpha.Sample(0, 0.5f), 0);
    // The JSON lists B at 1.5 before A at 0.25, so the order checked here comes from sorting by
    // time.
    ASSERT_EQ(clip->events.size(), 2u);
    EXPECT_EQ(clip->events[0].method, "A");  // in time order
    // A single "arg" becomes a list of one, and an event without it gets an empty list rather than
    // null.
    EXPECT_EQ(clip->events[0].args, Json::array({"x"}));
    EXPECT_EQ(clip->events[1].args, Json::array());
}

}  // namespace
}  // namespace gw
