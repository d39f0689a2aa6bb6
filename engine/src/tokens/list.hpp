// A growable array in the current arena. Copying copies the elements (value semantics); the
// storage is never freed one list at a time, so elements must need no destruction. Growth, copies
// and shifts are storage::ListStorage's, shared by every element type (see storage.hpp for how
// elements are relocated).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "tokens/arena.hpp"     // the arena lists are made in, which users of lists scope
#include "tokens/inlining.hpp"  // for its accessors, and what users of lists have had through this header
#include "tokens/storage.hpp"

namespace pinlift {

template <class T>
class List {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    List() = default;
    List(std::initializer_list<T> items) { append(items.begin(), items.end()); }
    template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
    List(It first, It last) {
        append(first, last);
    }
    List(size_t count, const T& value) { insert(end(), count, value); }
    List(const List& o) : storage_(o.storage_.copy(element_size(), storage::copier<T>())) {}
    // A move copies the pointer and leaves the source as it was, so that moving a node that holds
    // lists is a copy of its bytes and compiles to no code of its own. A list moved from is not
    // used again.
    List(List&& o) noexcept = default;
    List& operator=(const List& o) {
        if (this != &o) {
            List copy(o);
            *this = std::move(copy);
        }
        return *this;
    }
    List& operator=(List&& o) noexcept = default;
    ~List() = default;

    PL_INLINE size_t size() const { return storage_.size(); }
    PL_INLINE bool empty() const { return size() == 0; }
    PL_INLINE T* data() { return storage_.has_storage() ? items() : nullptr; }
    PL_INLINE const T* data() const { return storage_.has_storage() ? items() : nullptr; }
    PL_INLINE T* begin() { return data(); }
    PL_INLINE T* end() { return data() + size(); }
    PL_INLINE const T* begin() const { return data(); }
    PL_INLINE const T* end() const { return data() + size(); }
    PL_INLINE T& operator[](size_t i) { return items()[i]; }
    PL_INLINE const T& operator[](size_t i) const { return items()[i]; }
    void swap(List& o) noexcept { storage_.swap(o.storage_); }
    PL_INLINE T& front() { return items()[0]; }
    PL_INLINE const T& front() const { return items()[0]; }
    PL_INLINE T& back() { return items()[size() - 1]; }
    PL_INLINE const T& back() const { return items()[size() - 1]; }

    void reserve(size_t n) {
        if (n > storage_.capacity()) storage_.reserve_exact(n, element_size());
    }
    PL_INLINE void clear() { storage_.clear(); }
    PL_INLINE void pop_back() { storage_.pop_back(); }

    PL_INLINE void push_back(const T& value) { emplace_back(value); }
    PL_INLINE void push_back(T&& value) { emplace_back(std::move(value)); }
    template <class... A>
    T& emplace_back(A&&... args) {
        // `args` may refer into this list: a full list builds the value before the storage moves.
        if (storage_.full()) return push_grown(T(std::forward<A>(args)...));
        return *new (storage_.take_slot(element_size())) T(std::forward<A>(args)...);
    }

    // The range must not be this list's own.
    template <class It>
    void append(It first, It last) {
        if constexpr (std::is_same_v<It, T*> || std::is_same_v<It, const T*>) {
            storage_.append(first, static_cast<size_t>(last - first), element_size(), storage::copier<T>());
        } else {
            for (; first != last; ++first) emplace_back(*first);
        }
    }

    // Inserts before `pos`; returns the position of the first inserted element.
    T* insert(const T* pos, T value) {
        const size_t at = offset(pos);
        emplace_back(std::move(value));
        storage_.rotate_tail(at, 1, element_size());
        return data() + at;
    }
    T* insert(const T* pos, size_t count, const T& value) {
        const size_t at = offset(pos);
        const T copy = value;  // `value` may be an element, and the storage may move
        reserve(size() + count);
        for (size_t i = 0; i < count; ++i) new (storage_.take_slot(element_size())) T(copy);
        storage_.rotate_tail(at, count, element_size());
        return data() + at;
    }
    template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
    T* insert(const T* pos, It first, It last) {
        const size_t at = offset(pos);
        const size_t before = size();
        append(first, last);
        storage_.rotate_tail(at, size() - before, element_size());
        return data() + at;
    }
    // Moves the elements of `items`, another list, in before `pos`, leaving `items` empty: they
    // are relocated as bytes, never copied.
    T* insert_moved(const T* pos, List&& items) {
        const size_t at = offset(pos);
        const size_t count = items.size();
        storage_.append(items.data(), count, element_size(), nullptr);
        items.clear();
        storage_.rotate_tail(at, count, element_size());
        return data() + at;
    }
    template <class It>
    void assign(It first, It last) {
        List copy(first, last);
        *this = std::move(copy);
    }

    T* erase(const T* pos) { return erase(pos, pos + 1); }
    T* erase(const T* first, const T* last) {
        const size_t at = offset(first);
        const size_t count = static_cast<size_t>(last - first);
        if (count != 0) storage_.erase(at, count, element_size());
        return data() + at;
    }

private:
    // Checked where an element is stored, when T is complete (a node may hold a list of itself).
    PL_INLINE static constexpr size_t element_size() {
        static_assert(storage::kNeedsNoDestructor<T>, "list elements are never destroyed");
        static_assert(alignof(T) <= storage::kMaxElementAlign, "elements follow the header");
        return sizeof(T);
    }

    PL_INLINE T* items() const { return static_cast<T*>(storage_.elements()); }
    PL_INLINE size_t offset(const T* pos) const {
        return storage_.has_storage() ? static_cast<size_t>(pos - items()) : 0;
    }

    // Out of line in the storage, so that the common path of emplace_back stays small enough to
    // be inlined: `value` is a temporary, relocated into place.
    T& push_grown(T&& value) { return *static_cast<T*>(storage_.push_grown(&value, element_size())); }

    storage::ListStorage storage_;
};

// Whether some element of `list` equals `value`.
template <class T, class V>
bool contains(const List<T>& list, const V& value) {
    for (const T& element : list) {
        if (element == value) return true;
    }
    return false;
}

template <class T>
bool operator==(const List<T>& a, const List<T>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

}  // namespace pinlift
