// Pictures in memory: copies that clip at every edge, and PNGs that read back as written.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>

#include "engine/render/PixelImage.h"
#include "tests/support/CaseName.h"

namespace gw::test {
namespace {

// Checks an in-memory picture: clipped copying, reads outside its edges, and PNG output. The copy
// test runs once per BlitCase, pasting a small marked image at the given offset and counting the
// changed pixels. The PNG test writes a file, decodes it with SDL_image and compares pixels, then
// tries writes that must fail.
struct BlitCase {
    std::string name;
    int x, y;
    int copied;  // pixels of the 3 x 2 source that land in the 4 x 4 target
};

class ImageBlit : public ::testing::TestWithParam<BlitCase> {};

TEST_P(ImageBlit, CopiesWhatFallsInsideAndNothingElse) {
    const BlitCase& c = GetParam();
    // Colours are packed as 0xAARRGGBB, so this is opaque black.
    PixelImage target(4, 4, 0xFF000000u);
    PixelImage src(3, 2, 0xFF00FF00u);
    src.pixels[0] = 0xFFFF0000u;  // its top-left corner, to see where it lands
    target.Blit(src, c.x, c.y);
    int green = 0;
    // Counts whatever is no longer black, the red corner included.
    for (uint32_t p : target.pixels) green += p != 0xFF000000u;
    EXPECT_EQ(green, c.copied);
    // When the offset is negative or past the target, the red corner is clipped away and there is
    // nothing to look up.
    if (c.x >= 0 && c.y >= 0 && c.x < 4 && c.y < 4) {
        EXPECT_EQ(target.At(c.x, c.y), 0xFFFF0000u);
    }
    EXPECT_EQ(target.pixels.size(), 16u);
}

// At (2, 0) two of three columns fit in both rows, giving 4; at (-1, -1) two columns of one row
// remain, giving 2. CaseName adapts the names because gtest does not accept spaces in them.
INSTANTIATE_TEST_SUITE_P(Table, ImageBlit,
                         ::testing::Values(BlitCase{"inside", 0, 0, 6}, BlitCase{"past the right edge", 2, 0, 4},
                                           BlitCase{"past the bottom", 1, 3, 3}, BlitCase{"above and left", -1, -1, 2},
                                           BlitCase{"wholly outside", 4, 0, 0}, BlitCase{"far outside", -50, 90, 0}),
                         [](const ::testing::TestParamInfo<BlitCase>& i) { return CaseName(i.param.name); });

TEST(PixelImage, OutsideReadsZeroAndANegativeSizeIsEmpty) {
    PixelImage i(2, 2, 0xFF123456u);
    EXPECT_EQ(i.At(1, 1), 0xFF123456u);
    // Each axis needs its own check: index 2 exists in the four-pixel array, but it belongs to (0,
    // 1).
    EXPECT_EQ(i.At(2, 0), 0u);
    EXPECT_EQ(i.At(0, -1), 0u);
    PixelImage none(-3, 5);
    EXPECT_EQ(none.width, 0);
    EXPECT_TRUE(none.pixels.empty());
}

TEST(PixelImage, APngReadsBackAsWrittenAndAFailedWriteLeavesNothing) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "gemwake-image-test";
    fs::create_directories(dir);
    PixelImage i(5, 3, 0xFF102030u);
    i.pixels[5 + 2] = 0xFFFFFFFFu;  // (2, 1)
    std::string error;
    const std::string file = (dir / "i.png").string();
    ASSERT_TRUE(i.WritePng(file, error)) << error;
    SDL_Surface* s = IMG_Load(file.c_str());
    ASSERT_NE(s, nullptr);
    // The decoder may pick another pixel layout, so convert before comparing packed values.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    ASSERT_NE(argb, nullptr);
    EXPECT_EQ(argb->w, 5);
    EXPECT_EQ(argb->h, 3);
    // Pitch is the row length in bytes and may include padding, hence pitch / 4 instead of the
    // width.
    auto px = [&](int x, int y) {
        return static_cast<const uint32_t*>(
            argb->pixels)[static_cast<size_t>(y) * (argb->pitch / 4) + static_cast<size_t>(x)];
    };
    EXPECT_EQ(px(0, 0), 0xFF102030u);
    EXPECT_EQ(px(2, 1), 0xFFFFFFFFu);
    SDL_FreeSurface(argb);

    // The parent folder is missing, and writing must not create it.
    EXPECT_FALSE(i.WritePng((dir / "no" / "i.png").string(), error));
    EXPECT_NE(error.find("no/i.png"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "no"));
    // The path was writable above, so the refusal comes from the empty picture.
    EXPECT_FALSE(PixelImage().WritePng(file, error)) << "an empty picture";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace gw::test
