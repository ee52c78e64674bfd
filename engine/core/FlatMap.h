#pragma once
// A map for a handful of entries, kept in one vector in the order they came: lookups walk it,
// which for a few keys is as quick as hashing, and an insert reuses the vector's room instead of
// allocating a node (a course's tiles come and go all through a run).
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace gw {

template <class K, class V>
class FlatMap {
public:
    V& operator[](const K& key) {
        if (auto it = Find(key); it != entries_.end()) return it->second;
        return entries_.emplace_back(key, V{}).second;
    }
    const V& at(const K& key) const {
        auto it = Find(key);
        if (it == entries_.end()) throw std::out_of_range("FlatMap::at: no such key");
        return it->second;
    }
    size_t count(const K& key) const { return Find(key) != entries_.end() ? 1 : 0; }
    size_t erase(const K& key) {
        auto it = Find(key);
        if (it == entries_.end()) return 0;
        entries_.erase(it);
        return 1;
    }
    void clear() { entries_.clear(); }
    void reserve(size_t n) { entries_.reserve(n); }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    auto Find(const K& key) const {
        return std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    }
    auto Find(const K& key) {
        return std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    }
    std::vector<std::pair<K, V>> entries_;
};

}  // namespace gw
