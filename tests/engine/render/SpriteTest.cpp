// Sprites rasterise nothing until pixels are wanted, then at the size they are drawn at; the size
// read without rasterising is the one rasterising gives.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>

#include "engine/core/Content.h"
#include "engine/render/Sprite.h"
#include "tests/support/CaseName.h"

namespace gw {
namespace {

// Checks when a sprite turns its source into pixels and which sizes it reports. The vector images
// found under the sprites folder become the parameters of one test, which compares each reported
// size with a separate decode by SDL_image. The other tests draw through a software renderer onto
// a small in-memory surface, so they need no window, and they judge the work done by texture sizes
// and the growth in resident bytes.
std::vector<std::string> ContentSvgs() {
    std::vector<std::string> out;
    const std::filesystem::path root = Content::FullPath("sprites");
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.path().extension() == ".svg") out.push_back("sprites/" + e.path().lexically_relative(root).string());
    // Directory iteration has no specified order, so sorting keeps the order of the cases the same
    // between runs.
    std::sort(out.begin(), out.end());
    return out;
}

class EverySvg : public ::testing::TestWithParam<std::string> {};

TEST_P(EverySvg, ReadsTheSizeRasterisingWouldGiveWithoutRasterising) {
    auto sprite = Sprite::Load(GetParam());
    // Checked before surface() is called, because that call leaves the sprite rasterised.
    EXPECT_FALSE(sprite->rasterised());
    SDL_Surface* decoded = IMG_Load(Content::FullPath(GetParam()).c_str());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(sprite->pixelWidth(), decoded->w);
    EXPECT_EQ(sprite->pixelHeight(), decoded->h);
    SDL_FreeSurface(decoded);
    ASSERT_NE(sprite->surface(), nullptr);
    EXPECT_EQ(sprite->surface()->w, sprite->pixelWidth());
    EXPECT_TRUE(sprite->rasterised());
}

INSTANTIATE_TEST_SUITE_P(Content, EverySvg, ::testing::ValuesIn(ContentSvgs()),
                         [](const auto& info) { return test::CaseName(info.param); });

class SpriteRaster : public ::testing::Test {
protected:
    void SetUp() override {
        target_ = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer_ = SDL_CreateSoftwareRenderer(target_);
        ASSERT_NE(renderer_, nullptr);
    }
    void TearDown() override {
        // Textures belong to their renderer, so they go while it still exists; the renderer draws
        // into target_, so the surface goes last.
        Sprite::ReleaseTextures(renderer_);
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(target_);
    }
    static std::pair<int, int> Size(SDL_Texture* t) {
        int w = 0, h = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
        return {w, h};
    }
    SDL_Surface* target_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

TEST_F(SpriteRaster, ATextureIsRasterisedOnceAtTheSizeItIsDrawnAt) {
    auto sprite = Sprite::Load("sprites/course/water_a.svg");  // 384 x 384
    // The count is static and may include other sprites, so only its growth from here is compared.
    const size_t before = Sprite::ResidentBytes();
    SDL_Texture* half = sprite->Texture(renderer_, 0.5f);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(Size(half), std::make_pair(192, 192));
    EXPECT_EQ(Sprite::ResidentBytes() - before, 192u * 192u * 4u) << "no surface is kept beside the texture";
    EXPECT_EQ(sprite->Texture(renderer_, 0.5f), half);
    // 0.55 asks for about 211 pixels, a tenth more than the 192 held, and still gets the same
    // texture.
    EXPECT_EQ(sprite->Texture(renderer_, 0.55f), half) << "a little larger is drawn from the same pixels";
    SDL_Texture* larger = sprite->Texture(renderer_, 1.0f);
    EXPECT_EQ(Size(larger), std::make_pair(384, 384)) << "clearly larger is rasterised again";
    // The growth is the 384 texture alone, so the 192 one is no longer counted and `half` must not
    // be used from here on.
    EXPECT_EQ(Sprite::ResidentBytes() - before, 384u * 384u * 4u);
}

TEST_F(SpriteRaster, ImagesThatAreNotSvgKeepTheirPixelsAndScaleWhenDrawn) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 10, 20, 32, SDL_PIXELFORMAT_ARGB8888);
    auto sprite = Sprite::FromSurface(s, "generated");
    EXPECT_TRUE(sprite->rasterised());
    // A scale of 3 would make 30 x 60 if it were applied to the pixels; the texture stays at the
    // surface's own size.
    EXPECT_EQ(Size(sprite->Texture(renderer_, 3.0f)), std::make_pair(10, 20));
}

}  // namespace
}  // namespace gw
