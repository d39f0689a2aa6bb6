// Node families: a choice among node kinds, held as a tag and a pointer into the current arena.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "tokens/arena.hpp"
#include "tokens/inlining.hpp"
#include "tokens/invariant.hpp"
#include "tokens/storage.hpp"

namespace pinlift::syntax {

// The kinds of one family, in tag order (tag 0 is the empty family value).
template <class... Ts>
struct KindList {};

namespace kinds {

// 1-based position of T among Ts, 0 when T is not one of them.
template <class T, class... Ts>
constexpr uint8_t index_of(KindList<Ts...>) {
    // The fold below runs through the whole list without stopping at a match. For A, B, C and T =
    // B, found goes 0, 2, 2 while i goes 1, 2, 3. An empty list leaves found at 0. The counter is
    // a uint8_t and 0 means absent, so a family can hold at most 255 kinds: a 256th would wrap
    // round to 0.
    uint8_t i = 0, found = 0;
    ((++i, found = std::is_same_v<T, Ts> ? i : found), ...);
    // The match is exact, so a const or reference form of a listed kind gives 0; that is why the
    // family's converting constructor decays its argument's type before asking for the tag. The
    // same 0 takes that constructor out of overload resolution for types that aren't listed. Were
    // a kind listed twice, its later position would win, while its earlier one would never be used
    // as a tag.
    return found;
}

// A node of kind T in the current arena, made from `value`. A node moved in is its bytes, placed
// by the one out-of-line function every kind shares; a node copied in (a lifetime) is copied.
template <class T, class A>
void* make(A&& value) {
    static_assert(storage::kNeedsNoDestructor<T>, "nodes are never destroyed");
    if constexpr (std::is_same_v<A, T>) {
        return storage::move_part(&value, sizeof(T), alignof(T));
    } else {
        return new (mem::allocate(sizeof(T), alignof(T))) T(value);
    }
}

// P is void or const void, and its constness decides whether f receives Ts& or const Ts&. The
// const member function therefore casts its pointer to const void* first; without that cast, P
// would be plain void and f could change nodes through a const family value. F is taken by lvalue
// reference, so state that f gathers stays in the caller's object.
template <class P, class F, class... Ts>
void visit(uint8_t tag, P* p, F& f, KindList<Ts...>) {
    // Only the branch whose position equals the tag runs, but every branch is compiled, so f must
    // accept each kind in the list, usually through a generic lambda or an overload set. Its
    // result is discarded, and the comma with `true` lets it return void. Tag 0 matches nothing,
    // so f isn't called for an empty value. As tag and p are copies and the chain stops after one
    // match, f may assign a new kind to the family value without being called again for it.
    uint8_t i = 0;
    (void)((++i == tag && (f(*static_cast<std::conditional_t<std::is_const_v<P>, const Ts, Ts>*>(p)), true)) || ...);
}

}  // namespace kinds

// Declares a family `Name` of the given kinds. A value holds one kind or nothing (default
// constructed: prints nothing, visits nothing). It moves as its bytes, the source left as it was
// and not used again, and is never copied: a node is read again from its tokens where a second
// one is needed, so no copy of any node kind is compiled. Nothing is destroyed (the arena
// releases it).
#define PINLIFT_NODE_KINDS(Name, ...)                                                                       \
    class Name {                                                                                            \
    public:                                                                                                 \
        using Kinds = ::pinlift::syntax::KindList<__VA_ARGS__>;                                             \
        template <class T>                                                                                  \
        static constexpr uint8_t tag_of = ::pinlift::syntax::kinds::index_of<T>(Kinds{});                   \
                                                                                                            \
        Name() = default;                                                                                   \
        template <class T, class K = std::decay_t<T>, std::enable_if_t<(tag_of<K> > 0), int> = 0>           \
        Name(T&& value) : tag_(tag_of<K>), p_(::pinlift::syntax::kinds::make<K>(std::forward<T>(value))) {} \
        Name(const Name&) = delete;                                                                         \
        Name(Name&& o) noexcept = default;                                                                  \
        Name& operator=(const Name&) = delete;                                                              \
        Name& operator=(Name&& o) noexcept = default;                                                       \
        ~Name() = default;                                                                                  \
                                                                                                            \
        PL_INLINE bool empty() const { return tag_ == 0; }                                                  \
        uint8_t tag() const { return tag_; }                                                                \
        template <class T>                                                                                  \
        PL_INLINE bool is() const {                                                                         \
            static_assert(tag_of<T> > 0, "not a kind of this family");                                      \
            return tag_ == tag_of<T>;                                                                       \
        }                                                                                                   \
        template <class T>                                                                                  \
        PL_INLINE T* get_if() {                                                                             \
            return is<T>() ? static_cast<T*>(p_) : nullptr;                                                 \
        }                                                                                                   \
        template <class T>                                                                                  \
        PL_INLINE const T* get_if() const {                                                                 \
            return is<T>() ? static_cast<const T*>(p_) : nullptr;                                           \
        }                                                                                                   \
        template <class T>                                                                                  \
        PL_INLINE T& get() {                                                                                \
            PL_INVARIANT(is<T>());                                                                          \
            return *static_cast<T*>(p_);                                                                    \
        }                                                                                                   \
        template <class T>                                                                                  \
        PL_INLINE const T& get() const {                                                                    \
            PL_INVARIANT(is<T>());                                                                          \
            return *static_cast<const T*>(p_);                                                              \
        }                                                                                                   \
        /* Replaces the kind held by a default-constructed T. */                                            \
        template <class T>                                                                                  \
        T& emplace() {                                                                                      \
            *this = Name(T{});                                                                              \
            return get<T>();                                                                                \
        }                                                                                                   \
        /* Calls f with the kind held, if any. */                                                           \
        template <class F>                                                                                  \
        void visit(F&& f) {                                                                                 \
            ::pinlift::syntax::kinds::visit(tag_, p_, f, Kinds{});                                          \
        }                                                                                                   \
        template <class F>                                                                                  \
        void visit(F&& f) const {                                                                           \
            ::pinlift::syntax::kinds::visit(tag_, static_cast<const void*>(p_), f, Kinds{});                \
        }                                                                                                   \
                                                                                                            \
    private:                                                                                                \
        uint8_t tag_ = 0;                                                                                   \
        void* p_ = nullptr;                                                                                 \
    }

}  // namespace pinlift::syntax
