// Sprite and tile map renderers: world bounds under the full transform, draw order, tile grids.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/app/EngineComponents.h"
#include "engine/core/ContentError.h"
#include "engine/data/Template.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace gw {
namespace {

// A solid sprite of w x h pixels (100 px = 1 unit), cached under `path`.
Asset<Sprite> SolidSprite(const std::string& path, int w, int h, Uint32 argb = 0xffffffff) {
    // The surface is handed on to the sprite and is not freed here.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, argb);
    auto sp = Sprite::FromSurface(s, path);
    // With the sprite in the cache, tests can name it by path although no such file exists. The
    // tile map test relies on this and discards the returned asset.
    AssetCache<Sprite>::Put(path, sp);
    return Asset<Sprite>(sp, path);
}

// Compares both corners axis by axis, so a failure names the axis and the side that is off.
void ExpectBounds(const Bounds& b, vec3 mn, vec3 mx, float eps = 1e-4f) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(b.min()[i], mn[i], eps) << "min axis " << i;
        EXPECT_NEAR(b.max()[i], mx[i], eps) << "max axis " << i;
    }
}

class SpriteRendererTest : public test::EngineFixture {
protected:
    SpriteRendererTest() { RegisterEngineComponents(); }
    // The position is set in world space after the object has been placed under its parent. The
    // returned reference is to a component in the scene and must not be used once that component
    // is destroyed.
    SpriteRenderer& MakeSprite(const char* name, vec3 pos, Asset<Sprite> sprite, GameObject* parent = nullptr) {
        auto& o = scene().CreateObject(name, parent);
        o.transform().SetPosition(pos);
        auto& r = o.AddComponent<SpriteRenderer>();
        r.sprite = std::move(sprite);
        return r;
    }
};

TEST_F(SpriteRendererTest, BoundsFollowPositionScaleAndRotation) {
    // 200 x 100 px = 2 x 1 units.
    SpriteRenderer& r = MakeSprite("S", {1, 2, 3}, SolidSprite("test/rect_2x1", 200, 100));
    // Half the size, 1 x 0.5, reaches out on each side of (1, 2). The sprite is flat, so both z
    // values equal the position's.
    ExpectBounds(r.bounds(), {0, 1.5f, 3}, {2, 2.5f, 3});

    r.transform().SetLocalScale({2, 3, 1});
    ExpectBounds(r.bounds(), {-1, 0.5f, 3}, {3, 3.5f, 3});

    // A quarter turn about z swaps the extents.
    r.transform().SetLocalScale({1, 1, 1});
    // The half-extents become 0.5 in x and 1 in y, giving x 0.5 to 1.5 and y 1 to 3.
    r.transform().SetLocalEulerAngles({0, 0, 90});
    ExpectBounds(r.bounds(), {0.5f, 1, 3}, {1.5f, 3, 3});

    // 45 degrees about z: half-diagonal reach on both axes.
    r.transform().SetLocalEulerAngles({0, 0, 45});
    // Each half-extent adds its projection on the axis: 1 * 0.7071 + 0.5 * 0.7071 = 1.0607. The
    // box stays aligned to the axes and grows around the turned sprite.
    float reach = (1.0f + 0.5f) * std::sqrt(0.5f);
    ExpectBounds(r.bounds(), {1 - reach, 2 - reach, 3}, {1 + reach, 2 + reach, 3});

    // Tilted 60 degrees about y: foreshortened in x, and now has depth.
    r.transform().SetLocalEulerAngles({0, 60, 0});
    // The half-width of 1 splits into cos 60 = 0.5 along x and sin 60 = 0.866 along z; the height
    // is unaffected by a turn about y.
    float cx = std::cos(60 * kDeg2Rad), sz = std::sin(60 * kDeg2Rad);
    ExpectBounds(r.bounds(), {1 - cx, 1.5f, 3 - sz}, {1 + cx, 2.5f, 3 + sz});

    // The size override replaces the sprite's own size; a parent's scale applies too.
    r.transform().SetLocalEulerAngles({0, 0, 0});
    // A zero component keeps the sprite's own size on that axis: the width becomes 4 while the
    // height stays 1.
    r.size = {4, 0};
    ExpectBounds(r.bounds(), {-1, 1.5f, 3}, {3, 2.5f, 3});
    auto& parent = scene().CreateObject("Parent");
    parent.transform().SetLocalScale({0.5f, 0.5f, 1});
    // Passing false keeps the local values, so the parent's scale moves the sprite as well as
    // shrinking it. The centre goes from (1, 2) to (0.5, 1), and the half-extents from 2 x 0.5 to
    // 1 x 0.25.
    r.gameObject().SetParent(&parent, false);
    ExpectBounds(r.bounds(), {-0.5f, 0.75f, 3}, {1.5f, 1.25f, 3});
}

