/*
 * Loads everything a scene refers to while a progress screen is up, then opens that scene. OnStart
 * starts LoadAll, which requests the backdrop, gathers the asset paths, starts one load for each,
 * and then polls the tasks once a frame. The lists that the loads fill drive both the backdrop and
 * the bar. An error at any of these stages goes through Stop, which records it and puts it on the
 * screen.
 */
#include "game/assets/AssetPreloader.h"

#include <algorithm>
#include <set>

#include "engine/app/SceneManager.h"
#include "engine/core/ContentError.h"
#include "engine/core/Log.h"
#include "engine/data/SceneFile.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "engine/services/AssetLoader.h"
#include "engine/services/Task.h"
#include "game/assets/AssetRefHandler.h"
#include "game/common/Labels.h"

void AssetPreloader::Describe(gw::Fields& f) {
    f("scene", scene);
    f("assets", assets);
    f("openScene", openScene);
    f("backdrop", backdrop);
    f("backdropSprite", backdropSprite);
    f("bar", bar);
    f("status", status);
    f("failedText", failedText);
    f("detail", detail);
    f("total", total);
    f("loaded", loaded);
    f("done", done);
    f("failed", failed);
    f("error", error);
}

void AssetPreloader::Bind(gw::Methods& m) { m("LoadAll", &AssetPreloader::LoadAll); }

void AssetPreloader::OnStart() { StartSequence(LoadAll()); }

void AssetPreloader::ShowProgress() {
    if (gw::Image* b = bar.Get()) b->fillAmount = Progress();
}

void AssetPreloader::ShowBackdrop(const gw::AssetReference& loaded) {
    gw::Image* b = backdrop.Get();
    std::shared_ptr<gw::Sprite> sprite = loaded.Get<gw::Sprite>();
    if (!b || !sprite) return;
    b->sprite = gw::Asset<gw::Sprite>(sprite, loaded.path());
    b->color = gw::Color::White();
}

// Only records and shows the failure. It does not end the sequence, so LoadAll has to return by
// itself after each call.
void AssetPreloader::Stop(const std::string& why) {
    failed = true;
    error = why;
    gw::Log::Error("loading stopped: {}", why);
    if (status) SetLabel(status, failedText);
    if (detail) SetLabel(detail, why);
}

gw::Sequence AssetPreloader::LoadAll() {
    // The screen's own picture first: the loader finishes in request order.
    auto backdropRefs = std::make_shared<std::vector<gw::AssetReference>>();
    // With no picture to load, a finished task stands in, so the completion test below needs no
    // special case; the list stays empty and ShowBackdrop is not called.
    gw::Task backdropTask = backdropSprite.path().empty()
                                ? gw::Task::Done()
                                : AssetRefHandler::LoadAssetAddToList(backdropSprite, backdropRefs);
    std::vector<std::string> paths;
    try {
        paths = gw::AssetLoader::ReferencedAssets(gw::SceneFile::PathFor(scene));
    } catch (const gw::ContentError& e) {
        Stop(e.what());
    }
    if (failed) co_return;
    // Adds only those extra assets not already listed: scene paths a and b with extras b, c and c
    // give a, b, c.
    std::set<std::string> listed(paths.begin(), paths.end());
    for (const gw::AssetReference& a : assets)
        if (listed.insert(a.path()).second) paths.push_back(a.path());

    // The backdrop's own load is left out of total and loaded, though the loop still waits for it.
    total = static_cast<int32_t>(paths.size());
    loaded = 0;
    auto loadedRefs = std::make_shared<std::vector<gw::AssetReference>>();
    std::vector<gw::Task> tasks;
    tasks.reserve(paths.size());
    for (const std::string& p : paths)
        tasks.push_back(AssetRefHandler::LoadAssetAddToList(gw::AssetReference(p), loadedRefs));
    bool backdropShown = false;
    for (;;) {
        if (!backdropShown && !backdropRefs->empty()) {
            ShowBackdrop(backdropRefs->front());
            backdropShown = true;
        }
        loaded = static_cast<int32_t>(loadedRefs->size());
        ShowProgress();
        // Tested before completion, so one failed load stops the screen while others may still be
        // running. A failed asset's error is shown in preference to the backdrop's.
        auto bad = std::find_if(tasks.begin(), tasks.end(), [](const gw::Task& t) { return t.failed(); });
        if (bad != tasks.end() || backdropTask.failed()) {
            Stop(bad != tasks.end() ? bad->error() : backdropTask.error());
            co_return;
        }
        // all_of is true for an empty list, so a scene without assets waits for the backdrop
        // alone.
        if (backdropTask.finished() &&
            std::all_of(tasks.begin(), tasks.end(), [](const gw::Task& t) { return t.finished(); }))
            break;
        co_await gw::NextFrame{};
    }
    // Means that the assets are loaded, not that the scene has opened; it is set even when
    // openScene is false.
    done = true;
    if (!openScene) co_return;
    try {
        gw::SceneManager::LoadScene(scene);
    } catch (const std::exception& e) {
        Stop(e.what());
    }
    if (failed) co_return;
    // The switch happens at the end of this frame and ends this sequence with the scene; a scene
    // that then fails to build leaves this screen up, and it says so.
    co_await gw::NextFrame{};
    Stop("could not open " + scene + " (the log says why)");
}
