/*
 * Finds or adds the text in one locked set, whose nodes never move, so returned pointers outlast
 * later inserts.
 */
#include "engine/core/Interned.h"

#include <mutex>
#include <set>

namespace gw {

const std::string* Intern(std::string_view text) {
    static auto* kept = new std::set<std::string, std::less<>>;
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    auto it = kept->find(text);
    if (it == kept->end()) it = kept->emplace(text).first;
    return &*it;
}

}  // namespace gw
