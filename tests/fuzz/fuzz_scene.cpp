// The scene and template loader: any text is parsed with the content limits, built as a scene
// (first byte even) or a template (odd) with every engine and game component type, put into a
// scene and taken out again. Bad content must be a ContentError; nothing else may escape, and
// nothing may crash, hang or leak.
#include <cstdint>
#include <string_view>

#include "engine/core/ContentError.h"
#include "engine/core/JsonText.h"
#include "engine/data/ObjectBuilder.h"
#include "engine/data/SceneFile.h"
#include "engine/data/Template.h"
#include "engine/scene/Scene.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    gw::Engine& engine = fuzz::TheEngine();
    const bool asTemplate = (data[0] & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    nlohmann::json doc;
    try {
        doc = gw::JsonText::Parse(text, gw::JsonText::kContentDepth);
    } catch (const gw::JsonTextError&) {
        return 0;
    }
    gw::Scene& scene = engine.ResetScene("Fuzz");
    try {
        if (asTemplate) {
            scene.Attach(gw::BuildTemplateTree(doc, "templates/fuzz.json"));
        } else {
            scene.AttachRoots(gw::SceneFile::FromJson(doc, "scenes/Fuzz.json"));
        }
    } catch (const gw::ContentError&) {}
    scene.ProcessDestructions();
    engine.ResetScene("Fuzz");
    fuzz::ForgetLog();
    return 0;
}
