// Errors as values: MacroError (messages with start and end spans) and Result<T>.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tokens/token.hpp"

namespace pinlift {

struct Message {
    std::string text;
    tok::Span start;
    tok::Span end;
};

// An ordered, non-empty list of messages.
struct MacroError {
    std::vector<Message> messages;

    MacroError() = default;
    MacroError(std::string text, tok::Span start, tok::Span end) {
        messages.push_back(Message{std::move(text), start, end});
    }
    MacroError(std::string text, tok::Span at) : MacroError(std::move(text), at, at) {}
    const std::string& text() const { return messages.front().text; }
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(MacroError error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(v_); }
    const T& value() const& { assert(ok()); return std::get<0>(v_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const MacroError& error() const& { assert(!ok()); return std::get<1>(v_); }
    MacroError&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

private:
    std::variant<T, MacroError> v_;
};

// Success without a value.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace pinlift

#define PL_CAT_(a, b) a##b
#define PL_CAT(a, b) PL_CAT_(a, b)

// `PL_TRY(auto x, parse_thing(p));` declares or assigns from a Result, returning its error.
#define PL_TRY(lhs, expr) PL_TRY_IMPL_(PL_CAT(pl_try_, __LINE__), lhs, expr)
#define PL_TRY_IMPL_(tmp, lhs, expr)                 \
    auto tmp = (expr);                               \
    if (!tmp.ok()) return std::move(tmp).error();    \
    lhs = std::move(tmp).value()

// `PL_CHECK(status_or_result);` returns the error, discards a value.
#define PL_CHECK(expr)                                                  \
    do {                                                                \
        auto pl_check_ = (expr);                                        \
        if (!pl_check_.ok()) return std::move(pl_check_).error();       \
    } while (0)
