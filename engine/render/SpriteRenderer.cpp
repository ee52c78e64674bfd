#include "engine/render/SpriteRenderer.h"

#include <atomic>

#include "engine/core/Log.h"
#include "engine/scene/Fields.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawTarget.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"

namespace gw {

// ---- RendererComponent ---------------------------------------------------------------------

namespace {
std::atomic<uint64_t> g_serial{0};
}

RendererComponent::RendererComponent() : serial_(g_serial++) {}

RendererComponent::~RendererComponent() {
    if (registeredWith_) registeredWith_->Unregister(this);
}

void RendererComponent::OnEnable() {
    if (Renderer* r = FindService<Renderer>()) r->Register(this);
}

void RendererComponent::OnDisable() {
    if (registeredWith_) registeredWith_->Unregister(this);
}

bool RendererComponent::isVisible() const {
    if (!isActiveAndEnabled()) return false;
    const Camera* cam = Camera::main();
    return cam && cam->IsVisible(bounds());
}

// ---- SpriteRenderer ------------------------------------------------------------------------

void SpriteRenderer::Describe(Fields& f) {
    f("sprite", sprite);
    f("color", color);
    f("sortingOrder", sortingOrder);
    f("flipX", flipX);
    f("flipY", flipY);
    f("size", size);
}

vec2 SpriteRenderer::drawSize() const {
    vec2 s = sprite ? sprite->size() : vec2(0);
    if (size.x != 0) s.x = size.x;
    if (size.y != 0) s.y = size.y;
    return s;
}

Bounds SpriteRenderer::bounds() const {
    vec2 h = drawSize() * 0.5f;
    return QuadBounds(transform().localToWorld(), -h, h);
}

void SpriteRenderer::Draw(DrawTarget& target) {
    if (!sprite) return;
    vec2 h = drawSize() * 0.5f;
    target.Quad(sprite->Texture(target.renderer, target.pixelsPerUnit / sprite->pixelsPerUnit()),
                transform().drawMatrix(), -h, h, color, flipX, flipY);
}

// ---- TilemapRenderer -----------------------------------------------------------------------

// The rows field loads its sprites as it is read, so a bad path fails the file that names it.
struct TileRowsField {
    TilemapRenderer& owner;
};

template <>
struct Codec<TileRowsField> {
    static void Read(const Json& j, TileRowsField& f, LoadContext& ctx) {
        Codec<std::vector<std::vector<std::string>>>::Read(j, f.owner.rows, ctx);
        try {
            f.owner.LoadCells();
        } catch (const ContentError& e) {
            ctx.Fail(e.what());
        }
    }
    static Json Write(const TileRowsField& f, SaveContext& ctx) {
        return Codec<std::vector<std::vector<std::string>>>::Write(f.owner.rows, ctx);
    }
};

void TilemapRenderer::Describe(Fields& f) {
    f("cellSize", cellSize);
    TileRowsField rowsField{*this};
    f("rows", rowsField);
    f("color", color);
    f("sortingOrder", sortingOrder);
}

void TilemapRenderer::OnCreate() { EnsureCells(); }

size_t TilemapRenderer::columnCount() const {
    size_t n = 0;
    for (const auto& r : rows) n = std::max(n, r.size());
    return n;
}

void TilemapRenderer::LoadCells() {
    std::vector<std::vector<Asset<Sprite>>> cells(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        cells[r].resize(rows[r].size());
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& path = rows[r][c];
            if (path.empty()) continue;
            try {
                cells[r][c] = Asset<Sprite>::Load(path);
            } catch (const ContentError& e) {
                throw ContentError("rows[" + std::to_string(r) + "][" + std::to_string(c) + "]: " + e.what());
            }
        }
    }
    cells_ = std::move(cells);
    loadedRows_ = rows;
}

void TilemapRenderer::EnsureCells() {
    if (rows == loadedRows_) return;
    try {
        LoadCells();
    } catch (const ContentError& e) {
        // Code assigned a bad grid: draw nothing rather than fail every frame.
        Log::Error("{}: TilemapRenderer: {}", gameObject().Path(), e.what());
        cells_.clear();
        loadedRows_ = rows;
    }
}

Asset<Sprite> TilemapRenderer::CellSprite(size_t row, size_t column) {
    EnsureCells();
    if (row >= cells_.size() || column >= cells_[row].size()) return {};
    return cells_[row][column];
}

vec3 TilemapRenderer::CellCenterLocal(size_t row, size_t column) const {
    float rowsN = static_cast<float>(rows.size()), colsN = static_cast<float>(columnCount());
    return {(static_cast<float>(column) + 0.5f - colsN * 0.5f) * cellSize.x,
            (rowsN * 0.5f - static_cast<float>(row) - 0.5f) * cellSize.y, 0};
}

Bounds TilemapRenderer::bounds() const {
    vec2 h = vec2(static_cast<float>(columnCount()), static_cast<float>(rows.size())) * cellSize * 0.5f;
    return QuadBounds(transform().localToWorld(), -h, h);
}

void TilemapRenderer::Draw(DrawTarget& target) {
    EnsureCells();
    mat4 m = transform().drawMatrix();
    // Cells overlap by 1 % so filtering at their edges never lets the background show through
    // as hairlines between them.
    vec2 h = cellSize * 0.505f;
    for (size_t r = 0; r < cells_.size(); ++r) {
        for (size_t c = 0; c < cells_[r].size(); ++c) {
            const Asset<Sprite>& s = cells_[r][c];
            if (!s) continue;
            vec3 centre = CellCenterLocal(r, c);
            target.Quad(s->Texture(target.renderer, target.pixelsPerUnit / s->pixelsPerUnit()), m, vec2(centre) - h,
                        vec2(centre) + h, color, false, false);
        }
    }
}

}  // namespace gw
