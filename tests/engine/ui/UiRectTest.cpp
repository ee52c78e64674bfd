// UI placement: anchors, pivot, offset and size inside the parent's rect, through nesting.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include <vector>

#include "engine/ui/UiRect.h"
#include "engine/ui/Canvas.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace gw {
namespace {

// Checks UI placement twice: as plain arithmetic, and through a live scene. A table of layout
// cases feeds a bare UiRect, whose Compute result is compared with a rect worked out by hand. The
// nesting tests then build object trees and check that UiScreenRect and the ForEachUiObject walk
// agree on rects, and that the walk keeps its order and skips inactive objects. Rects are held as
// minimum corner and size, with y going up.
struct LayoutCase {
    const char* name;
    vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Rect parent;
    Rect expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the same namespace as LayoutCase.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    using test::Show;
    *os << c.name << ": anchors " << Show(c.anchorMin) << " to " << Show(c.anchorMax) << ", pivot " << Show(c.pivot)
        << ", offset " << Show(c.anchoredPosition) << ", size delta " << Show(c.sizeDelta) << " in a parent at "
        << Show(c.parent.min) << " size " << Show(c.parent.size) << ", expected at " << Show(c.expected.min) << " size "
        << Show(c.expected.size);
}

class UiRectLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(UiRectLayout, ComputesRect) {
    const LayoutCase& c = GetParam();
    // The component is made without an object or scene, so the result comes from these five fields
    // and the parent passed in.
    UiRect r;
    r.anchorMin = c.anchorMin;
    r.anchorMax = c.anchorMax;
    r.pivot = c.pivot;
    r.anchoredPosition = c.anchoredPosition;
    r.sizeDelta = c.sizeDelta;
    Rect got = r.Compute(c.parent);
    EXPECT_FLOAT_EQ(got.min.x, c.expected.min.x);
    EXPECT_FLOAT_EQ(got.min.y, c.expected.min.y);
    EXPECT_FLOAT_EQ(got.size.x, c.expected.size.x);
    EXPECT_FLOAT_EQ(got.size.y, c.expected.size.y);
}

// The corner is off the origin and the sides differ, so forgetting the parent's position or
// swapping the axes would fail the cases.
const Rect kParent{{100, 200}, {800, 400}};

// Size is the anchor span times the parent's size plus sizeDelta; the pivot's share of that size
// is then taken off the anchor point plus offset. TopLeftCornerPivotTopLeft: anchor {100, 600}
// plus {20, -30} gives {120, 570}, less the full height 50 gives a minimum of {120, 520}. With
// stretched anchors the anchor point itself sits at the pivot's fraction of the span.
// StretchWithMargins: width 800 - 40 = 760, centred on x 500, so it starts at 120.
INSTANTIATE_TEST_SUITE_P(
    Cases, UiRectLayout,
    testing::Values(
        LayoutCase{"CentredOnScreen",
                   {.5f, .5f},
                   {.5f, .5f},
                   {.5f, .5f},
                   {0, 0},
                   {400, 200},
                   kScreenRect,
                   {{340, 860}, {400, 200}}},
        LayoutCase{"CentredWithOffset",
                   {.5f, .5f},
                   {.5f, .5f},
                   {.5f, .5f},
                   {10, -20},
                   {400, 200},
                   kScreenRect,
                   {{350, 840}, {400, 200}}},
        LayoutCase{"TopLeftCornerPivotTopLeft",
                   {0, 1},
                   {0, 1},
                   {0, 1},
                   {20, -30},
                   {100, 50},
                   kParent,
                   {{120, 520}, {100, 50}}},
        LayoutCase{
            "BottomRightPivotCentre", {1, 0}, {1, 0}, {.5f, .5f}, {0, 0}, {100, 50}, kParent, {{850, 175}, {100, 50}}},
        LayoutCase{"StretchFull", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, kParent, {{100, 200}, {800, 400}}},
        LayoutCase{
            "StretchWithMargins", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-40, -20}, kParent, {{120, 210}, {760, 380}}},
        LayoutCase{"StretchMarginsOffCentrePivot",
                   {0, 0},
                   {1, 1},
                   {0, 0},
                   {5, 5},
                   {-40, -20},
                   kParent,
                   {{105, 205}, {760, 380}}},
        LayoutCase{
            "HorizontalBandAtTop", {0, 1}, {1, 1}, {.5f, 1}, {0, -10}, {0, 120}, kParent, {{100, 470}, {800, 120}}},
        LayoutCase{"AnchorsSpanHalf",
                   {.25f, .5f},
                   {.75f, .5f},
                   {.5f, .5f},
                   {0, 0},
                   {0, 100},
                   kParent,
                   {{300, 350}, {400, 100}}}),
    test::ByName{});

