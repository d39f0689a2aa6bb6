// Errors as values: MacroError (messages with start and end spans) and Result<T>.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "tokens/inlining.hpp"
#include "tokens/invariant.hpp"
#include "tokens/list.hpp"

#include "tokens/str.hpp"
#include "tokens/token.hpp"

namespace pinlift {

struct Message {
    tok::Text text;
    tok::Span start;
    tok::Span end;
};

// An ordered, non-empty list of messages.
struct MacroError {
    List<Message> messages;

    MacroError() = default;
    MacroError(tok::Text text, tok::Span start, tok::Span end) { messages.push_back(Message{text, start, end}); }
    MacroError(tok::Text text, tok::Span at) : MacroError(text, at, at) {}
    Str text() const { return messages.front().text.view(); }
};

// A value or a MacroError. A tagged union rather than std::variant: it is instantiated for
// dozens of node types, and this form costs the compiler a fraction of the variant's machinery.
template <class T>
class [[nodiscard]] Result {
public:
    PL_INLINE Result(T&& value) : ok_(true) { new (&value_) T(std::move(value)); }
    PL_INLINE Result(const T& value) : ok_(true) { new (&value_) T(value); }
    PL_INLINE Result(MacroError&& error) : ok_(false) { new (&error_) MacroError(std::move(error)); }
    PL_INLINE Result(const MacroError& error) : ok_(false) { new (&error_) MacroError(error); }
    // Values and errors move as bytes, so a result does too.
    Result(Result&& o) noexcept = default;
    Result(const Result& o) : ok_(o.ok_) {
        if (ok_) new (&value_) T(o.value_);
        else new (&error_) MacroError(o.error_);
    }
    Result& operator=(const Result&) = delete;
    Result& operator=(Result&& o) noexcept {
        if (this != &o) new (this) Result(std::move(o));
        return *this;
    }
    // Values live in arenas and are never destroyed one by one. Defaulted over the union, this
    // destructor is deleted for a value that needs destroying, so such a result does not compile:
    // no trait is asked, since asking one for every result type costs the compiler more than all
    // their accessors.
    ~Result() = default;

    PL_INLINE bool ok() const { return ok_; }
    PL_INLINE explicit operator bool() const { return ok(); }

    PL_INLINE T& value() & {
        PL_INVARIANT(ok());
        return value_;
    }
    PL_INLINE const T& value() const& {
        PL_INVARIANT(ok());
        return value_;
    }
    PL_INLINE T&& value() && {
        PL_INVARIANT(ok());
        return std::move(value_);
    }
    PL_INLINE T& operator*() & { return value(); }
    PL_INLINE T* operator->() { return &value(); }
    PL_INLINE const T* operator->() const { return &value(); }

    PL_INLINE const MacroError& error() const& {
        PL_INVARIANT(!ok());
        return error_;
    }
    PL_INLINE MacroError&& error() && {
        PL_INVARIANT(!ok());
        return std::move(error_);
    }

private:
    bool ok_;
    union {
        T value_;
        MacroError error_;
    };
};

// Success without a value.
struct Unit {};
using Status = Result<Unit>;
PL_INLINE Status ok_status() { return Unit{}; }

}  // namespace pinlift

#define PL_CAT_(a, b) a##b
#define PL_CAT(a, b) PL_CAT_(a, b)

// `PL_TRY(auto x, parse_thing(p));` declares or assigns from a Result, returning its error.
#define PL_TRY(lhs, expr) PL_TRY_IMPL_(PL_CAT(pl_try_, __LINE__), lhs, expr)
#define PL_TRY_IMPL_(tmp, lhs, expr)              \
    auto tmp = (expr);                            \
    if (!tmp.ok()) return std::move(tmp).error(); \
    lhs = std::move(tmp).value()

// `PL_CHECK(status_or_result);` returns the error, discards a value.
#define PL_CHECK(expr)                                            \
    do {                                                          \
        auto pl_check_ = (expr);                                  \
        if (!pl_check_.ok()) return std::move(pl_check_).error(); \
    } while (0)
