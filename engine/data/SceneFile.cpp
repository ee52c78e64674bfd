#include "engine/data/SceneFile.h"

#include <map>
#include <string_view>
#include <unordered_map>

#include "engine/core/Content.h"
#include "engine/data/ObjectBuilder.h"
#include "engine/scene/Scene.h"

namespace gw {

void SceneFile::LoadInto(Scene& scene, const std::string& path) { scene.AttachRoots(Build(path)); }

namespace {
// A scene file built once to be copied: loading the file again (End Run reloads Main) copies
// what the first load built instead of parsing and building it again. Kept per file with the
// text it was built from, so an edited file, or a file of another content folder, is built anew.
struct ScenePrototype {
    std::string text;
    std::vector<std::unique_ptr<GameObject>> roots;
    std::vector<LoadedComponent> loaded;
    bool built = false;
    bool copies = true;  // false once a copy failed: built from the file from then on
};

std::map<std::string, ScenePrototype>& Prototypes() {
    static std::map<std::string, ScenePrototype> m;
    return m;
}
}  // namespace

std::vector<std::unique_ptr<GameObject>> SceneFile::Build(const std::string& path) {
    const std::string full = Content::FullPath(path);
    std::string text = Content::ReadTextFile(full, path);
    ScenePrototype& p = Prototypes()[full];
    if (!p.built || p.text != text) {
        ScenePrototype fresh;
        {
            LoadListing listing(fresh.loaded);
            fresh.roots = FromJson(Content::ParseJson(text, path), path);
        }
        fresh.text = std::move(text);
        fresh.built = true;
        p = std::move(fresh);
    }
    std::vector<std::unique_ptr<GameObject>> roots;
    if (p.copies && ClonePrototypeTrees(p.roots, p.loaded, roots)) return roots;
    p.copies = false;
    p.roots.clear();
    p.loaded.clear();
    return FromJson(Content::ParseJson(p.text, path), path);  // the file's text, read above
}

void SceneFile::LoadFileInto(Scene& scene, const std::string& filePath) { scene.AttachRoots(BuildFile(filePath)); }

std::vector<std::unique_ptr<GameObject>> SceneFile::BuildFile(const std::string& filePath) {
    return FromJson(Content::ReadJsonFile(filePath, filePath), filePath);
}

std::vector<std::unique_ptr<GameObject>> SceneFile::FromJson(const Json& doc, const std::string& path) {
    if (!doc.is_object()) throw ContentError(path + ": expected an object with \"objects\"");
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "objects" && it.key() != "name")
            throw ContentError(path + ": field '" + it.key() + "': unknown field");
    auto objs = doc.find("objects");
    if (objs == doc.end() || !objs->is_array()) throw ContentError(path + ": field 'objects': expected an array");

    ObjectBuilder b(path);
    std::vector<std::unique_ptr<GameObject>> roots;
    roots.reserve(objs->size());
    for (const Json& o : *objs) {
        std::string name = o.is_object() && o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>()
                                                                                        : std::string("?");
        roots.push_back(b.Build(o, name));
    }
    // References name a root first: the roots by name, in file order, so a scene of many objects
    // resolves each reference without walking every root (Scene::FindInRoots, indexed).
    std::unordered_map<std::string_view, std::vector<GameObject*>> byName;
    for (auto& r : roots) byName[r->name()].push_back(r.get());
    auto resolve = [&byName](std::string_view p) -> GameObject* {
        while (!p.empty() && p.front() == '/') p.remove_prefix(1);
        const size_t slash = p.find('/');
        const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
        auto it = byName.find(p.substr(0, slash));
        if (it == byName.end()) return nullptr;
        for (GameObject* r : it->second)
            if (GameObject* o = r->Find(rest)) return o;
        return nullptr;
    };
    b.ApplyFields(resolve);
    return roots;
}

}  // namespace gw