TEST_F(SpriteRendererTest, DrawOrderIsSortingOrderThenFurtherFirstThenCreation) {
    auto& camObj = scene().CreateObject("Cam");
    camObj.SetTag("MainCamera");
    camObj.transform().SetPosition({0, 0, -10});
    Camera& cam = camObj.AddComponent<Camera>();
    Asset<Sprite> sp = SolidSprite("test/dot", 10, 10);

    // The camera looks along +z from -10, so a larger z is further away and is drawn earlier,
    // letting nearer sprites cover it.
    SpriteRenderer& front = MakeSprite("front", {0, 0, -1}, sp);
    SpriteRenderer& back = MakeSprite("back", {0, 0, 2}, sp);
    SpriteRenderer& top = MakeSprite("top", {0, 0, 5}, sp);
    // Sorting order outranks depth: this is the furthest of the sprites at first, yet it is drawn
    // last. The one with order -1 is the nearest and still comes first.
    top.sortingOrder = 3;
    SpriteRenderer& under = MakeSprite("under", {0, 0, -5}, sp);
    under.sortingOrder = -1;
    // Both lie at the same depth with the same order, so creation decides between them.
    SpriteRenderer& sameA = MakeSprite("sameA", {1, 0, 0}, sp);
    SpriteRenderer& sameB = MakeSprite("sameB", {-1, 0, 0}, sp);
    SpriteRenderer& offscreen = MakeSprite("offscreen", {50, 0, 0}, sp);
    SpriteRenderer& hidden = MakeSprite("hidden", {0, 0, 0}, sp);
    hidden.SetEnabled(false);

    auto names = [](const std::vector<RendererComponent*>& list) {
        std::vector<std::string> n;
        for (auto* r : list) n.push_back(r->gameObject().name());
        return n;
    };
    using V = std::vector<std::string>;
    // The flag asks for culling against the camera's view. Without it the offscreen sprite joins
    // the list, while the disabled one stays out either way.
    EXPECT_EQ(names(engine.renderer().DrawList(&cam, true)), (V{"under", "back", "sameA", "sameB", "front", "top"}));
    EXPECT_EQ(names(engine.renderer().DrawList(&cam, false)),
              (V{"under", "back", "sameA", "sameB", "offscreen", "front", "top"}));
    // Still false although the list built just before, without culling, contained this sprite.
    EXPECT_FALSE(offscreen.isVisible());
    EXPECT_TRUE(front.isVisible());
    EXPECT_FALSE(hidden.isVisible());

    // Moving and re-enabling are seen at once.
    hidden.SetEnabled(true);
    // At z = 10 this sprite is now further than the one at z = 2, so it moves ahead of it. The
    // re-enabled sprite comes after sameB because it was created later; when it was enabled plays
    // no part.
    front.transform().SetPosition({0, 0, 10});
    EXPECT_EQ(names(engine.renderer().DrawList(&cam, true)),
              (V{"under", "front", "back", "sameA", "sameB", "hidden", "top"}));
    // The reference to this sprite must not be used from here on.
    scene().DestroyImmediate(&back);
    EXPECT_EQ(names(engine.renderer().DrawList(&cam, true)), (V{"under", "front", "sameA", "sameB", "hidden", "top"}));
    (void)sameA;
    (void)sameB;
}

TEST_F(SpriteRendererTest, TilemapIsCentredWithRowZeroAtTheTop) {
    SolidSprite("test/tile_a", 384, 384);
    SolidSprite("test/tile_b", 384, 384);
    auto& o = scene().CreateObject("Map");
    o.transform().SetPosition({10, 20, 0});
    auto& map = o.AddComponent<TilemapRenderer>();
    // Edit() gives write access to the grid, which is indexed by row and then column.
    map.rows.Edit().assign(8, std::vector<std::string>(8, "test/tile_a"));
    map.rows.Edit()[0][7] = "test/tile_b";
    map.rows.Edit()[7][0] = "";
    // Eight tiles of 3.84 units span 30.72, or 15.36 each way from the centre. The blank corner
    // cell does not shrink the bounds.
    ExpectBounds(map.bounds(), {10 - 15.36f, 20 - 15.36f, 0}, {10 + 15.36f, 20 + 15.36f, 0}, 1e-3f);
    // Cell (r, c) centre at ((c - 3.5) * 3.84, (3.5 - r) * 3.84).
    vec3 tr = map.CellCenterLocal(0, 7);
    EXPECT_NEAR(tr.x, 3.5f * 3.84f, 1e-4f);
    EXPECT_NEAR(tr.y, 3.5f * 3.84f, 1e-4f);
    EXPECT_EQ(map.CellSprite(0, 7).path(), "test/tile_b");
    // A blank cell and a row past the end both yield an empty asset instead of an error.
    EXPECT_FALSE(map.CellSprite(7, 0));
    EXPECT_FALSE(map.CellSprite(8, 0));
    // Code that changes the grid sees the change without a reload call.
    map.rows.Edit()[7][0] = "test/tile_b";
    // This cell was looked up above while blank, so an earlier empty answer must not be kept after
    // the edit.
    EXPECT_EQ(map.CellSprite(7, 0).path(), "test/tile_b");
}

