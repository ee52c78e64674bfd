#pragma once
// The platform services a scene's components reach (the physics world, the renderer, audio,
// input, animation), looked up by type. The engine provides them once and hands the table to
// every scene it makes; a component finds them through its scene (Component::FindService), so no
// floor below the application reaches up for the engine itself.
//
//   services.Provide<PhysicsWorld>(&physics);
//   if (PhysicsWorld* w = services.Find<PhysicsWorld>()) w->AddBody(*this);
//
// Look-ups are an index into a small array: cheap enough for hooks that run every frame.
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/EngineError.h"

namespace gw {

class Services {
public:
    // `service` must outlive every scene the table is handed to; nullptr takes it away again.
    template <class T>
    void Provide(T* service) {
        std::size_t i = SlotOf<T>();
        if (slots_.size() <= i) slots_.resize(i + 1, nullptr);
        slots_[i] = service;
    }
    // nullptr when the service was not provided.
    template <class T>
    T* Find() const {
        std::size_t i = SlotOf<T>();
        return i < slots_.size() ? static_cast<T*>(slots_[i]) : nullptr;
    }
    // An EngineError naming `what` when the service was not provided.
    template <class T>
    T& Get(const char* what) const {
        if (T* s = Find<T>()) return *s;
        throw EngineError(std::string("no ") + what + " is running");
    }
    // A table with nothing in it (what a bare scene, or an object outside a scene, sees).
    static const Services& None() {
        static const Services none;
        return none;
    }

private:
    static std::size_t NextSlot() {
        static std::atomic<std::size_t> next{0};
        return next++;
    }
    template <class T>
    static std::size_t SlotOf() {
        static const std::size_t slot = NextSlot();
        return slot;
    }
    std::vector<void*> slots_;
};

}  // namespace gw
