// Drawing canvases into a software target: images with their tint and button state, text with
// SDL_ttf, re-rendered only when what it shows changes.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiDraw.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Canvas.h"
#include "tests/support/EngineFixture.h"

namespace gw {
namespace {

// Draws a small UI into a half-size software surface and reads pixels back to see what landed
// where. The fixture owns the surface, its renderer and one root canvas; tests hang elements under
// that canvas, call Draw, then sample by logical point through At or LitPixelsIn. Every Draw
// clears first, so a sample shows only the latest state of the scene. The screenshot test at the
// end takes the other path: the engine's own renderer writes a PNG, which is loaded and sampled in
// target pixels.
class UiDrawTest : public test::EngineFixture {
protected:
    // Half size: 540 x 960 target, scale 0.5.
    UiDrawTest() {
        // RGBA32 means four bytes a pixel, which At relies on when it indexes the pixels as
        // Uint32.
        surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_RGBA32);
        renderer = SDL_CreateSoftwareRenderer(surface);
        canvas = &scene().CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
    }
    ~UiDrawTest() override {
        // Textures belong to the renderer that made them, so they go first, then the renderer,
        // then the surface it draws into.
        Sprite::ReleaseTextures(renderer);
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    void Draw() {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        DrawUi(scene(), renderer, 0.5f, 0, 0);
        // SDL may queue draw calls; presenting flushes them into the surface before At reads it.
        SDL_RenderPresent(renderer);
    }
    // Pixel at a logical point.
    SDL_Color At(vec2 logical) const {
        // Logical y goes up while surface rows go down, so y is flipped before scaling: {540, 960}
        // reads column 270, row 480. The point must have x from 0 to below 1080 and y above 0 up
        // to 1920, since y = 0 would already be row 960, one past the last.
        int x = static_cast<int>(logical.x * 0.5f), y = static_cast<int>((1920 - logical.y) * 0.5f);
        // Pitch is the row length in bytes, hence the division by 4 to step in whole pixels.
        Uint32 p = static_cast<Uint32*>(surface->pixels)[y * (surface->pitch / 4) + x];
        SDL_Color c;
        SDL_GetRGBA(p, surface->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    }
    // Without a parent the element goes under the fixture's canvas. Anchors and pivot keep their
    // defaults, which the tests take to mean centred: {400, 400} covers x 340..740, y 760..1160.
    GameObject& Element(const char* name, vec2 size, GameObject* parent = nullptr) {
        GameObject& o = scene().CreateObject(name, parent ? parent : canvas);
        o.AddComponent<UiRect>().sizeDelta = size;
        return o;
    }
    int LitPixelsIn(vec2 min, vec2 max) const {
        int n = 0;
        // Two logical units are one surface pixel at this scale, so each pixel is sampled once;
        // the max edges are left out. Only red is tested, so the text must have a strong red part
        // to count.
        for (float y = min.y; y < max.y; y += 2)
            for (float x = min.x; x < max.x; x += 2)
                if (At({x, y}).r > 128) ++n;
        return n;
    }

    SDL_Surface* surface;
    SDL_Renderer* renderer;
    GameObject* canvas;
};

TEST_F(UiDrawTest, ImagesDrawInHierarchyOrderWithTheirTint) {
    GameObject& back = Element("Back", {400, 400});
    back.AddComponent<Image>().color = {1, 0, 0, 1};
    GameObject& front = Element("Front", {200, 200});
    front.AddComponent<Image>().color = {0, 0, 1, 1};
    Draw();
    // Front covers x 440..640, y 860..1060, so the centre lies in both images while {380, 800}
    // lies in Back alone.
    SDL_Color centre = At({540, 960}), edge = At({380, 800});
    EXPECT_EQ(centre.b, 255);
    EXPECT_EQ(centre.r, 0);
    EXPECT_EQ(edge.r, 255);
    EXPECT_EQ(At({100, 100}).r, 0);  // outside both
    // With Front hidden the red beneath must show again at the same point.
    front.SetActive(false);
    Draw();
    EXPECT_EQ(At({540, 960}).r, 255);
}

TEST_F(UiDrawTest, ButtonStateTintsItsImage) {
    GameObject& b = Element("Button", {400, 200});
    // A white image leaves the button's tint as the only thing that changes the pixel.
    b.AddComponent<Image>().color = {1, 1, 1, 1};
    auto& button = b.AddComponent<Button>();
    button.disabledColor = {0.5f, 0.5f, 0.5f, 1};
    Draw();
    EXPECT_EQ(At({540, 960}).g, 255);
    button.interactable = false;
    Draw();
    // Half of 255 is 127.5, so the tolerance covers rounding either way. No engine frame runs
    // between the two draws.
    EXPECT_NEAR(At({540, 960}).g, 128, 2);
}

TEST_F(UiDrawTest, TextIsDrawnAndRenderedAgainOnlyWhenItChanges) {
    GameObject& label = Element("Label", {1000, 300});
    auto& text = label.AddComponent<Text>();
    text.text = "HELLO";
    text.fontSize = 160;
    text.alignment = TextAlignment::MiddleCenter;
    text.color = {1, 1, 1, 1};
    // The count is compared with this starting value, so renders made earlier do not matter.
    size_t before = UiTextRenders();
    Draw();
    EXPECT_EQ(UiTextRenders(), before + 1);
    EXPECT_GT(LitPixelsIn({40, 810}, {1040, 1110}), 50);
    // This band lies above the label's top edge at 1110, so nothing may spill there.
    EXPECT_EQ(LitPixelsIn({40, 1300}, {1040, 1500}), 0);
    Draw();
    text.color = {1, 0.2f, 0.2f, 1};  // a tint, no new image
    Draw();
    // Three draws so far, one with nothing changed and one with a new colour, must still add up to
    // a single render.
    EXPECT_EQ(UiTextRenders(), before + 1);
    text.text = "BYE";
    Draw();
    EXPECT_EQ(UiTextRenders(), before + 2);
}

TEST_F(UiDrawTest, LongTextWrapsToTheRectWidth) {
    GameObject& label = Element("Label", {300, 1000});
    auto& text = label.AddComponent<Text>();
    text.text = "one two three four five six";
    text.fontSize = 60;
    text.alignment = TextAlignment::UpperLeft;
    Draw();
    // Rect x 390..690, y 460..1460: wrapped lines stay inside its width and go down several lines.
    EXPECT_GT(LitPixelsIn({390, 1300}, {690, 1460}), 20);
    // This band starts 260 below the rect's top, far beyond one line at size 60, so lit pixels
    // here mean the text wrapped.
    EXPECT_GT(LitPixelsIn({390, 1000}, {690, 1200}), 20);
    EXPECT_EQ(LitPixelsIn({700, 460}, {1080, 1460}), 0);
}

}  // namespace
}  // namespace gw

#include <SDL_image.h>

#include <filesystem>

#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"

namespace gw {
namespace {

// The renderer draws the UI over the world in its screenshots.
TEST_F(UiDrawTest, HeadlessScreenshotShowsTheUi) {
    GameObject& cam = scene().CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.transform().SetPosition({0, 0, -10});
    cam.AddComponent<Camera>();
    GameObject& bar = Element("Bar", {0, 200});
    auto& r = *bar.GetComponent<UiRect>();
    // Anchors along the parent's top edge with the pivot at the top make the bar as wide as the
    // screen and 200 high, y 1720..1920. The zero in its size adds nothing to the anchored width.
    r.anchorMin = {0, 1};
    r.anchorMax = {1, 1};
    r.pivot = {0.5f, 1};
    bar.AddComponent<Image>().color = {0, 1, 0, 1};
    GameObject& label = Element("Label", {1000, 300});
    auto& text = label.AddComponent<Text>();
    text.text = "Gemwake 123";
    text.fontSize = 120;
    text.bold = true;
    text.alignment = TextAlignment::MiddleCenter;
    text.color = {1, 1, 0, 1};
    std::string file = (std::filesystem::temp_directory_path() / "gemwake_ui_screenshot.png").string();
    std::string err;
    ASSERT_TRUE(engine.renderer().Screenshot(file, err)) << err;
    SDL_Surface* png = IMG_Load(file.c_str());
    ASSERT_NE(png, nullptr) << IMG_GetError();
    // A loaded PNG may have another pixel layout; converting it makes the four-byte reads below
    // valid.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(png);
    // Takes pixels of the shot with y going down, unlike At, so callers convert logical points
    // first.
    auto pixel = [&](int x, int y) {
        Uint32 p = static_cast<Uint32*>(rgba->pixels)[y * (rgba->pitch / 4) + x];
        SDL_Color c;
        SDL_GetRGBA(p, rgba->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    };
    // The bar covers the top 200 logical px: the top rows of the shot are green.
    Letterbox box = Letterbox::Fit(rgba->w, rgba->h);
    // The letterbox is fitted to the shot's real size, so the test does not depend on which
    // resolution was written.
    vec2 inBar = box.ToTarget({540, 1850});
    SDL_Color c = pixel(static_cast<int>(inBar.x), static_cast<int>(inBar.y));
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.r, 0);
    // Some yellow text in the middle band.
    int yellow = 0;
    // The corner with the higher logical y comes first because rows go down: a.y must be the
    // smaller row or the loop counts nothing. The two corners are those of the label's rect.
    vec2 a = box.ToTarget({40, 1110}), b = box.ToTarget({1040, 810});
    for (int y = static_cast<int>(a.y); y < static_cast<int>(b.y); ++y)
        for (int x = static_cast<int>(a.x); x < static_cast<int>(b.x); ++x)
            if (SDL_Color p = pixel(x, y); p.r > 200 && p.g > 200 && p.b < 80) ++yellow;
    EXPECT_GT(yellow, 100);
    SDL_FreeSurface(rgba);
}

}  // namespace
}  // namespace gw
