// Token text: an immutable run of bytes in the current arena (or static storage). Copies share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "tokens/inlining.hpp"
#include "tokens/str.hpp"

namespace pinlift::tok {

class Text {
public:
    Text() = default;
    Text(Str s);  // copies s into mem::text_arena()
    Text(const char* s) : Text(Str(s)) {}
    // Whatever reads as a Str (a std::string), without this header naming it.
    template <CharRun S>
    Text(const S& s) : Text(Str(s)) {}
    // One character, from static storage.
    static Text of_char(char c);
    // The parts one after another, for messages and generated names.
    static Text concat(std::initializer_list<Str> parts);
    // `prefix` followed by `n` in decimal: `life0`, `__arg12`.
    static Text numbered(Str prefix, size_t n);
    // Room for `size` bytes of a text to come, and the text once they are written.
    static char* allocate(size_t size);
    PL_INLINE static Text adopt(const char* data, size_t size) { return Text(data, static_cast<uint32_t>(size)); }

    PL_INLINE const char* data() const { return data_; }
    PL_INLINE size_t size() const { return size_; }
    PL_INLINE bool empty() const { return size_ == 0; }
    PL_INLINE char operator[](size_t i) const { return data_[i]; }
    PL_INLINE const char* begin() const { return data_; }
    PL_INLINE const char* end() const { return data_ + size_; }
    PL_INLINE Str view() const { return {data_, size_}; }
    // To a std::string_view or std::string, as Str converts; Str itself is made from a Text.
    template <FromChars S>
    requires(!std::is_same_v<S, Str>) operator S() const { return S(data_, size_); }

    friend bool operator==(const Text& a, const char* b) { return a.view() == Str(b); }
    // Exact for Text, Str and the standard library's strings, which would otherwise convert either way.
    template <CharRun S>
    friend bool operator==(const Text& a, const S& b) {
        return a.view() == Str(b);
    }

private:
    Text(const char* data, uint32_t size) : data_(data), size_(size) {}
    const char* data_ = "";
    uint32_t size_ = 0;
};

}  // namespace pinlift::tok
