#include "engine/data/SceneFile.h"

#include "engine/data/Content.h"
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
    auto resolve = [&roots](std::string_view p) -> GameObject* {
        while (!p.empty() && p.front() == '/') p.remove_prefix(1);
        size_t slash = p.find('/');
        std::string_view first = p.substr(0, slash);
        std::string_view rest = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
        for (auto& r : roots)
            if (r->name() == first)
                if (GameObject* o = r->Find(rest)) return o;
        return nullptr;
    };
    b.ApplyFields(resolve);
    return roots;
}

}  // namespace gw
