/*
 * Draws single sprites and grids of sprites as textured quads, and gives each drawable a world box
 * for visibility tests. A component joins the Renderer service when enabled and leaves through
 * registeredWith_ when disabled or destroyed. A tile grid lives in a block shared by its copies:
 * reading a file loads its sprites at once, while Edit() splits off a private block where needed
 * and marks it edited, so that Cells() compares and reloads before the next look-up or draw.
 */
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
// Atomic, so components constructed on different threads still get distinct serials.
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

// Each axis is overridden on its own: a 3 by 4 sprite with size (2, 0) draws at 2 by 4. Without a
// sprite the override alone counts, so bounds() can cover an area where Draw() puts out nothing.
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
    // The second argument is target pixels per sprite pixel: 200 pixels per unit against a
    // sprite's 100 gives 2.
    target.Quad(sprite->Texture(target.renderer, target.pixelsPerUnit / sprite->pixelsPerUnit()),
                transform().drawMatrix(), -h, h, color, flipX, flipY);
}

// ---- TilemapRenderer -----------------------------------------------------------------------

TileRows TileRows::Load(Grid rows) {
    TileRows t;
    t.s_ = std::make_shared<Shared>();
    t.s_->rows = std::move(rows);
    LoadCells(*t.s_);
    return t;
}

const TileRows::Grid& TileRows::grid() const {
    static const Grid kNone;
    return s_ ? s_->rows : kNone;
}

// A sole owner edits in place; a shared block is copied first, loaded cells included, so the other
// holders keep their grid. The flag stays set, so later changes through the returned reference are
// found too.
TileRows::Grid& TileRows::Edit() {
    if (!s_)
        s_ = std::make_shared<Shared>();
    else if (s_.use_count() > 1)
        s_ = std::make_shared<Shared>(*s_);
    s_->edited = true;
    return s_->rows;
}

void TileRows::LoadCells(Shared& s) {
    std::vector<std::vector<Asset<Sprite>>> cells(s.rows.size());
    for (size_t r = 0; r < s.rows.size(); ++r) {
        cells[r].resize(s.rows[r].size());
        for (size_t c = 0; c < s.rows[r].size(); ++c) {
            const std::string& path = s.rows[r][c];
            if (path.empty()) continue;
            try {
                cells[r][c] = Asset<Sprite>::Load(path);
            } catch (const ContentError& e) {
                throw ContentError("rows[" + std::to_string(r) + "][" + std::to_string(c) + "]: " + e.what());
            }
        }
    }
    s.cells = std::move(cells);
    // An unedited grid skips this second copy of its strings, because Cells() looks at loadedRows
    // only after an edit.
    if (s.edited) s.loadedRows = s.rows;
}

// The rows load their sprites as they are read, so a bad path fails the file that names it.
void Codec<TileRows>::Read(const Json& j, TileRows& v, LoadContext& ctx) {
    TileRows::Grid rows;
    Codec<TileRows::Grid>::Read(j, rows, ctx);
    try {
        v = TileRows::Load(std::move(rows));
    } catch (const ContentError& e) {
        ctx.Fail(e.what());
    }
}

Json Codec<TileRows>::Write(const TileRows& v, SaveContext& ctx) { return Codec<TileRows::Grid>::Write(v.grid(), ctx); }

void TilemapRenderer::Describe(Fields& f) {
    f("cellSize", cellSize);
    f("rows", rows);
    f("color", color);
    f("sortingOrder", sortingOrder);
}

void TilemapRenderer::OnCreate() { Cells(); }

size_t TilemapRenderer::columnCount() const {
    size_t n = 0;
    for (const auto& r : rows.grid()) n = std::max(n, r.size());
    return n;
}

// Unlike Cells(), this loads whether or not the rows changed and lets the ContentError through to
// the caller.
void TilemapRenderer::LoadCells() {
    if (TileRows::Shared* s = rows.s_.get()) TileRows::LoadCells(*s);
}

const std::vector<std::vector<Asset<Sprite>>>& TilemapRenderer::Cells() {
    static const std::vector<std::vector<Asset<Sprite>>> kNone;
    TileRows::Shared* s = rows.s_.get();
    if (!s) return kNone;
    // A grid as its file named it was loaded when read; only code's edits are looked for.
    if (s->edited && s->rows != s->loadedRows) {
        try {
            TileRows::LoadCells(*s);
        } catch (const ContentError& e) {
            // Code assigned a bad grid: draw nothing rather than fail every frame.
            Log::Error("{}: TilemapRenderer: {}", gameObject().Path(), e.what());
            s->cells.clear();
            // Records the bad rows as loaded, so the error is logged once and loading is tried
            // again when the rows next change.
            s->loadedRows = s->rows;
        }
    }
    return s->cells;
}

Asset<Sprite> TilemapRenderer::CellSprite(size_t row, size_t column) {
    const auto& cells = Cells();
    if (row >= cells.size() || column >= cells[row].size()) return {};
    return cells[row][column];
}

// Row 0 is at the top, so y falls as the row grows. With 2 rows, 3 columns and cells of 3.84, cell
// (0, 0) lies at x = (0.5 - 1.5) * 3.84 = -3.84 and y = (1 - 0.5) * 3.84 = 1.92. Rows shorter than
// the widest start at the same left edge.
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
    const auto& cells = Cells();
    mat4 m = transform().drawMatrix();
    // Cells overlap by 1 % so filtering at their edges never lets the background show through
    // as hairlines between them.
    vec2 h = cellSize * 0.505f;
    for (size_t r = 0; r < cells.size(); ++r) {
        for (size_t c = 0; c < cells[r].size(); ++c) {
            const Asset<Sprite>& s = cells[r][c];
            if (!s) continue;
            vec3 centre = CellCenterLocal(r, c);
            target.Quad(s->Texture(target.renderer, target.pixelsPerUnit / s->pixelsPerUnit()), m, vec2(centre) - h,
                        vec2(centre) + h, color, false, false);
        }
    }
}

}  // namespace gw
