/*
 * Gathers tinted quads into one vertex and index batch and draws it with SDL_RenderGeometry. The
 * constructor works out the world-to-pixel matrix and the culling planes from the camera as it
 * stands then. Quad() appends to the batch, which is flushed when the texture changes or it grows
 * full. The destructor draws nothing, so the last quads need a Flush() from the caller.
 */
#include "engine/render/DrawTarget.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Transform.h"

namespace gw {

struct DrawTarget::Batch {
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
};

DrawTarget::DrawTarget(SDL_Renderer* r, const Camera& camera, const Letterbox& box)
    : renderer(r), batch_(std::make_unique<Batch>()) {
    const Transform& t = camera.transform();
    // Position and rotation only: scaling the camera's object does not zoom the view.
    mat4 cameraToWorld = glm::translate(mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
    vec2 h = camera.halfExtents();
    float halfW = 0.5f * kLogicalWidth * box.scale, halfH = 0.5f * kLogicalHeight * box.scale;
    mat4 toPixel(1.0f);
    // At a box scale of 0.5 the half sizes are 270 and 480 px; with an orthographic size of 9.6
    // both axes come to 50 px per unit.
    toPixel[0][0] = halfW / h.x;
    toPixel[1][1] = -halfH / h.y;  // target rows grow downwards
    pixelsPerUnit = halfH / h.y;
    toPixel[3][0] = static_cast<float>(box.offsetX) + halfW;
    toPixel[3][1] = static_cast<float>(box.offsetY) + halfH;
    worldToPixel = toPixel * glm::inverse(cameraToWorld);
    camera.CalculateFrustumPlanes(planes);
    // Room for 1024 quads, at 4 vertices and 6 indices each.
    batch_->vertices.reserve(4096);
    batch_->indices.reserve(6144);
}

DrawTarget::~DrawTarget() = default;

bool DrawTarget::Visible(const Bounds& b) const { return !cull || Camera::TestPlanesAABB(planes, b); }

Bounds QuadBounds(const mat4& m, vec2 mn, vec2 mx) {
    vec3 c = vec3(m * vec4((mn + mx) * 0.5f, 0, 1));
    vec2 e = (mx - mn) * 0.5f;
    // Extents of a transformed box: |M| times the local extents.
    vec3 ax = vec3(m[0]) * e.x, ay = vec3(m[1]) * e.y;
    // A quad with half sizes of 1 turned 45 degrees about z gets extents of about 1.41 in x and y.
    return Bounds(c, glm::abs(ax) + glm::abs(ay));
}

// Clamped first, since converting an out-of-range float to Uint8 is undefined; adding 0.5 rounds
// to nearest, so 0.5 gives 128.
static Uint8 ToByte(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

void DrawTarget::Quad(SDL_Texture* texture, const mat4& l2w, vec2 mn, vec2 mx, const Color& tint, bool flipX,
                      bool flipY) {
    if (!texture || tint.a <= 0) return;
    if (cull && !Camera::TestPlanesAABB(planes, QuadBounds(l2w, mn, mx))) return;
    if (texture != texture_) {
        // The waiting vertices belong to the old texture, so they must be drawn before texture_
        // changes.
        Flush();
        texture_ = texture;
    }
    mat4 m = worldToPixel * l2w;
    SDL_Color col{ToByte(tint.r), ToByte(tint.g), ToByte(tint.b), ToByte(tint.a)};
    float u0 = flipX ? 1.0f : 0.0f, u1 = 1.0f - u0;
    float v0 = flipY ? 1.0f : 0.0f, v1 = 1.0f - v0;  // v0 at the top edge (max y)
    const vec2 corners[4] = {{mn.x, mx.y}, {mx.x, mx.y}, {mx.x, mn.y}, {mn.x, mn.y}};
    const SDL_FPoint uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    std::vector<SDL_Vertex>& vertices = batch_->vertices;
    // Taken before the corners are pushed: the second quad of a batch starts at 4 and its indices
    // are 4, 5, 6, 4, 6, 7.
    int base = static_cast<int>(vertices.size());
    for (int i = 0; i < 4; ++i) {
        vec4 p = m * vec4(corners[i], 0, 1);
        vertices.push_back(SDL_Vertex{SDL_FPoint{p.x, p.y}, col, uv[i]});
    }
    const int tri[6] = {0, 1, 2, 0, 2, 3};
    for (int i : tri) batch_->indices.push_back(base + i);
    ++quads;
    // Keep batches small enough for the software rasteriser's per-call buffers.
    if (vertices.size() >= 4096) Flush();
}

void DrawTarget::Flush() {
    std::vector<SDL_Vertex>& vertices = batch_->vertices;
    std::vector<int>& indices = batch_->indices;
    if (!vertices.empty())
        SDL_RenderGeometry(renderer, texture_, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                           static_cast<int>(indices.size()));
    // Clearing keeps the capacity, so later batches reuse the same memory.
    vertices.clear();
    indices.clear();
}

}  // namespace gw
