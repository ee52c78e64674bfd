#include "engine/scene/Asset.h"

#include <mutex>
#include <set>

namespace gw {

const std::string* InternAssetPath(std::string path) {
    // Never destroyed: handles in statics (the asset caches) may outlive it at exit. Paths are
    // few (one per content file), so the set stays small.
    static auto* paths = new std::set<std::string, std::less<>>;
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    return &*paths->insert(std::move(path)).first;
}

}  // namespace gw