TEST_F(SpriteRendererTest, InstancesOfATemplateShareItsGridUntilOneEditsIt) {
    const Json doc = Json::parse(R"({"name": "Tile", "children": [{"name": "Tiles", "components": [
      {"type": "TilemapRenderer", "rows": [["sprites/course/water_a.svg", ""], ["", "sprites/course/water_b.svg"]]}]}]})");
    const TemplateRef path(Template::FromJson(doc, "templates/Tile.json"), "templates/Tile.json");
    // Each call creates a further instance of the template, so a and b are separate objects.
    auto tiles = [&] { return Instantiate(path).GetComponentInChildren<TilemapRenderer>(); };
    TilemapRenderer* a = tiles();
    TilemapRenderer* b = tiles();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->rows.SharesWith(b->rows)) << "copied from the prototype, not read again";
    // Taken as a copy, so it remains a fixed reference value after the grids are edited.
    const std::string first = b->rows[0][0];
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(a->CellSprite(0, 0).path(), first);
    // Asking for write access separates this grid from the shared one; the write therefore reaches
    // neither b nor the prototype that later instances are copied from.
    a->rows.Edit()[0][0] = "sprites/course/path_l.svg";
    EXPECT_FALSE(a->rows.SharesWith(b->rows));
    EXPECT_EQ(a->CellSprite(0, 0).path(), "sprites/course/path_l.svg");
    EXPECT_EQ(b->rows[0][0], first) << "the other instance keeps the file's grid";
    EXPECT_EQ(b->CellSprite(0, 0).path(), first);
    EXPECT_EQ(tiles()->CellSprite(0, 0).path(), first) << "and so do new ones";
}

TEST_F(SpriteRendererTest, BadTilePathFailsTheFileNamingTheCell) {
    auto& o = scene().CreateObject("Map");
    auto& map = o.AddComponent<TilemapRenderer>();
    // Filled in by hand to stand for what a scene load would supply, so that the message can say
    // where the bad value came from.
    LoadContext ctx;
    ctx.file = "scenes/X.json";
    ctx.objectPath = "Map";
    ctx.component = "TilemapRenderer";
    // The first tile is valid and the second is missing, so the message has to name the failing
    // cell, not just the start of the row.
    Json j = Json::parse(R"({"rows": [["sprites/course/water_a.svg", "sprites/course/nope.svg"]]})");
    FieldReader reader(j, ctx);
    try {
        map.Describe(reader);
        // Reached when nothing was thrown; without it the test would pass with the message checks
        // skipped.
        FAIL() << "expected a ContentError";
    } catch (const ContentError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("scenes/X.json"), std::string::npos) << m;
        EXPECT_NE(m.find("rows[0][1]"), std::string::npos) << m;
        EXPECT_NE(m.find("nope.svg"), std::string::npos) << m;
    }
}

// Uses no fixture, so loading has to work without an engine or a renderer having been set up by
// the test.
TEST(SpriteLoad, LoadsSvgAndPngWithoutAWindowAndNamesMissingFiles) {
    auto svg = Sprite::Load("sprites/course/water_a.svg");
    EXPECT_EQ(svg->pixelWidth(), 384);
    // 384 pixels at 100 per unit make 3.84 units.
    EXPECT_NEAR(svg->size().x, 3.84f, 1e-5f);
    EXPECT_THROW(Sprite::Load("sprites/none/missing.svg"), ContentError);
    // The check above covers the exception's type; this second load is for reading its message. It
    // also shows that a failed load fails again when repeated.
    try {
        Sprite::Load("sprites/none/missing.svg");
    } catch (const ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("sprites/none/missing.svg"), std::string::npos);
    }
}

}  // namespace
}  // namespace gw
