// The contact sheet: frames laid out in a grid, and a real pattern drawn into one.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "apps/gemwake/sheet/PatternSheet.h"
#include "engine/app/Application.h"
#include "engine/app/EngineComponents.h"
#include "game/GameComponents.h"
#include "tests/support/CaseName.h"

namespace {

// One layout to check. The sizes follow from the cells: width is 2 + 12 per column and height is 2
// + 22 per row, as the gap also runs around the outside. Eight cells in fours give 2 + 4 * 12 = 50
// by 2 + 2 * 22 = 46.
struct GridCase {
    std::string name;
    int cells, columns;
    int width, height;  // of the sheet, cells of 10 x 20 and a gap of 2
};

class SheetGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(SheetGrid, LaysTheFramesOutLeftToRightThenDown) {
    const GridCase& c = GetParam();
    std::vector<gw::PixelImage> cells;
    // Every cell gets its own colour, so a frame put in the wrong place is noticed.
    for (int i = 0; i < c.cells; ++i) cells.emplace_back(10, 20, 0xFF000000u + static_cast<uint32_t>(i + 1));
    gw::PixelImage sheet = sheet::Compose(cells, c.columns, 2, 0xFFFFFFFFu);
    EXPECT_EQ(sheet.width, c.width);
    EXPECT_EQ(sheet.height, c.height);
    for (int i = 0; i < c.cells; ++i) {
        // A sheet is no wider than its frames need: three cells in four columns give 2 + 3 * 12 =
        // 38, not 50.
        const int cols = std::min(c.columns, c.cells);
        const int x = 2 + (i % cols) * 12, y = 2 + (i / cols) * 22;
        EXPECT_EQ(sheet.At(x, y), 0xFF000000u + static_cast<uint32_t>(i + 1)) << "frame " << i;
        // The opposite corner of the cell. Together with the first corner it shows that the cell
        // is neither shifted nor cut off.
        EXPECT_EQ(sheet.At(x + 9, y + 19), 0xFF000000u + static_cast<uint32_t>(i + 1)) << "frame " << i;
        EXPECT_EQ(sheet.At(x - 1, y), 0xFFFFFFFFu) << "the gap before frame " << i;
    }
}

// gtest takes only letters, digits and underscores in a case's name, so the names with spaces go
// through CaseName.
INSTANTIATE_TEST_SUITE_P(Table, SheetGrid,
                         ::testing::Values(GridCase{"eight in fours", 8, 4, 50, 46},
                                           GridCase{"five in fours", 5, 4, 50, 46},
                                           GridCase{"fewer than a row", 3, 4, 38, 24},
                                           GridCase{"one column", 2, 1, 14, 46}),
                         [](const ::testing::TestParamInfo<GridCase>& i) { return gw::test::CaseName(i.param.name); });

TEST(SheetGrid, NothingToLayOutIsAnEmptyPicture) {
    EXPECT_EQ(sheet::Compose({}, 4, 2, 0).width, 0);
    // There is a frame here but no column to put it in, which also has to end in an empty picture.
    EXPECT_EQ(sheet::Compose({gw::PixelImage(2, 2)}, 0, 2, 0).width, 0);
}

// A real pattern drawn headless: the frames differ (the pattern moves) and the sheet says so.
TEST(PatternSheet, DrawsARealPatternAtItsTimes) {
    namespace fs = std::filesystem;
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    const fs::path out = fs::temp_directory_path() / "gemwake-sheet-test.png";
    sheet::SheetOptions o;
    o.pattern = "templates/patterns/b02_turning_rings.json";
    o.out = out.string();
    o.frames = 4;
    o.columns = 2;
    o.cellWidth = 108;
    o.cellHeight = 192;
    std::ostringstream said, err;
    ASSERT_EQ(sheet::RunPatternSheet(o, said, err), gw::ExitStatus::kOk) << err.str();
    EXPECT_NE(said.str().find("4 frames of templates/patterns/b02_turning_rings.json, every 0.5 s"), std::string::npos)
        << said.str();
    // Two cells of 108 and three gaps of 6 make 234, and two of 192 with three gaps make 402.
    EXPECT_NE(said.str().find("(234 x 402 pixels)"), std::string::npos) << said.str();
    EXPECT_GT(fs::file_size(out), 1000u);
    // Removed so that the last check can tell whether the refused run below wrote a picture.
    fs::remove(out);

    o.pattern = "templates/bullets/small_cyan.json";  // a template, but no pattern
    EXPECT_EQ(sheet::RunPatternSheet(o, said, err), gw::ExitStatus::kContent);
    EXPECT_NE(err.str().find("not a pattern"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
