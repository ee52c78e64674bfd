#include "engine/data/SceneFile.h"

#include "engine/core/Content.h"
#include "engine/data/ObjectBuilder.h"
#include "engine/scene/Scene.h"

namespace gw {

void SceneFile::LoadInto(Scene& scene, const std::string& path) { scene.AttachRoots(Build(path)); }

std::vector<std::unique_ptr<GameObject>> SceneFile::Build(const std::string& path) {
    Json doc = Content::ReadJson(path);
    if (!doc.is_object()) throw ContentError(path + ": expected an object with \"objects\"");
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "objects" && it.key() != "name")
            throw ContentError(path + ": field '" + it.key() + "': unknown field");
    auto objs = doc.find("objects");
    if (objs == doc.end() || !objs->is_array()) throw ContentError(path + ": field 'objects': expected an array");

    ObjectBuilder b(path);
    std::vector<std::unique_ptr<GameObject>> roots;
    for (const Json& o : *objs) {
        std::string name = o.is_object() && o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>()
                                                                                        : std::string("?");
        roots.push_back(b.Build(o, name));
    }
    auto resolve = [&roots](std::string_view p) { return Scene::FindInRoots(roots, p); };
    b.ApplyFields(resolve);
    return roots;
}

}  // namespace gw
