// The pattern loader and checker: any text is read as a pattern template, checked (the checker
// must end and must not crash on any pattern), then played for a few frames in a scene with a
// bullet pool, a player and a camera. A hostile pattern may log errors; it may not crash, hang
// or run without bound within a frame.
#include <cstdint>
#include <string_view>

#include "engine/core/ContentError.h"
#include "engine/core/JsonText.h"
#include "engine/data/ObjectBuilder.h"
#include "engine/data/Template.h"
#include "engine/render/Camera.h"
#include "engine/scene/Scene.h"
#include "game/patterns/BulletManager.h"
#include "game/patterns/BulletPattern.h"
#include "game/patterns/PatternCheck.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
void MakeStage(gw::Scene& scene) {
    auto& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.transform().SetPosition({0, 0, -10});
    cam.AddComponent<gw::Camera>();
    auto& player = scene.CreateObject("Player");
    player.SetTag("Player");
    player.transform().SetPosition({0, -3, 0});
    auto& poolObject = scene.CreateObject("BulletPool");
    poolObject.SetActive(false);
    auto& pool = poolObject.AddComponent<BulletManager>();
    pool.bulletTemplates = {gw::TemplateRef::Load("templates/bullets/small_magenta.json"),
                            gw::TemplateRef::Load("templates/bullets/small_magenta.json")};
    pool.player = &player;
    pool.MainCam = &cam;
    pool.rank = 1;
    poolObject.SetActive(true);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gw::Engine& engine = fuzz::TheEngine();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::json doc;
    try {
        doc = gw::JsonText::Parse(text, gw::JsonText::kContentDepth);
    } catch (const gw::JsonTextError&) {
        return 0;
    }
    gw::Scene& scene = engine.ResetScene("Fuzz");
    MakeStage(scene);
    try {
        auto tmpl = gw::TemplateRef(gw::Template::FromJson(doc, "templates/patterns/fuzz.json"),
                                    "templates/patterns/fuzz.json");
        {
            auto tree = gw::BuildTemplateTree(tmpl->json(), tmpl->path());
            const std::vector<PatternPool> pools = {{"scene Fuzz", 2, 1.0f}};
            for (BulletPattern* p : tree->GetComponentsInChildren<BulletPattern>(true)) CheckPattern(*p, pools);
        }
        gw::Instantiate(tmpl);
        for (int i = 0; i < 4; ++i) engine.Frame(1.0 / 30.0);
    } catch (const gw::ContentError&) {}
    engine.ResetScene("Fuzz");
    fuzz::ForgetLog();
    return 0;
}
