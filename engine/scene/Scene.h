#pragma once
// The objects of the loaded scene, the order components run in, tag look-ups and deferred
// destruction. Objects built for a scene or a template are assembled detached and enter the scene
// through Attach, which runs the activation hooks.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Services.h"
#include "engine/scene/GameObject.h"

namespace gw {

class Scene {
public:
    // `services` (the engine's; may be null for a bare scene) must outlive the scene.
    Scene(std::string name = "Untitled", int buildIndex = -1, const Services* services = nullptr);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }

    // The platform services this scene's components use (empty for a bare scene).
    const Services& services() const;

    // The scene the running engine plays, set by the engine whenever it makes one. The static
    // entry points game code reads (Input::, Physics2D::, Instantiate without a parent) reach
    // their services and objects through it; everything else goes through a component's own scene.
    static Scene* Active();
    static void SetActive(Scene* scene);

    // A new empty, active object at the root or under `parent`.
    GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
    // Puts a detached tree into the scene (under `parent` keeping its local placement, or at the
    // root) and activates it if it is active.
    GameObject& Attach(std::unique_ptr<GameObject> root, GameObject* parent = nullptr);
    // Several roots at once (a scene file): all enter the scene before any is activated, so
    // creation hooks can find objects anywhere in the file.
    void AttachRoots(std::vector<std::unique_ptr<GameObject>> roots);

    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    // "Root/Child/...": the first root with that name, then children by name.
    GameObject* Find(std::string_view path) const;
    // The same look-up among any list of roots (a scene file's objects before they enter a scene).
    static GameObject* FindInRoots(const std::vector<std::unique_ptr<GameObject>>& roots, std::string_view path);
    // Active objects only, in the order they entered the scene.
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindAllWithTag(std::string_view tag) const;
    // The same into a list the caller keeps (cleared first), so a frame that asks need not allocate.
    void FindAllWithTag(std::string_view tag, std::vector<GameObject*>& out) const;
    // Every object, depth first (for tools and the driver).
    void ForEachObject(const std::function<void(GameObject&)>& fn) const;

    // Takes effect at the end of the frame (frame step 9), children with their parent: OnDisable
    // and OnRemove run then, and the objects go. Until then they keep their hooks and sequences;
    // tag look-ups no longer find a destroyed object. Destroying twice is harmless.
    void Destroy(GameObject* o);
    void Destroy(Component* c);
    // Removes a component now: OnDisable, its sequences stopped, OnRemove, gone.
    // @warning Every pointer to it dangles at once; from inside one of its own hooks, return
    // without touching it.
    void DestroyImmediate(Component* c);
    // Destructions requested so far, and those their OnRemove requests, in one pass.
    void ProcessDestructions();
    // Everything goes (scene change, shutdown).
    void Clear();

    // Frame work (called by Engine).
    void RunPendingStarts();
    void RunPhysicsStep();
    void RunFrame();

    // Runs one hook of one component, turning an engine fault into one error line.
    template <class Fn>
    static void Guard(Component& c, const char* hook, Fn&& fn) {
        GuardNamed(
            c, [hook] { return std::string(hook); }, std::forward<Fn>(fn));
    }
    // The same for a hook whose name costs work to build: `name()` runs only for a fault.
    template <class Name, class Fn>
    static void GuardNamed(Component& c, Name&& name, Fn&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            ReportHookFault(c, std::string(name()).c_str(), e);
        }
    }
    static void ReportHookFault(Component& c, const char* hook, const std::exception& e);

    // Engine internals.
    void RegisterComponent(Component* c);
    void UnregisterComponent(Component* c);
    // A component's OnFrame / OnPhysicsStep calls switched on or off (Component::SetReceives...).
    void HookChanged(Component* c, bool frame);
    void QueueStart(Component* c);
    void TagChanged(GameObject* o, const std::string& oldTag);
    void ObjectEntered(GameObject* o);
    void ObjectLeft(GameObject* o);

    // The largest sizes the lists of a scene of this name have reached in play (taken at the end
    // of each frame): a scene made again under the same name (End Run reloads Main) reserves them,
    // and half as much again, when it is made, so that a run in it does not grow them again frame
    // by frame.
    struct Room {
        size_t roots = 0, frames = 0, steps = 0, pendingStarts = 0, destroys = 0, componentDestroys = 0;
        std::vector<std::pair<std::string, size_t>> tags;  // objects by tag
        // The list sizes above, for passes over all of them.
        static constexpr size_t Room::*kSizes[] = {&Room::roots,         &Room::frames,   &Room::steps,
                                                   &Room::pendingStarts, &Room::destroys, &Room::componentDestroys};
    };
    static Room RoomFor(const std::string& sceneName);

private:
    friend class GameObject;
    void RemoveTree(GameObject& o);
    // Widens the room kept under this scene's name to its own; reserves the room kept under it.
    void RecordRoom() const;
    void ReserveRoom();
    void NoteRoom();  // at the end of a frame

    std::string name_;
    int buildIndex_;
    const Services* services_;
    std::vector<std::unique_ptr<GameObject>> roots_;
    // The components the frame and step passes call, each list in creation order, with holes where
    // one left or switched the hook off (filled at the end of the frame): a pass walks only those it
    // calls, not every component of every pooled bullet.
    struct HookList {
        struct Entry {
            uint64_t order;
            Component* c;  // null: a hole
        };
        std::vector<Entry> entries;
        size_t holes = 0;
        std::vector<Component*> waiting;  // switched on during a pass: placed after it
        bool inPass = false;
    };
    void Add(HookList& l, Component* c, bool frame);
    void Remove(HookList& l, Component* c, bool frame);
    void Compact(HookList& l, bool frame);
    template <class Fn>
    void RunPass(HookList& l, bool frame, Fn&& fn);
    HookList frames_, steps_;
    uint64_t componentOrder_ = 0;
    std::vector<Component*> pendingStart_;
    std::vector<Ref<GameObject>> destroyQueue_;
    std::vector<Ref<Component>> destroyComponentQueue_;
    // The lists a pass of ProcessDestructions works in, kept with their room between frames.
    struct Destructions {
        std::vector<Ref<Component>> comps;
        std::vector<Ref<GameObject>> batch;
        std::vector<GameObject*> going, parents;
        std::vector<std::unique_ptr<GameObject>> owned;
    };
    Destructions spare_;
    struct TagList {
        std::string tag;
        std::vector<GameObject*> objects;
    };
    std::vector<TagList> tags_;
    bool iterating_ = false;
    bool sweepingTags_ = false, tagsToSweep_ = false;  // a batch of destructions is under way
    Room room_;                                        // the sizes reached so far
};

}  // namespace gw
