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
    // A copy takes exactly its size: copies are what a large output keeps.
    List(const List& o) {
        if (o.size_ == 0) return;
        grow_to(o.size_);
        for (const T& item : o) new (data_ + size_++) T(item);
    }
    List(List&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) { o.release(); }
    List& operator=(const List& o) {
        if (this != &o) {
            List copy(o);
            *this = std::move(copy);
        }
        return *this;
    }
    List& operator=(List&& o) noexcept {
        data_ = o.data_;
        size_ = o.size_;
        capacity_ = o.capacity_;
        if (this != &o) o.release();
        return *this;
    }
    ~List() = default;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    void swap(List& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
    }
    T& front() { return data_[0]; }
    const T& front() const { return data_[0]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }

    void reserve(size_t n) {
        if (n > capacity_) grow_to(n);
    }
    void clear() { size_ = 0; }
    void pop_back() { --size_; }

    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    template <class... A>
    T& emplace_back(A&&... args) {
        // `args` may refer into this list: a full list builds the value before the storage moves.
        if (size_ == capacity_) return push_back_grown(T(std::forward<A>(args)...));
        return *new (data_ + size_++) T(std::forward<A>(args)...);
    }

    template <class It>
    void append(It first, It last) {
        for (; first != last; ++first) emplace_back(*first);
    }

    // Inserts before `pos`; returns the position of the first inserted element.
    T* insert(const T* pos, T value) {
        const size_t at = static_cast<size_t>(pos - data_);
        emplace_back(std::move(value));
        rotate_tail(at, 1);
        return data_ + at;
    }
    T* insert(const T* pos, size_t count, const T& value) {
        const size_t at = static_cast<size_t>(pos - data_);
        reserve(size_ + count);
        for (size_t i = 0; i < count; ++i) emplace_back(value);
        rotate_tail(at, count);
        return data_ + at;
    }
    template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
    T* insert(const T* pos, It first, It last) {
        const size_t at = static_cast<size_t>(pos - data_);
        const size_t before = size_;
        append(first, last);
        rotate_tail(at, size_ - before);
        return data_ + at;
    }
    template <class It>
    void assign(It first, It last) {
        List copy(first, last);
        *this = std::move(copy);
    }

    T* erase(const T* pos) { return erase(pos, pos + 1); }
    T* erase(const T* first, const T* last) {
        const size_t at = static_cast<size_t>(first - data_);
        const size_t count = static_cast<size_t>(last - first);
        for (size_t i = at; i + count < size_; ++i) data_[i] = std::move(data_[i + count]);
        size_ -= static_cast<uint32_t>(count);
        return data_ + at;
    }

private:
    T& push_back_grown(T&& value) {
        grow(size_ + 1);
        return *new (data_ + size_++) T(std::move(value));
    }

    void release() {
        data_ = nullptr;
        size_ = 0;
        capacity_ = 0;
    }

    // Most lists of nodes hold one (a path's segment, a call's argument, a group's token): the
    // first allocation takes 32 bytes' worth and at least one element, later ones double.
    static constexpr size_t kFirstCapacity = sizeof(T) >= 32 ? 1 : 32 / sizeof(T);

    void grow(size_t wanted) {
        size_t capacity = capacity_ ? size_t(capacity_) * 2 : kFirstCapacity;
        grow_to(capacity < wanted ? wanted : capacity);
    }

    // A large list's block is resized by the system, which relocates the elements bytewise:
    // they hold pointers to storage elsewhere, never into themselves.
    void grow_to(size_t capacity) {
        static_assert(std::is_trivially_destructible_v<T>, "list elements are never destroyed");
        if (capacity > UINT32_MAX) throw std::bad_alloc();
        const size_t bytes = capacity * sizeof(T);
        mem::Arena& arena = mem::current();
        if (size_t(capacity_) * sizeof(T) >= mem::kLargeBlockBytes) {
            data_ = static_cast<T*>(mem::Arena::reallocate_large(data_, bytes));
        } else if (bytes >= mem::kLargeBlockBytes) {
            relocate(static_cast<T*>(arena.allocate_large(bytes)));
        } else if (!data_ || !arena.try_extend(data_, capacity_ * sizeof(T), bytes)) {
            relocate(static_cast<T*>(arena.allocate(bytes, alignof(T))));
        }
        capacity_ = static_cast<uint32_t>(capacity);
    }

    void relocate(T* data) {
        for (uint32_t i = 0; i < size_; ++i) new (data + i) T(std::move(data_[i]));
        data_ = data;
    }

    // Moves the last `count` elements to position `at`, shifting the ones between up.
    void rotate_tail(size_t at, size_t count) {
        reverse(at, size_ - count);
        reverse(size_ - count, size_);
        reverse(at, size_);
    }
    void reverse(size_t first, size_t last) {
        for (; first + 1 < last; ++first, --last) std::swap(data_[first], data_[last - 1]);
    }

    T* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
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
