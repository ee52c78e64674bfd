/*
 * Turns template JSON into detached object trees and attaches them to the active scene. FromFile
 * checks a template by building its prototype; BuildTree clones that prototype, or builds from the
 * JSON once a clone has failed. Callers that give a position and rotation have them set while the
 * tree is still detached, before it is attached. Loads in progress share one set of paths, so
 * templates that name each other do not check without end.
 */
#include "engine/data/Template.h"

#include "engine/core/Content.h"
#include "engine/data/ObjectBuilder.h"
#include "engine/scene/Scene.h"

namespace gw {

namespace {
// New instances go into the scene the engine plays.
Scene& TargetScene() {
    Scene* s = Scene::Active();
    if (!s) throw EngineError("no scene is running");
    return *s;
}

// Templates that name each other would recurse while checking; the outer load checks them all.
std::set<std::string>& Loading() {
    static std::set<std::string> s;
    return s;
}
}  // namespace

Template::Template() = default;
// Defined here because the unique_ptr member needs the complete TemplatePrototype to destroy it;
// the header only declares that type.
Template::~Template() = default;

std::shared_ptr<Template> Template::FromJson(Json root, std::string name) {
    auto t = std::make_shared<Template>();
    t->json_ = std::move(root);
    t->path_ = std::move(name);
    return t;
}

std::shared_ptr<Template> Template::Load(const std::string& path) { return FromFile(Content::ReadJson(path), path); }

std::shared_ptr<Template> Template::FromFile(Json root, const std::string& path) {
    auto t = FromJson(std::move(root), path);
    // insert reports false when this path is already being checked further up the call stack. That
    // inner call returns its template without a prototype, and BuildTree makes one on first use.
    if (Loading().insert(path).second) {
        AssetCache<Template>::Put(path, t);  // visible to nested references while checking
        try {
            // The check is a build (types, fields and references); instances copy what it built.
            t->prototype_ = std::make_unique<TemplatePrototype>(BuildTemplatePrototype(t->json_, path));
        } catch (...) {
            // A failed check leaves neither the path nor the cache entry behind, so a later load
            // checks the template again.
            Loading().erase(path);
            AssetCache<Template>::Erase(path);
            throw;
        }
        Loading().erase(path);
    }
    return t;
}

std::unique_ptr<GameObject> Template::BuildTree(std::string_view rootName) const {
    if (copies_) {
        if (!prototype_) prototype_ = std::make_unique<TemplatePrototype>(BuildTemplatePrototype(json_, path_));
        if (std::unique_ptr<GameObject> tree = CloneTemplatePrototype(*prototype_, rootName)) return tree;
        copies_ = false;
        prototype_.reset();
    }
    std::unique_ptr<GameObject> tree = BuildTemplateTree(json_, path_);
    if (!rootName.empty()) tree->SetName(std::string(rootName));
    return tree;
}

GameObject& Instantiate(const TemplateRef& t, GameObject* parent) {
    if (!t) throw EngineError("Instantiate of an empty template");
    std::unique_ptr<GameObject> tree = t->BuildTree();
    return TargetScene().Attach(std::move(tree), parent);
}

namespace {
GameObject& Place(std::unique_ptr<GameObject> tree, vec3 position, quat rotation, GameObject* parent) {
    GameObject* p = parent;
    if (p) {
        // World placement under a parent: convert before the hooks run.
        vec3 local = p->transform().InverseTransformPoint(position);
        // Undoes the parent's rotation first: with the parent at 90 degrees and 120 wanted about
        // the same axis, the local rotation is 30.
        quat localRot = glm::inverse(p->transform().rotation()) * rotation;
        tree->transform().SetLocalPosition(local);
        tree->transform().SetLocalRotation(localRot);
    } else {
        tree->transform().SetLocalPosition(position);
        tree->transform().SetLocalRotation(rotation);
    }
    return TargetScene().Attach(std::move(tree), p);
}
}  // namespace

GameObject& Instantiate(const TemplateRef& t, vec3 position, quat rotation, GameObject* parent) {
    if (!t) throw EngineError("Instantiate of an empty template");
    return Place(t->BuildTree(), position, rotation, parent);
}

GameObject& InstantiateNamed(const TemplateRef& t, std::string_view name, vec3 position, quat rotation,
                             GameObject* parent) {
    if (!t) throw EngineError("Instantiate of an empty template");
    return Place(t->BuildTree(name), position, rotation, parent);
}

}  // namespace gw
