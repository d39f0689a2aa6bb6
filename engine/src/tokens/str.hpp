// Str: a view of characters held elsewhere, what the engine passes text around as. Its own, so
// that a unit pays for the standard string headers only where a source needs them: <string_view>
// alone costs more to compile than most of the engine's headers together.
#pragma once

#include <cstddef>

#include "tokens/invariant.hpp"

namespace pinlift {

// Holds its characters as `data()` and `size()`: std::string, std::string_view, tok::Text.
template <class S>
concept CharRun = requires(const S& s) {
    static_cast<const char*>(s.data());
    static_cast<size_t>(s.size());
};

// Made from a pointer and a length: std::string_view, std::string.
template <class S>
concept FromChars = requires(const char* data, size_t size) {
    S(data, size);
};

class Str {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    constexpr Str() = default;
    // Builtins rather than <cstring>'s functions here and below: they also run in constant
    // expressions, where the keyword tables are built.
    constexpr Str(const char* s) : data_(s), size_(__builtin_strlen(s)) {}
    constexpr Str(const char* data, size_t size) : data_(data), size_(size) {}
    // From the standard library's strings (and Text) without naming them here.
    template <CharRun S>
    constexpr Str(const S& s) : data_(s.data()), size_(s.size()) {}
    // To them, for the sources and tests that use the standard library's.
    template <FromChars S>
    constexpr operator S() const {
        return S(data_, size_);
    }

    constexpr const char* data() const { return data_; }
    constexpr size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr char operator[](size_t i) const { return data_[i]; }
    constexpr const char* begin() const { return data_; }
    constexpr const char* end() const { return data_ + size_; }

    // At most `count` characters from `pos`, which is at most size().
    constexpr Str substr(size_t pos, size_t count = npos) const {
        PL_INVARIANT(pos <= size_);
        const size_t rest = size_ - pos;
        return Str(data_ + pos, count < rest ? count : rest);
    }

    friend constexpr bool operator==(Str a, Str b) {
        return a.size_ == b.size_ && (a.size_ == 0 || __builtin_memcmp(a.data_, b.data_, a.size_) == 0);
    }
    // By byte, a prefix first, as the standard library's strings order.
    friend constexpr bool operator<(Str a, Str b) {
        const size_t common = a.size_ < b.size_ ? a.size_ : b.size_;
        const int order = common == 0 ? 0 : __builtin_memcmp(a.data_, b.data_, common);
        return order < 0 || (order == 0 && a.size_ < b.size_);
    }
    // Exact for the standard library's strings, which would otherwise convert either way.
    template <CharRun S>
    friend constexpr bool operator==(Str a, const S& b) {
        return a == Str(b);
    }

private:
    const char* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace pinlift
