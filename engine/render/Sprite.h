#pragma once
// An image loaded from content/sprites (SVG or PNG). Loading an SVG reads the file and its size and
// rasterises nothing: a headless run that takes no screenshot never spends time or memory on
// pixels. A texture is rasterised on first use for each SDL renderer at the size it is drawn at
// (the renderer says how many of its pixels a sprite pixel covers), and kept until that renderer
// lets it go; the pixels as a surface are made only when asked for (surface()). PNGs and
// generated images keep their surface.
//
// Load may run on any thread (it reads a file and keeps bytes); rasterising happens where the
// pixels are asked for, under the sprite's own lock.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/scene/Asset.h"
#include "engine/math/Math.h"

struct SDL_Surface;
struct SDL_Texture;
struct SDL_Renderer;

namespace gw {

class Sprite {
public:
    static constexpr float kPixelsPerUnit = 100.0f;

    // Throws ContentError naming the file when it is missing or not an image.
    static std::shared_ptr<Sprite> Load(const std::string& contentPath);
    // Takes ownership of `surface` (tests, generated images).
    static std::shared_ptr<Sprite> FromSurface(SDL_Surface* surface, std::string name,
                                               float pixelsPerUnit = kPixelsPerUnit);

    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;
    ~Sprite();

    const std::string& name() const { return name_; }
    // The image's own size in pixels (an SVG's width and height), rasterised or not.
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    // Size in world units (pixels / pixelsPerUnit); the pivot is the centre.
    vec2 size() const { return {pixelWidth() / pixelsPerUnit_, pixelHeight() / pixelsPerUnit_}; }
    // The pixels at the image's own size, rasterised on first call and kept; nullptr if the SVG
    // cannot be rasterised.
    SDL_Surface* surface() const;
    bool rasterised() const;

    // The texture for `renderer`, made on first use with each sprite pixel covering `scale`
    // target pixels (an SVG is rasterised at that size; other images are scaled when drawn). A
    // later use at a clearly larger scale rasterises it again, larger.
    SDL_Texture* Texture(SDL_Renderer* renderer, float scale = 1.0f) const;
    // Destroys every sprite's texture for `renderer`; call before destroying it.
    static void ReleaseTextures(SDL_Renderer* renderer);
    // Bytes of pixels every live sprite holds now, in surfaces and textures (4 a pixel).
    static size_t ResidentBytes();

private:
    Sprite(SDL_Surface* surface, std::string name, float ppu);
    Sprite(std::string svg, int width, int height, std::string name, float ppu);
    SDL_Surface* Rasterise(int width, int height) const;
    size_t Bytes() const;

    struct Tex {
        SDL_Texture* texture = nullptr;
        float scale = 1;
        int width = 0, height = 0;
    };
    mutable std::mutex mutex_;
    mutable SDL_Surface* surface_ = nullptr;
    std::string svg_;  // the SVG's text while it may still be rasterised
    int width_ = 0, height_ = 0;
    std::string name_;
    float pixelsPerUnit_;
    mutable std::map<SDL_Renderer*, Tex> textures_;
};

}  // namespace gw
