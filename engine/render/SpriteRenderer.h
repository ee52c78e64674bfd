#pragma once
// Things the renderer draws: sprites and tile maps. Each reports its world bounds for culling.
#include <cstdint>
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

// A grid of tile sprites centred on its object. Row 0 is the top row; "" leaves a cell empty.
class TilemapRenderer : public RendererComponent {
public:
    vec2 cellSize{3.84f, 3.84f};
    std::vector<std::vector<std::string>> rows;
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
    void EnsureCells();
    std::vector<std::vector<std::string>> loadedRows_;
    std::vector<std::vector<Asset<Sprite>>> cells_;
};

}  // namespace gw
