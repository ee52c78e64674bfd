#pragma once
// Scene files: content/scenes/<Name>.json = {"objects": [ ...object descriptions... ]}.
// References in a scene are paths from a root ("Canvas/HUD/Level").
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace gw {

class Scene;
class GameObject;

class SceneFile {
public:
    // Builds and activates the scene's objects in `scene` (ContentError on a bad file; nothing is
    // added to the scene then).
    static void LoadInto(Scene& scene, const std::string& contentPath);
    // Builds the objects detached, fields applied, without running any hook.
    static std::vector<std::unique_ptr<GameObject>> Build(const std::string& contentPath);
    // The same for a scene file outside the content folder (tools, tests), read where it is; what
    // it refers to is still content.
    static void LoadFileInto(Scene& scene, const std::string& filePath);
    // A scene already parsed; `name` is how messages call the file.
    static std::vector<std::unique_ptr<GameObject>> FromJson(const nlohmann::json& doc, const std::string& name);
    static std::vector<std::unique_ptr<GameObject>> BuildFile(const std::string& filePath);
    static std::string PathFor(const std::string& sceneName) { return "scenes/" + sceneName + ".json"; }
};

}  // namespace gw
