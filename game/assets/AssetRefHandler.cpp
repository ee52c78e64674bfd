/*
 * Loads one asset through the running scene's loader in a sequence of its own and reports the
 * outcome through a task. The caller holds one copy of the task while LoadOne, holding another,
 * waits for the load and then completes or fails it.
 */
#include "game/assets/AssetRefHandler.h"

#include "engine/core/EngineError.h"
#include "engine/scene/Scene.h"

gw::AssetLoader& AssetRefHandler::Loader() {
    gw::Scene* scene = gw::Scene::Active();
    if (!scene) throw gw::EngineError("no scene is running");
    return scene->services().Get<gw::AssetLoader>("asset loader");
}

void AssetRefHandler::Run(gw::Sequence operation) {
    // Its own sequence, with no owner: it outlives the caller's hook and ends by itself.
    gw::Scheduler::Current().Start(std::move(operation), nullptr);
}

namespace {
gw::Sequence LoadOne(gw::AssetLoader& loader, gw::Task task, gw::AssetReference reference, ReferenceList refs) {
    if (!refs) {
        task.Fail("the list for the loaded references is missing");
        co_return;
    }
    gw::AssetLoad load = loader.Load(reference.path());
    co_await load;
    if (load.failed()) {
        task.Fail(load.error());
        co_return;
    }
    // The reference goes in before Complete, so whoever waits on the task finds it in the list.
    refs->push_back(load.reference());
    task.Complete();
}
}  // namespace

gw::Task AssetRefHandler::LoadAssetAddToList(gw::AssetReference reference, ReferenceList loadedReferences) {
    gw::AssetLoader* loader = nullptr;
    try {
        loader = &Loader();
    } catch (const std::exception& e) {
        // With no running scene the exception becomes an already failed task, so callers have one
        // place to check.
        return gw::Task::Failed(e.what());
    }
    gw::Task task;
    Run(LoadOne(*loader, task, std::move(reference), std::move(loadedReferences)));
    return task;
}
