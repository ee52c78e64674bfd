#pragma once
// An image loaded from content/sprites (SVG or PNG). The pixels stay in memory as an SDL surface,
// so sprites load without a window or renderer (tests, template checks); textures are made on
// first use for each SDL renderer and kept until that renderer lets them go.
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
    int pixelWidth() const;
    int pixelHeight() const;
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    // Size in world units (pixels / pixelsPerUnit); the pivot is the centre.
    vec2 size() const { return {pixelWidth() / pixelsPerUnit_, pixelHeight() / pixelsPerUnit_}; }
    SDL_Surface* surface() const { return surface_; }

    // The texture for `renderer`, made on first use.
    SDL_Texture* Texture(SDL_Renderer* renderer) const;
    // Destroys every sprite's texture for `renderer`; call before destroying it.
    static void ReleaseTextures(SDL_Renderer* renderer);

private:
    Sprite(SDL_Surface* surface, std::string name, float ppu);
    SDL_Surface* surface_;
    std::string name_;
    float pixelsPerUnit_;
    mutable std::map<SDL_Renderer*, SDL_Texture*> textures_;
};

}  // namespace gw
