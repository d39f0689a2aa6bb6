// The storage behind every List<T> and large Opt<T>, compiled once for all element types: growth,
// reallocation, copies and shifts work on bytes, given the element size. A typed list or optional
// adds inline wrappers only, and a copy function for elements that a memcpy cannot copy.
//
// Elements are relocated bytewise (grown, shifted, erased over): they hold pointers to storage
// elsewhere, never into themselves, and are never destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "tokens/inlining.hpp"

// Whether a type has no destructor to run, asked of the compiler's built-in: the standard trait
// also checks that the type can be destroyed at all, which for every type a list, part or node
// family holds costs the compiler more than the class itself. Clang has the trait's own
// built-in; GCC and MSVC the older one.
#if defined(__has_builtin)
#if __has_builtin(__is_trivially_destructible)
#define PL_NEEDS_NO_DESTRUCTOR(T) __is_trivially_destructible(T)
#endif
#endif
#ifndef PL_NEEDS_NO_DESTRUCTOR
#define PL_NEEDS_NO_DESTRUCTOR(T) __has_trivial_destructor(T)
#endif

namespace pinlift::storage {

// What lists, large optional parts and node families hold: values never destroyed one by one.
template <class T>
inline constexpr bool kNeedsNoDestructor = PL_NEEDS_NO_DESTRUCTOR(T);

// Copies `count` elements at `from` into the uninitialised storage at `to`.
using CopyElements = void (*)(void* to, const void* from, size_t count);

template <class T>
void copy_elements(void* to, const void* from, size_t count) {
    const T* source = static_cast<const T*>(from);
    T* target = static_cast<T*>(to);
    for (size_t i = 0; i < count; ++i) new (target + i) T(source[i]);
}

// How elements of type T are copied: null where a memcpy does it, so such types add no code.
template <class T>
constexpr CopyElements copier() {
    if constexpr (std::is_trivially_copyable_v<T>) {
        return nullptr;
    } else {
        return &copy_elements<T>;
    }
}

// Size and capacity live in front of the elements, so a list is one pointer (null until it first
// holds something): token trees carry one, and a large output is mostly token trees.
struct ListHeader {
    uint32_t size;
    uint32_t capacity;
};
inline constexpr size_t kListHeaderBytes = 8;
static_assert(sizeof(ListHeader) == kListHeaderBytes);
// The alignment of a list's storage, and so the largest an element may need.
inline constexpr size_t kMaxElementAlign = 8;

// A list's storage, typeless: `element_size` is the same for every call on one list.
class ListStorage {
public:
    ListStorage() = default;

    PL_INLINE size_t size() const { return header_ ? header_->size : 0; }
    PL_INLINE size_t capacity() const { return header_ ? header_->capacity : 0; }
    PL_INLINE bool full() const { return size() == capacity(); }
    // The first element; valid only once the list has storage.
    PL_INLINE void* elements() const { return reinterpret_cast<char*>(header_) + kListHeaderBytes; }
    PL_INLINE bool has_storage() const { return header_ != nullptr; }
    PL_INLINE void clear() {
        if (header_) header_->size = 0;
    }
    PL_INLINE void pop_back() { --header_->size; }
    // The slot past the last element, counted in the size. Precondition: !full().
    PL_INLINE void* take_slot(size_t element_size) {
        return static_cast<char*>(elements()) + size_t(header_->size++) * element_size;
    }

    // Exactly `capacity` elements' room (a copy's size, a reserve). Throws std::bad_alloc.
    void reserve_exact(size_t capacity, size_t element_size);
    // Grows and appends the bytes of `value`, a temporary no longer used; returns the element.
    void* push_grown(const void* value, size_t element_size);
    // Appends copies of `count` elements at `from`, which must not be in this list.
    void append(const void* from, size_t count, size_t element_size, CopyElements copy);
    // A copy taking exactly its size (copies are what a large output keeps); empty has none.
    ListStorage copy(size_t element_size, CopyElements copy) const;
    // Moves the last `count` elements to position `at`, shifting the ones between up.
    void rotate_tail(size_t at, size_t count, size_t element_size);
    // Removes `count` elements from `at`, shifting the ones after down.
    void erase(size_t at, size_t count, size_t element_size);

    void swap(ListStorage& o) noexcept {
        ListHeader* header = header_;
        header_ = o.header_;
        o.header_ = header;
    }

private:
    ListStorage copy_stored(size_t element_size, CopyElements copy) const;

    ListHeader* header_ = nullptr;
};

// Storage for one large optional part in the current arena. Throws std::bad_alloc.
void* allocate_part(size_t size, size_t align);
// A copy of the part at `part` in the current arena, or null when `part` is null.
void* copy_part(const void* part, size_t size, size_t align, CopyElements copy);
// A part in the current arena holding the bytes of `part`, a value that moves as bytes (every
// node does): what moving a value into a large optional or a node family compiles to, one call
// for every type. Throws std::bad_alloc.
void* move_part(const void* part, size_t size, size_t align);

}  // namespace pinlift::storage
