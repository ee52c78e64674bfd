#pragma once
// Things the renderer draws: sprites and tile maps. Each reports its world bounds for culling.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Asset.h"
#include "engine/math/Bounds.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Component.h"

namespace gw {

class Renderer;
struct DrawTarget;

class RendererComponent : public Component {
public:
    RendererComponent();
    ~RendererComponent() override;

    int sortingOrder = 0;

    // World-space box around everything this draws.
    virtual Bounds bounds() const = 0;
    // Seen by the main camera.
    bool isVisible() const;
    // Draw order among equal sorting orders and depths.
    uint64_t creationSerial() const { return serial_; }

    void OnEnable() override;
    void OnDisable() override;

    // Renderer internals.
    virtual void Draw(DrawTarget& target) = 0;

private:
    friend class Renderer;
    Renderer* registeredWith_ = nullptr;
    size_t registryIndex_ = 0;
    uint64_t serial_;
};

class SpriteRenderer : public RendererComponent {
public:
    Asset<Sprite> sprite;
    Color color = Color::White();
    bool flipX = false;
    bool flipY = false;
    vec2 size{0, 0};  // world size override; 0 on an axis = the sprite's own

    void Describe(Fields& f) override;
    Bounds bounds() const override;
    // The drawn size in world units before the transform's scale.
    vec2 drawSize() const;
    void Draw(DrawTarget& target) override;
};

// A tilemap's grid: the sprite paths by row (row 0 on top, "" an empty cell) and the sprites they
// name, loaded once. Copies share one grid, so every instance of a template draws the grid its
// file named without a copy of its own; Edit() gives this copy a grid of its own to change.
class TileRows {
public:
    using Grid = std::vector<std::vector<std::string>>;

    TileRows() = default;
    // A grid with its sprites loaded (ContentError naming the cell on a bad path).
    static TileRows Load(Grid rows);

    size_t size() const { return s_ ? s_->rows.size() : 0; }
    bool empty() const { return size() == 0; }
    const std::vector<std::string>& operator[](size_t r) const { return s_->rows[r]; }
    const std::vector<std::string>* data() const { return s_ ? s_->rows.data() : nullptr; }
    const Grid& grid() const;
    // The rows to change in place, this copy's own from now on; the sprites follow at the next
    // look-up or draw (a bad path then draws nothing and logs an error).
    Grid& Edit();
    // Whether two copies draw one grid.
    bool SharesWith(const TileRows& o) const { return s_ && s_ == o.s_; }

private:
    friend class TilemapRenderer;
    struct Shared {
        Grid rows;
        Grid loadedRows;  // what `cells` were loaded from (an edited grid reloads when they differ)
        std::vector<std::vector<Asset<Sprite>>> cells;
        bool edited = false;
    };
    // Loads the sprites of `rows` (ContentError naming the cell on a bad path).
    static void LoadCells(Shared& s);
    std::shared_ptr<Shared> s_;
};

template <>
struct Codec<TileRows> {
    static void Read(const Json& j, TileRows& v, LoadContext& ctx);
    static Json Write(const TileRows& v, SaveContext& ctx);
};

// A grid of tile sprites centred on its object.
class TilemapRenderer : public RendererComponent {
public:
    vec2 cellSize{3.84f, 3.84f};
    TileRows rows;
    Color color = Color::White();

    void Describe(Fields& f) override;
    void OnCreate() override;
    Bounds bounds() const override;
    void Draw(DrawTarget& target) override;

    size_t rowCount() const { return rows.size(); }
    size_t columnCount() const;
    // The loaded sprite of a cell (empty for "" or outside the grid); reloads if `rows` changed.
    Asset<Sprite> CellSprite(size_t row, size_t column);
    // Centre of a cell in the object's local space.
    vec3 CellCenterLocal(size_t row, size_t column) const;

    // Loads the sprites named by `rows` (ContentError naming the cell on a bad path).
    void LoadCells();

private:
    // The loaded cells, reloaded first when code edited the rows since.
    const std::vector<std::vector<Asset<Sprite>>>& Cells();
};

}  // namespace gw
