#pragma once
// Scenes for game code: the active scene, the build list from content/settings.json, and loading
// by build index or name. Loads requested here take effect at the end of the frame; a name or
// index outside the build list is an EngineError at the call.
#include <string>

namespace gw {

struct SceneInfo {
    std::string name;
    int buildIndex = -1;  // -1: not in the build list (tests' empty scenes)
};

class SceneManager {
public:
    static SceneInfo GetActiveScene();
    static void LoadScene(int buildIndex);
    static void LoadScene(const std::string& name);
    // Scenes in the build list.
    static int sceneCount();
    // Name at a build index; EngineError outside the list.
    static std::string GetSceneNameByBuildIndex(int buildIndex);
};

}  // namespace gw
