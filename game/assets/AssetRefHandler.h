#pragma once
// Three asynchronous operations on the engine's asset loader: build one or several objects from
// asset references and collect them in lists, or load one asset and collect it. Each starts at
// once, waits at every load or instantiation, and returns a task that finishes when it has, or
// fails with the first error met (the loader's, which names the file); what was added to the lists
// before that stays there, and the references after a failed one are not processed. The lists are
// shared with the caller, who reads them as they grow; continuations run on the main thread.
//
//   auto objs = std::make_shared<std::vector<gw::Ref<Gem>>>();
//   gw::Task t = AssetRefHandler::CreateAssetsAddToList<Gem>(refs, objs, &gameObject());
//   co_await t;
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Scheduler.h"
#include "engine/services/AssetLoader.h"
#include "engine/services/AssetReference.h"
#include "engine/services/Task.h"

// A list of objects of the caller's element type T (a component type, or gw::GameObject): an
// object without a T is added as an empty entry.
template <class T>
using AssetList = std::shared_ptr<std::vector<gw::Ref<T>>>;
using ReferenceList = std::shared_ptr<std::vector<gw::AssetReference>>;

class AssetRefHandler {
public:
    AssetRefHandler() = delete;

    // Instantiates `reference` under `parent` (keeping the template's local placement), adds the
    // new object to `completedObjs`, then `reference` to `loadedReferences`.
    template <class T>
    static gw::Task CreateAssetAddToList(gw::AssetReference reference, AssetList<T> completedObjs,
                                         ReferenceList loadedReferences, gw::GameObject* parent) {
        gw::Task task;
        Run(CreateOne<T>(task, std::move(reference), std::move(completedObjs), std::move(loadedReferences), parent,
                         parent != nullptr));
        return task;
    }

    // Instantiates each reference under `parent` in list order, one after the other, adding each
    // new object to `completedObjs`. An empty list is done at once.
    template <class T>
    static gw::Task CreateAssetsAddToList(std::vector<gw::AssetReference> references, AssetList<T> completedObjs,
                                          gw::GameObject* parent) {
        gw::Task task;
        Run(CreateMany<T>(task, std::move(references), std::move(completedObjs), parent, parent != nullptr));
        return task;
    }

    // Loads the asset `reference` names and adds the loaded reference to `loadedReferences`.
    static gw::Task LoadAssetAddToList(gw::AssetReference reference, ReferenceList loadedReferences);

private:
    // The loader of the scene being played; an EngineError when there is none.
    static gw::AssetLoader& Loader();
    static void Run(gw::Sequence operation);
    template <class T>
    static gw::Ref<T> As(const gw::Ref<gw::GameObject>& object) {
        if constexpr (std::is_same_v<T, gw::GameObject>)
            return object;
        else
            return object ? object->GetComponent<T>() : nullptr;
    }
    // One instantiation; the error text when it failed, empty when it went well.
    template <class T>
    static gw::Sequence Instantiate(std::string& error, const gw::AssetReference& reference, AssetList<T> objs,
                                    const gw::Ref<gw::GameObject>& parent, bool hasParent) {
        if (!objs) {
            error = "the list for the new objects is missing";
            co_return;
        }
        if (hasParent && !parent) {
            error = reference.path() + ": the parent to instantiate under is gone";
            co_return;
        }
        gw::AssetLoad load;
        try {
            load = Loader().Instantiate(reference.path(), parent.Get());
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!error.empty()) co_return;
        co_await load;
        if (load.failed()) {
            error = load.error();
            co_return;
        }
        objs->push_back(As<T>(load.instance()));
    }
    template <class T>
    static gw::Sequence CreateOne(gw::Task task, gw::AssetReference reference, AssetList<T> objs, ReferenceList refs,
                                  gw::Ref<gw::GameObject> parent, bool hasParent) {
        std::string error;
        if (!refs) error = "the list for the loaded references is missing";
        if (error.empty()) co_await Instantiate<T>(error, reference, objs, parent, hasParent);
        if (!error.empty()) {
            task.Fail(error);
            co_return;
        }
        refs->push_back(reference);
        task.Complete();
    }
    template <class T>
    static gw::Sequence CreateMany(gw::Task task, std::vector<gw::AssetReference> references, AssetList<T> objs,
                                   gw::Ref<gw::GameObject> parent, bool hasParent) {
        for (const gw::AssetReference& reference : references) {
            std::string error;
            co_await Instantiate<T>(error, reference, objs, parent, hasParent);
            if (!error.empty()) {
                task.Fail(error);
                co_return;
            }
        }
        task.Complete();
    }
};
