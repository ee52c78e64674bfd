#pragma once
// Generational handles. Every GameObject and Component owns a slot in one table; a Ref holds the
// slot index and generation and reads empty once the target is gone, so nothing dangles.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/sequence/Recycled.h"

namespace gw {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint32_t HandleIndex() const { return handleIndex_; }
    uint32_t HandleGeneration() const { return handleGen_; }
    // For error messages: "object path" or "object path/Component".
    virtual std::string DebugName() const = 0;

    // Objects and components live in recycled memory (Recycled.h): one made after another of
    // its size went reuses that one's block.
    static void* operator new(std::size_t bytes) { return recycled::Take(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept { recycled::Give(p, bytes); }

    static Object* Lookup(uint32_t index, uint32_t gen);

private:
    uint32_t handleIndex_;
    uint32_t handleGen_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) {  // NOLINT: implicit from a pointer, as handles are made everywhere
        if (target) {
            index_ = target->HandleIndex();
            gen_ = target->HandleGeneration();
        }
    }
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    T* Get() const {
        if (gen_ == 0) return nullptr;
        return static_cast<T*>(Object::Lookup(index_, gen_));
    }
    // Dereferencing an empty handle is an engine error, never a crash.
    T& operator*() const { return *Checked(); }
    T* operator->() const { return Checked(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    bool operator==(const T* p) const { return Get() == p; }
    void Reset() { index_ = gen_ = 0; }

private:
    T* Checked() const {
        T* p = Get();
        if (!p) throw EngineError("empty reference");
        return p;
    }
    uint32_t index_ = 0;
    uint32_t gen_ = 0;
};

}  // namespace gw
