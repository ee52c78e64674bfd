/*
 * Forwards game code's scene queries and load requests to the running engine and keeps no state of
 * its own, so each call here needs an engine to be running.
 */
#include "engine/app/SceneManager.h"

#include "engine/app/Engine.h"
#include "engine/scene/Scene.h"

namespace gw {

SceneInfo SceneManager::GetActiveScene() {
    Scene& s = Engine::Get().scene();
    // The name is copied, so the result stays valid after the scene is gone.
    return {s.name(), s.buildIndex()};
}

void SceneManager::LoadScene(int buildIndex) { Engine::Get().RequestSceneLoad(buildIndex); }
void SceneManager::LoadScene(const std::string& name) { Engine::Get().RequestSceneLoad(name); }

int SceneManager::sceneCount() { return static_cast<int>(Engine::Get().settings().scenes().size()); }

std::string SceneManager::GetSceneNameByBuildIndex(int buildIndex) {
    const auto& scenes = Engine::Get().settings().scenes();
    return At(scenes, buildIndex, "the build's scene list");
}

}  // namespace gw
