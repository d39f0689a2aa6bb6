// An optional value for arena nodes: no destructor, and far less for the compiler to instantiate
// per type than std::optional, which every node struct uses for its optional tokens and parts.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "tokens/arena.hpp"     // the arena parts are made in, which users of optionals scope
#include "tokens/inlining.hpp"  // for its accessors, and what users of optionals have had through it
#include "tokens/invariant.hpp"
#include "tokens/storage.hpp"

namespace pinlift {

// Parts larger than this are held out of line: most optional parts of a node are absent (a
// qualified self, a let-else, generic arguments), and a node then pays one pointer, not the part.
inline constexpr size_t kOptInlineBytes = 8;

// What an empty optional is made from and assigned: `return none;`, `part = none;`. Not made from
// `{}`, so that `opt = {}` stays the assignment of an empty Opt rather than an ambiguous call.
struct None {
    explicit constexpr None(int) {}
};
inline constexpr None none(0);

// The access every form of optional shares, checked: `Derived` says whether it holds a value
// (`has_value()`) and where (`held()`).
template <class Derived, class T>
class OptAccess {
public:
    PL_INLINE explicit operator bool() const { return self().has_value(); }
    PL_INLINE T& operator*() {
        PL_INVARIANT(self().has_value());
        return *self().held();
    }
    PL_INLINE const T& operator*() const {
        PL_INVARIANT(self().has_value());
        return *self().held();
    }
    PL_INLINE T* operator->() { return &**this; }
    PL_INLINE const T* operator->() const { return &**this; }
    PL_INLINE T& value() { return **this; }
    PL_INLINE const T& value() const { return **this; }

private:
    PL_INLINE Derived& self() { return static_cast<Derived&>(*this); }
    PL_INLINE const Derived& self() const { return static_cast<const Derived&>(*this); }
};

template <class T, bool OutOfLine = (sizeof(T) > kOptInlineBytes)>
class Opt : public OptAccess<Opt<T, OutOfLine>, T> {
public:
    PL_INLINE Opt() {}
    PL_INLINE Opt(None) {}
    PL_INLINE Opt(const T& value) : has_(true) { new (&value_) T(value); }
    PL_INLINE Opt(T&& value) : has_(true) { new (&value_) T(std::move(value)); }
    Opt(const Opt& o) : has_(o.has_) {
        if (has_) new (&value_) T(o.value_);
    }
    // Moves copy the bytes, as a list's move does: a node that holds optionals moves as bytes.
    Opt(Opt&& o) noexcept = default;
    Opt& operator=(const Opt& o) {
        if (this != &o) *this = Opt(o);
        return *this;
    }
    Opt& operator=(Opt&& o) noexcept = default;
    PL_INLINE Opt& operator=(None) {
        has_ = false;
        return *this;
    }
    // Values live in arenas and are never destroyed one by one.
    ~Opt() = default;

    PL_INLINE bool has_value() const { return has_; }
    PL_INLINE void reset() { has_ = false; }

    template <class... A>
    T& emplace(A&&... args) {
        T value(std::forward<A>(args)...);  // `args` may refer to the value held
        new (&value_) T(std::move(value));
        has_ = true;
        return value_;
    }

private:
    friend OptAccess<Opt, T>;
    PL_INLINE T* held() { return &value_; }
    PL_INLINE const T* held() const { return &value_; }

    // As for Result, the union's defaulted destructor is what refuses a value that needs destroying.
    union {
        T value_;
    };
    bool has_ = false;
};

// A large optional part: a pointer into the current arena, or null. Copying copies the part into
// the current arena through storage::copy_part, the same code for every part type; moving moves
// the pointer, and a value moved in is placed as its bytes by storage::move_part (parts are
// relocated bytewise, as list elements are).
template <class T>
class Opt<T, true> : public OptAccess<Opt<T, true>, T> {
public:
    PL_INLINE Opt() {}
    PL_INLINE Opt(None) {}
    PL_INLINE Opt(const T& value) : p_(copy_of(&value)) {}
    PL_INLINE Opt(T&& value) : p_(static_cast<T*>(storage::move_part(&value, sizeof(T), alignof(T)))) {}
    Opt(const Opt& o) : p_(copy_of(o.p_)) {}
    // Moves the pointer, leaving the source as it was (a part moved from is not used again).
    Opt(Opt&& o) noexcept = default;
    Opt& operator=(const Opt& o) {
        if (this != &o) *this = Opt(o);
        return *this;
    }
    Opt& operator=(Opt&& o) noexcept = default;
    PL_INLINE Opt& operator=(None) {
        p_ = nullptr;
        return *this;
    }
    ~Opt() = default;

    PL_INLINE bool has_value() const { return p_ != nullptr; }
    PL_INLINE void reset() { p_ = nullptr; }

    template <class... A>
    T& emplace(A&&... args) {
        p_ = make(std::forward<A>(args)...);
        return *p_;
    }

private:
    friend OptAccess<Opt, T>;
    PL_INLINE T* held() { return p_; }
    PL_INLINE const T* held() const { return p_; }

    static_assert(storage::kNeedsNoDestructor<T>, "an optional node part is never destroyed");
    template <class... A>
    static T* make(A&&... args) {
        return new (storage::allocate_part(sizeof(T), alignof(T))) T(std::forward<A>(args)...);
    }
    // A copy of `part` (null for none), by the shared code.
    static T* copy_of(const T* part) {
        return static_cast<T*>(storage::copy_part(part, sizeof(T), alignof(T), storage::copier<T>()));
    }
    T* p_ = nullptr;
};

}  // namespace pinlift