class UiNesting : public test::EngineFixture {};

TEST_F(UiNesting, ChildRectsNestThroughUiAncestorsAndPassThroughPlainObjects) {
    GameObject& canvas = scene().CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    auto& canvasRect = canvas.AddComponent<UiRect>();  // ignored: a root canvas is the screen
    // A size this unlike the screen's would show at once in the kScreenRect check if it were used.
    canvasRect.sizeDelta = {10, 10};
    GameObject& panel = scene().CreateObject("Panel", &canvas);
    auto& p = panel.AddComponent<UiRect>();
    p.anchorMin = {0, 0};
    p.anchorMax = {1, 0.5f};
    p.sizeDelta = {0, 0};                                       // bottom half of the screen
    GameObject& group = scene().CreateObject("Group", &panel);  // no UiRect: passes the panel's rect
    GameObject& button = scene().CreateObject("Button", &group);
    auto& b = button.AddComponent<UiRect>();
    // Both anchors and the pivot are the top right corner, so the button hangs inwards from the
    // panel's corner {1080, 960}: less {200, 100}, its minimum is {880, 860}.
    b.anchorMin = b.anchorMax = {1, 1};
    b.pivot = {1, 1};
    b.sizeDelta = {200, 100};

    EXPECT_EQ(UiScreenRect(canvas), kScreenRect);
    // The extra brackets keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(UiScreenRect(panel), (Rect{{0, 0}, {1080, 960}}));
    EXPECT_EQ(UiScreenRect(group), (Rect{{0, 0}, {1080, 960}}));
    EXPECT_EQ(b.ScreenRect(), (Rect{{880, 860}, {200, 100}}));

    // The traversal hands out the same rects, parents first, active objects only.
    std::vector<std::string> order;
    ForEachUiObject(scene(), [&](GameObject& o, const Rect& r) {
        order.push_back(o.name());
        EXPECT_EQ(r, UiScreenRect(o)) << o.name();
    });
    EXPECT_EQ(order, (std::vector<std::string>{"Canvas", "Panel", "Group", "Button"}));
    // Button's own active flag is untouched; it drops out of the walk because its parent is
    // inactive.
    group.SetActive(false);
    // Without this the names from the first walk would still be in front.
    order.clear();
    ForEachUiObject(scene(), [&](GameObject& o, const Rect&) { order.push_back(o.name()); });
    EXPECT_EQ(order, (std::vector<std::string>{"Canvas", "Panel"}));
}

TEST_F(UiNesting, CanvasesGoInSortingOrder) {
    // Top is created first but has the higher order, so a walk in creation order would fail.
    GameObject& top = scene().CreateObject("Top");
    top.AddComponent<Canvas>().sortingOrder = 5;
    GameObject& bottom = scene().CreateObject("Bottom");
    bottom.AddComponent<Canvas>().sortingOrder = -1;
    GameObject& off = scene().CreateObject("Off");
    // Order 0 would put this canvas between the other two, so it would be noticed if the walk took
    // it in.
    off.AddComponent<Canvas>().sortingOrder = 0;
    off.SetActive(false);
    std::vector<std::string> order;
    ForEachUiObject(scene(), [&](GameObject& o, const Rect&) { order.push_back(o.name()); });
    EXPECT_EQ(order, (std::vector<std::string>{"Bottom", "Top"}));
}

TEST_F(UiNesting, ManyCanvasesGoInSortingOrderTiesAsEnabled) {
    // More canvases than the walk keeps in its small array, with ties.
    std::vector<std::pair<int, std::string>> want;
    for (int i = 0; i < 40; ++i) {
        // Gives -2, 0, 2, -1, 1 and repeats, so each of the five orders is shared by eight
        // canvases and neighbours are never already sorted throughout.
        int order = (i * 7) % 5 - 2;
        std::string name = "C" + std::to_string(i);
        scene().CreateObject(name).AddComponent<Canvas>().sortingOrder = order;
        want.emplace_back(order, name);
    }
    // Only the order is compared, and the stable sort keeps ties as they were created. Comparing
    // whole pairs would break ties by name and put C10 before C5.
    std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<std::string> order, expected;
    for (auto& w : want) expected.push_back(w.second);
    // These canvases have no children, so the walk should report one name for each canvas.
    ForEachUiObject(scene(), [&](GameObject& o, const Rect&) { order.push_back(o.name()); });
    EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace gw
