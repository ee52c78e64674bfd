// The renderer: letterboxing, headless screenshots of a demo scene.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>

#include "engine/app/EngineComponents.h"
#include "engine/core/Content.h"
#include "engine/data/SceneFile.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace gw {
namespace {

// Checks the path from logical screen to output pixels, first as plain letterbox arithmetic and
// then through screenshots made without a window. The fixture's renderer starts with a half-size
// 540 x 960 target. Screenshot tests build or load a scene, step the engine and ask for a picture.
// The demo test reads that picture back and finds the pixels to inspect by sending world points
// through the camera and then the letterbox.
struct LetterboxCase {
    const char* name;
    int windowW, windowH;
    int windowX, windowY;  // a window pixel
    float logicalX, logicalY;
};

TEST(Letterbox, WindowPixelsMapToLogicalScreenThroughTheBars) {
    const LetterboxCase cases[] = {
        // Exactly half size: no bars.
        {"portrait half, top-left", 540, 960, 0, 0, 0, 1920},
        {"portrait half, centre", 540, 960, 270, 480, 540, 960},
        {"portrait half, bottom-right", 540, 960, 540, 960, 1080, 0},
        // Wide window 1920 x 960: scale 0.5, bars of 690 px left and right.
        {"wide, left edge of screen", 1920, 960, 690, 0, 0, 1920},
        {"wide, centre", 1920, 960, 960, 480, 540, 960},
        {"wide, in the left bar", 1920, 960, 345, 480, -690, 960},
        // Tall window 540 x 1200: scale 0.5, bars of 120 px above and below.
        {"tall, top of screen", 540, 1200, 0, 120, 0, 1920},
        {"tall, centre", 540, 1200, 270, 600, 540, 960},
        {"tall, bottom of screen", 540, 1200, 540, 1080, 1080, 0},
        {"tall, in the top bar", 540, 1200, 270, 60, 540, 2040},
    };
    // Window y runs down while logical y runs up. For the tall window's top bar, (60 - 120) / 0.5
    // = -120, and 1920 + 120 = 2040. Points in the bars are not clamped, which is what lets
    // ToTarget return to the same window pixel.
    for (const auto& c : cases) {
        Letterbox b = Letterbox::Fit(c.windowW, c.windowH);
        vec2 p = b.ToLogical(static_cast<float>(c.windowX), static_cast<float>(c.windowY));
        EXPECT_NEAR(p.x, c.logicalX, 0.01f) << c.name;
        EXPECT_NEAR(p.y, c.logicalY, 0.01f) << c.name;
        vec2 back = b.ToTarget(p);
        EXPECT_NEAR(back.x, static_cast<float>(c.windowX), 0.01f) << c.name;
        EXPECT_NEAR(back.y, static_cast<float>(c.windowY), 0.01f) << c.name;
    }
    Letterbox wide = Letterbox::Fit(1920, 960);
    // The picture is 1080 * 0.5 = 540 wide, so each side bar is (1920 - 540) / 2 = 690.
    EXPECT_EQ(wide.offsetX, 690);
    EXPECT_EQ(wide.offsetY, 0);
    EXPECT_EQ(wide.width, 540);
    Letterbox tall = Letterbox::Fit(540, 1200);
    EXPECT_EQ(tall.offsetX, 0);
    EXPECT_EQ(tall.offsetY, 120);
    EXPECT_EQ(tall.height, 960);
}

class RendererTest : public test::EngineFixture {
protected:
    // gtest builds a new fixture object for each test, so registration runs repeatedly in one
    // process and has to tolerate that.
    RendererTest() { RegisterEngineComponents(); }
    // The process id in the folder name keeps test processes running at the same time from
    // overwriting each other's pictures. The folder is created on demand, since the callers pass
    // the path straight on for writing.
    std::string TempFile(const char* name) {
        auto dir = std::filesystem::temp_directory_path() / ("gemwake_render_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }
    // Pixel (x, y) of a 32-bit surface as ARGB.
    static Uint32 PixelAt(SDL_Surface* s, int x, int y) {
        // Pitch is in bytes, so the row offset is added to a byte pointer before the cast. There
        // is no range check; x and y must lie inside the surface.
        return *reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4);
    }
};

TEST_F(RendererTest, HeadlessOffscreenSizeFollowsTheLetterbox) {
    EXPECT_TRUE(engine.renderer().headless());
    EXPECT_EQ(engine.renderer().window(), nullptr);
    // Half scale means a 540 x 960 target, which is why (270, 480) below is the logical centre.
    EXPECT_FLOAT_EQ(engine.renderer().letterbox().scale, 0.5f);
    vec2 p = engine.renderer().WindowToLogical(270, 480);
    EXPECT_NEAR(p.x, 540, 0.01f);
    EXPECT_NEAR(p.y, 960, 0.01f);
    engine.renderer().SetOffscreenSize(1080, 1920);
    EXPECT_FLOAT_EQ(engine.renderer().letterbox().scale, 1.0f);
    // A zero width is rejected with an exception, as no scale could be derived from it.
    EXPECT_THROW(engine.renderer().SetOffscreenSize(0, 10), EngineError);
}

TEST_F(RendererTest, HeadlessFramesDrawNothingUntilAScreenshotIsAsked) {
    auto& cam = scene().CreateObject("Cam");
    cam.transform().SetPosition({0, 0, -10});
    cam.AddComponent<Camera>();
    auto& o = scene().CreateObject("Gem");
    o.AddComponent<SpriteRenderer>().sprite = Asset<Sprite>::Load("sprites/gems/gem.svg");
    Step(5);
    // Stepping without a window skips drawing, so the count stays at zero although a sprite is in
    // the scene. The screenshot then draws its single quad.
    EXPECT_EQ(engine.renderer().quadsDrawnLastFrame(), 0u);
    std::string file = TempFile("one.png"), error;
    ASSERT_TRUE(engine.renderer().Screenshot(file, error)) << error;
    EXPECT_EQ(engine.renderer().quadsDrawnLastFrame(), 1u);
}

TEST_F(RendererTest, ScreenshotToAnUnwritablePlaceFailsWithTheFileName) {
    std::string error;
    EXPECT_FALSE(engine.renderer().Screenshot("/nonexistent-dir/x/shot.png", error));
    EXPECT_NE(error.find("/nonexistent-dir/x/shot.png"), std::string::npos) << error;
    // An empty file name is reported as a failure too, not as an exception.
    EXPECT_FALSE(engine.renderer().Screenshot("", error));
}

TEST_F(RendererTest, DemoSceneScreenshotShowsItsSprites) {
    SceneFile::LoadFileInto(scene(), std::string(GEMWAKE_FIXTURE_DIR) + "/scenes/RenderDemo.json");
    Step(1);
    // Setting the environment variable sends the picture to a path of the caller's choice, where
    // it can be looked at after the run.
    std::string file =
        std::getenv("GEMWAKE_KEEP_SCREENSHOT") ? std::getenv("GEMWAKE_KEEP_SCREENSHOT") : TempFile("RenderDemo.png");
    std::string error;
    ASSERT_TRUE(engine.renderer().Screenshot(file, error)) << error;
    ASSERT_TRUE(std::filesystem::exists(file));

    // Read it back through the sprite loader (PNG), which reads content: the shot's folder is
    // the content folder for that.
    const std::string previousRoot = Content::Root();
    // The folder is made absolute because the file may have been given as a relative path; the
    // load below then uses the bare file name.
    Content::SetRoot(std::filesystem::absolute(file).parent_path().string());
    auto shot = Sprite::Load(std::filesystem::path(file).filename().string());
    // Restored before the assertions, since a failing ASSERT leaves the test at once and would
    // keep the changed root for later tests.
    Content::SetRoot(previousRoot);
    ASSERT_EQ(shot->pixelWidth(), 540);
    ASSERT_EQ(shot->pixelHeight(), 960);
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    Letterbox box = engine.renderer().letterbox();

    // The obelisk shaft is drawn over the water, untinted: where the sprite has a patch of one
    // opaque colour, the screenshot shows that colour.
    GameObject* shaft = scene().Find("Obelisk/Shaft");
    ASSERT_NE(shaft, nullptr);
    auto sprite = shaft->GetComponent<SpriteRenderer>()->sprite;
    SDL_Surface* art = sprite->surface();
    int fx = -1, fy = -1;
    // Looks for the centre of a 17 x 17 block of one colour. The margin of 8 keeps the neighbour
    // reads inside the art, and fx turning non-negative ends both loops. A block this wide leaves
    // room for scaling and rounding without picking up another colour.
    for (int y = 8; y < art->h - 8 && fx < 0; ++y)
        for (int x = 8; x < art->w - 8 && fx < 0; ++x) {
            Uint32 c = PixelAt(art, x, y);
            // Full alpha is required, or the water behind would mix into the result.
            bool uniform = (c >> 24) == 0xff;
            for (int dy = -8; dy <= 8 && uniform; ++dy)
                for (int dx = -8; dx <= 8 && uniform; ++dx) uniform = PixelAt(art, x + dx, y + dy) == c;
            if (uniform) fx = x, fy = y;
        }
    ASSERT_GE(fx, 0) << "the test needs a patch of one opaque colour in the sprite";
    Uint32 expected = PixelAt(art, fx, fy);
    // Turns an art pixel into a point relative to the sprite's centre. The 0.5 aims at the middle
    // of the pixel, and y is flipped because image rows run down. For example, column 150 at 100
    // pixels per unit in a sprite 2 units wide gives 1.505 - 1 = 0.505.
    vec3 local((fx + 0.5f) / sprite->pixelsPerUnit() - sprite->size().x / 2,
               sprite->size().y / 2 - (fy + 0.5f) / sprite->pixelsPerUnit(), 0);
    // The point goes from local to world, then to the logical screen, then to a screenshot pixel;
    // the vec2 drops the depth.
    vec2 px = box.ToTarget(vec2(cam->WorldToScreen(shaft->transform().TransformPoint(local))));
    Uint32 got = PixelAt(shot->surface(), static_cast<int>(px.x), static_cast<int>(px.y));
    // Compares red, green and blue separately and allows 6 steps of 255 for rounding in drawing
    // and scaling.
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xff), static_cast<int>((expected >> shift) & 0xff), 6)
            << std::hex << "got " << got << " expected " << expected;

    // The tinted gem takes its tint: gold, red over blue.
    GameObject* gem = scene().Find("Gems/Gem Gold");
    vec2 gp = box.ToTarget(vec2(cam->WorldToScreen(gem->transform().position())));
    Uint32 g = PixelAt(shot->surface(), static_cast<int>(gp.x), static_cast<int>(gp.y));
    // Tests the balance of the channels, not an exact colour, because the tint is combined with
    // the gem's own art.
    EXPECT_GT((g >> 16) & 0xff, (g & 0xff) + 60) << std::hex << g;

    // Off the sprites, the path tile map shows (not the camera's background colour).
    vec2 tp = box.ToTarget(vec2(cam->WorldToScreen({-4.5f, 8.5f, 0})));
    Uint32 t = PixelAt(shot->surface(), static_cast<int>(tp.x), static_cast<int>(tp.y));
    // Packed as opaque ARGB, the same layout PixelAt returns, so the two can be compared directly.
    Uint32 bg = 0xff000000u | (13u << 16) | (26u << 8) | 51u;
    EXPECT_NE(t, bg);
    EXPECT_GT(engine.renderer().quadsDrawnLastFrame(), 20u);
    AssetCache<Sprite>::Erase(file);
}

}  // namespace
}  // namespace gw
