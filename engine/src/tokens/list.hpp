// A growable array in the current arena. Copying copies the elements (value semantics); the
// storage is never freed one list at a time, so elements must need no destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "tokens/arena.hpp"
#include "tokens/noinline.hpp"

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
    // A copy takes exactly its size: copies are what a large output keeps. Out of line: a node's
    // copy calls its lists' copies rather than repeating them.
    PL_NOINLINE List(const List& o) {
        if (o.empty()) return;
        grow_to(o.size());
        for (const T& item : o) new (items() + header_->size++) T(item);
    }
    List(List&& o) noexcept : header_(o.header_) { o.header_ = nullptr; }
    List& operator=(const List& o) {
        if (this != &o) {
            List copy(o);
            *this = std::move(copy);
        }
        return *this;
    }
    List& operator=(List&& o) noexcept {
        header_ = o.header_;
        if (this != &o) o.header_ = nullptr;
        return *this;
    }
    ~List() = default;

    size_t size() const { return header_ ? header_->size : 0; }
    bool empty() const { return size() == 0; }
    T* data() { return header_ ? items() : nullptr; }
    const T* data() const { return header_ ? items() : nullptr; }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    T& operator[](size_t i) { return items()[i]; }
    const T& operator[](size_t i) const { return items()[i]; }
    void swap(List& o) noexcept { std::swap(header_, o.header_); }
    T& front() { return items()[0]; }
    const T& front() const { return items()[0]; }
    T& back() { return items()[header_->size - 1]; }
    const T& back() const { return items()[header_->size - 1]; }

    void reserve(size_t n) {
        if (n > capacity()) grow_to(n);
    }
    void clear() {
        if (header_) header_->size = 0;
    }
    void pop_back() { --header_->size; }

    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    template <class... A>
    T& emplace_back(A&&... args) {
        // `args` may refer into this list: a full list builds the value before the storage moves.
        if (size() == capacity()) return push_back_grown(T(std::forward<A>(args)...));
        return *new (items() + header_->size++) T(std::forward<A>(args)...);
    }

    template <class It>
    void append(It first, It last) {
        for (; first != last; ++first) emplace_back(*first);
    }

    // Inserts before `pos`; returns the position of the first inserted element.
    T* insert(const T* pos, T value) {
        const size_t at = offset(pos);
        emplace_back(std::move(value));
        rotate_tail(at, 1);
        return data() + at;
    }
    T* insert(const T* pos, size_t count, const T& value) {
        const size_t at = offset(pos);
        const T copy = value;  // `value` may be an element, and the storage may move
        reserve(size() + count);
        for (size_t i = 0; i < count; ++i) emplace_back(copy);
        rotate_tail(at, count);
        return data() + at;
    }
    template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
    T* insert(const T* pos, It first, It last) {
        const size_t at = offset(pos);
        const size_t before = size();
        append(first, last);
        rotate_tail(at, size() - before);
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
        if (count == 0) return data() + at;
        T* elements = items();
        for (size_t i = at; i + count < header_->size; ++i) elements[i] = std::move(elements[i + count]);
        header_->size -= static_cast<uint32_t>(count);
        return elements + at;
    }

private:
    // Size and capacity live in front of the elements, so a list is one pointer (null until it
    // first holds something): token trees carry one, and a large output is mostly token trees.
    struct Header {
        uint32_t size;
        uint32_t capacity;
    };
    static constexpr size_t kHeaderBytes = 8;

    T* items() const { return reinterpret_cast<T*>(reinterpret_cast<char*>(header_) + kHeaderBytes); }
    size_t capacity() const { return header_ ? header_->capacity : 0; }
    size_t offset(const T* pos) const { return header_ ? static_cast<size_t>(pos - items()) : 0; }
    static size_t bytes_for(size_t capacity) { return kHeaderBytes + capacity * sizeof(T); }

    // Out of line, so that the common path of emplace_back is small enough to be inlined.
    PL_NOINLINE T& push_back_grown(T&& value) {
        grow(size() + 1);
        return *new (items() + header_->size++) T(std::move(value));
    }

    // Most lists of nodes hold one (a path's segment, a call's argument, a group's token): the
    // first allocation takes 32 bytes' worth and at least one element, later ones double.
    static constexpr size_t kFirstCapacity = sizeof(T) >= 32 ? 1 : 32 / sizeof(T);

    void grow(size_t wanted) {
        size_t capacity = header_ ? size_t(header_->capacity) * 2 : kFirstCapacity;
        grow_to(capacity < wanted ? wanted : capacity);
    }

    // A large list's block is resized by the system, which relocates the elements bytewise:
    // they hold pointers to storage elsewhere, never into themselves.
    void grow_to(size_t capacity) {
        static_assert(std::is_trivially_destructible_v<T>, "list elements are never destroyed");
        static_assert(alignof(T) <= kHeaderBytes, "elements follow the header");
        if (capacity > UINT32_MAX || capacity > (SIZE_MAX - kHeaderBytes) / sizeof(T)) throw std::bad_alloc();
        const size_t bytes = bytes_for(capacity);
        const size_t old_bytes = header_ ? bytes_for(header_->capacity) : 0;
        mem::Arena& arena = mem::current();
        if (old_bytes >= mem::kLargeBlockBytes) {
            header_ = static_cast<Header*>(mem::Arena::reallocate_large(header_, bytes));
        } else if (bytes >= mem::kLargeBlockBytes) {
            relocate(arena.allocate_large(bytes));
        } else if (!header_ || !arena.try_extend(header_, old_bytes, bytes)) {
            relocate(arena.allocate(bytes, 8));
        }
        header_->capacity = static_cast<uint32_t>(capacity);
    }

    void relocate(void* block) {
        auto* header = static_cast<Header*>(block);
        header->size = 0;
        if (header_) {
            T* from = items();
            T* to = reinterpret_cast<T*>(static_cast<char*>(block) + kHeaderBytes);
            for (uint32_t i = 0; i < header_->size; ++i) new (to + i) T(std::move(from[i]));
            header->size = header_->size;
        }
        header_ = header;
    }

    // Moves the last `count` elements to position `at`, shifting the ones between up.
    void rotate_tail(size_t at, size_t count) {
        const size_t n = size();
        reverse(at, n - count);
        reverse(n - count, n);
        reverse(at, n);
    }
    void reverse(size_t first, size_t last) {
        for (; first + 1 < last; ++first, --last) std::swap(items()[first], items()[last - 1]);
    }

    Header* header_ = nullptr;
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
