#pragma once
// One frame being drawn: the projection from world space to target pixels, the camera's view
// volume for culling, and a batch of textured quads sent to SDL_RenderGeometry per texture run.
#include <array>
#include <memory>

#include "engine/math/Bounds.h"
#include "engine/math/Math.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace gw {

class Camera;
struct Letterbox;

struct DrawTarget {
    SDL_Renderer* renderer = nullptr;
    mat4 worldToPixel{1.0f};  // world point to target pixel (x, y); z = depth in front of the camera
    std::array<Plane, 6> planes{};
    bool cull = true;
    size_t quads = 0;
    float pixelsPerUnit = 1;  // target pixels a world unit covers (sprites are rasterised to it)

    DrawTarget(SDL_Renderer* r, const Camera& camera, const Letterbox& box);
    ~DrawTarget();
    DrawTarget(const DrawTarget&) = delete;
    DrawTarget& operator=(const DrawTarget&) = delete;

    bool Visible(const Bounds& b) const;
    // A quad with local corners (x0, y0)-(x1, y1) in the plane z = 0 of `localToWorld`, skipped
    // when culled. Corners are pushed unless the view test rejects their bounds.
    void Quad(SDL_Texture* texture, const mat4& localToWorld, vec2 min, vec2 max, const Color& tint, bool flipX,
              bool flipY);
    void Flush();

private:
    struct Batch;  // SDL's vertices, kept out of this header
    SDL_Texture* texture_ = nullptr;
    std::unique_ptr<Batch> batch_;
};

// World AABB of the quad (min..max at z = 0) under `m`.
Bounds QuadBounds(const mat4& m, vec2 min, vec2 max);

}  // namespace gw
