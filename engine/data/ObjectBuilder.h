#pragma once
// Builds object trees from scene and template JSON in two passes: first every object and
// component (so references can point anywhere in the file), then the field values. Trees come out
// detached; the caller attaches them to a scene, which runs the activation hooks.
//
// An object: {"name", "tag", "layer", "active", "position", "rotation" (Euler degrees), "scale",
// "components": [{"type": "Camera", "enabled": true, <fields>...}], "children": [...]}.
// {"template": "templates/X.json", ...} builds that template in place; the other keys override
// its root's placement, name, tag, layer and active flag and may add components and children.
//
// Object trees nest at most kMaxDepth levels, templates built inside them included: deeper trees
// are content errors (every walk over a tree recurses, so an unbounded depth would end the game).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Fields.h"

namespace gw {

class GameObject;
class Component;

class ObjectBuilder {
public:
    static constexpr int kMaxDepth = 32;

    explicit ObjectBuilder(std::string file) : file_(std::move(file)) {}

    // Pass one. `pathPrefix` is how this object's path begins in messages and references.
    std::unique_ptr<GameObject> Build(const Json& obj, const std::string& path);
    // Pass two: field values, with references resolved by `resolve`.
    void ApplyFields(const std::function<GameObject*(std::string_view)>& resolve);

    const std::string& file() const { return file_; }

private:
    struct Pending {
        Component* component;
        const Json* json;
        std::string objectPath;
    };
    [[noreturn]] void Fail(const std::string& path, const std::string& msg) const;
    std::string file_;
    std::vector<Pending> pending_;
};

// Builds a template file's tree, fields applied, references resolved inside it.
std::unique_ptr<GameObject> BuildTemplateTree(const Json& root, const std::string& file);

// How one component of a template's prototype was loaded: the file it came from (a template
// built inside another names its own) and the values its fields read, in the order read.
struct LoadedComponent {
    const Component* component;
    std::string file;
    std::vector<KeptField> fields;
};

// A template's tree built once to be copied: the tree as BuildTemplateTree makes it, and how each
// of its components was loaded, in the order the build loaded them.
struct TemplatePrototype {
    std::unique_ptr<GameObject> tree;
    std::vector<LoadedComponent> loaded;
};
TemplatePrototype BuildTemplatePrototype(const Json& root, const std::string& file);

// A new tree like the one BuildTemplateTree makes from the prototype's file, made by copying the
// prototype: the same objects, placements and components, each component's read fields set to
// the values read (references inside the tree moved to the copy) and OnLoaded called, in the
// build's order. nullptr when a component's fields do not replay (its Describe lists other
// fields on another instance); the caller then builds from the file. The root is named `rootName`
// when one is given.
std::unique_ptr<GameObject> CloneTemplatePrototype(const TemplatePrototype& p, std::string_view rootName = {});

// While one lives, the components that builds make list how they were loaded into `into`, as
// BuildTemplatePrototype lists a template's (for a prototype of several trees: a scene file's).
class LoadListing {
public:
    explicit LoadListing(std::vector<LoadedComponent>& into);
    ~LoadListing();
    LoadListing(const LoadListing&) = delete;
    LoadListing& operator=(const LoadListing&) = delete;

private:
    std::vector<LoadedComponent>* outer_;
};

// Copies of several trees built under one LoadListing, as CloneTemplatePrototype copies one
// (references between the trees move to the copies), appended to `out`; false, with `out` as it
// was, when a component's fields do not replay.
bool ClonePrototypeTrees(const std::vector<std::unique_ptr<GameObject>>& trees,
                         const std::vector<LoadedComponent>& loaded, std::vector<std::unique_ptr<GameObject>>& out);

}  // namespace gw
