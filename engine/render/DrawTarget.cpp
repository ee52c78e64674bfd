#include "engine/render/DrawTarget.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Transform.h"

namespace gw {

DrawTarget::DrawTarget(SDL_Renderer* r, const Camera& camera, const Letterbox& box) : renderer(r) {
    const Transform& t = camera.transform();
    mat4 cameraToWorld = glm::translate(mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
    vec2 h = camera.halfExtents();
    float halfW = 0.5f * kLogicalWidth * box.scale, halfH = 0.5f * kLogicalHeight * box.scale;
    mat4 toPixel(1.0f);
    toPixel[0][0] = halfW / h.x;
    toPixel[1][1] = -halfH / h.y;  // target rows grow downwards
    toPixel[3][0] = static_cast<float>(box.offsetX) + halfW;
    toPixel[3][1] = static_cast<float>(box.offsetY) + halfH;
    worldToPixel = toPixel * glm::inverse(cameraToWorld);
    camera.CalculateFrustumPlanes(planes);
    vertices_.reserve(4096);
    indices_.reserve(6144);
}

bool DrawTarget::Visible(const Bounds& b) const { return !cull || Camera::TestPlanesAABB(planes, b); }

Bounds QuadBounds(const mat4& m, vec2 mn, vec2 mx) {
    vec3 c = vec3(m * vec4((mn + mx) * 0.5f, 0, 1));
    vec2 e = (mx - mn) * 0.5f;
    // Extents of a transformed box: |M| times the local extents.
    vec3 ax = vec3(m[0]) * e.x, ay = vec3(m[1]) * e.y;
    return Bounds(c, glm::abs(ax) + glm::abs(ay));
}

static Uint8 ToByte(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

void DrawTarget::Quad(SDL_Texture* texture, const mat4& l2w, vec2 mn, vec2 mx, const Color& tint, bool flipX,
                      bool flipY) {
    if (!texture || tint.a <= 0) return;
    if (cull && !Camera::TestPlanesAABB(planes, QuadBounds(l2w, mn, mx))) return;
    if (texture != texture_) {
        Flush();
        texture_ = texture;
    }
    mat4 m = worldToPixel * l2w;
    SDL_Color col{ToByte(tint.r), ToByte(tint.g), ToByte(tint.b), ToByte(tint.a)};
    float u0 = flipX ? 1.0f : 0.0f, u1 = 1.0f - u0;
    float v0 = flipY ? 1.0f : 0.0f, v1 = 1.0f - v0;  // v0 at the top edge (max y)
    const vec2 corners[4] = {{mn.x, mx.y}, {mx.x, mx.y}, {mx.x, mn.y}, {mn.x, mn.y}};
    const SDL_FPoint uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    int base = static_cast<int>(vertices_.size());
    for (int i = 0; i < 4; ++i) {
        vec4 p = m * vec4(corners[i], 0, 1);
        vertices_.push_back(SDL_Vertex{SDL_FPoint{p.x, p.y}, col, uv[i]});
    }
    const int tri[6] = {0, 1, 2, 0, 2, 3};
    for (int i : tri) indices_.push_back(base + i);
    ++quads;
    // Keep batches small enough for the software rasteriser's per-call buffers.
    if (vertices_.size() >= 4096) Flush();
}

void DrawTarget::Flush() {
    if (!vertices_.empty())
        SDL_RenderGeometry(renderer, texture_, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                           static_cast<int>(indices_.size()));
    vertices_.clear();
    indices_.clear();
}

}  // namespace gw
