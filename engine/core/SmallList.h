#pragma once
// A list that keeps its first N elements inside itself and moves to the heap only past them: an
// object's components and children, a body's colliders, a component's running sequences are
// mostly one to three, and a std::vector of them is 24 bytes beside a heap block of its own.
// Here the place of the first N doubles as the heap pointer, so a list of one pointer is 16
// bytes and none on the heap. Iterators are pointers; the elements stay in the order they were
// put in, as in a std::vector, and clear() destroys them first to last.
//
// Past N the elements go to a block from `Alloc` (twice the room each time, 4 at the least) and
// stay there until the list goes, however far it shrinks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace gw {

template <class T, std::size_t N, class Alloc = std::allocator<T>>
class SmallList {
    static_assert(N >= 1, "a small list keeps at least one element in place");

public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    SmallList() = default;
    SmallList(const SmallList&) = delete;
    SmallList& operator=(const SmallList&) = delete;
    ~SmallList() {
        clear();
        if (onHeap()) Alloc{}.deallocate(store_.heap, cap_);
    }

    T* data() { return onHeap() ? store_.heap : local(); }
    const T* data() const { return onHeap() ? store_.heap : local(); }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    size_t size() const { return size_; }
    size_t capacity() const { return cap_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    T& back() { return data()[size_ - 1]; }
    const T& front() const { return data()[0]; }
    const T& back() const { return data()[size_ - 1]; }

    void reserve(size_t n) {
        if (n > cap_) Grow(n);
    }
    void push_back(const T& v) { emplace_back(v); }
    void push_back(T&& v) { emplace_back(std::move(v)); }
    template <class... A>
    T& emplace_back(A&&... args) {
        if (size_ < cap_) {
            T* p = ::new (static_cast<void*>(data() + size_)) T(std::forward<A>(args)...);
            ++size_;
            return *p;
        }
        // The new element first: `args` may name one of the elements about to move.
        const size_t n = std::max<size_t>(2 * size_t{cap_}, 4);
        T* fresh = Alloc{}.allocate(n);
        T* p;
        try {
            p = ::new (static_cast<void*>(fresh + size_)) T(std::forward<A>(args)...);
        } catch (...) {
            Alloc{}.deallocate(fresh, n);
            throw;
        }
        MoveTo(fresh, n);
        ++size_;
        return *p;
    }
    void pop_back() {
        --size_;
        std::destroy_at(data() + size_);
    }
    T* erase(const T* pos) { return erase(pos, pos + 1); }
    T* erase(const T* first, const T* last) {
        T* d = data();
        T* f = d + (first - d);
        T* l = d + (last - d);
        if (f != l) {
            T* e = std::move(l, d + size_, f);
            std::destroy(e, d + size_);
            size_ = static_cast<uint32_t>(e - d);
        }
        return f;
    }
    // Shrinks to n (the elements past it destroyed) or grows with value-made ones.
    void resize(size_t n) {
        if (n < size_) {
            std::destroy(data() + n, data() + size_);
            size_ = static_cast<uint32_t>(n);
            return;
        }
        reserve(n);
        while (size_ < n) emplace_back();
    }
    void clear() {
        // First to last, with the size as it was until all are gone (as std::vector does).
        std::destroy(data(), data() + size_);
        size_ = 0;
    }

private:
    bool onHeap() const { return cap_ > N; }
    T* local() { return std::launder(reinterpret_cast<T*>(store_.local)); }
    const T* local() const { return std::launder(reinterpret_cast<const T*>(store_.local)); }
    void Grow(size_t n) { MoveTo(Alloc{}.allocate(n), n); }
    // The elements into `fresh` (room for n), which the list keeps from now on.
    void MoveTo(T* fresh, size_t n) {
        T* old = data();
        std::uninitialized_move(old, old + size_, fresh);
        std::destroy(old, old + size_);
        if (onHeap()) Alloc{}.deallocate(store_.heap, cap_);
        store_.heap = fresh;
        cap_ = static_cast<uint32_t>(n);
    }

    union Store {
        T* heap;
        alignas(T) std::byte local[N * sizeof(T)];
    } store_;
    uint32_t size_ = 0;
    uint32_t cap_ = N;  // past N: the elements are in store_.heap
};

}  // namespace gw
