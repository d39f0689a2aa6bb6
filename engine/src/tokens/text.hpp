// Token text: an immutable run of bytes in the current arena (or static storage). Copies share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace pinlift::tok {

class Text {
public:
    Text() = default;
    Text(std::string_view s);  // copies s into mem::text_arena()
    Text(const char* s) : Text(std::string_view(s)) {}
    // Whatever reads as a string_view (a std::string), without this header naming it.
    template <class S, class = decltype(std::string_view(std::declval<const S&>()))>
    Text(const S& s) : Text(std::string_view(s)) {}
    // One character, from static storage.
    static Text of_char(char c);
    // The parts one after another, for messages and generated names.
    static Text concat(std::initializer_list<std::string_view> parts);
    // `prefix` followed by `n` in decimal: `life0`, `__arg12`.
    static Text numbered(std::string_view prefix, size_t n);
    // Room for `size` bytes of a text to come, and the text once they are written.
    static char* allocate(size_t size);
    static Text adopt(const char* data, size_t size) { return Text(data, static_cast<uint32_t>(size)); }

    const char* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char operator[](size_t i) const { return data_[i]; }
    const char* begin() const { return data_; }
    const char* end() const { return data_ + size_; }
    std::string_view view() const { return {data_, size_}; }
    operator std::string_view() const { return view(); }

    friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const Text& a, const char* b) { return a.view() == b; }
    friend auto operator<=>(const Text& a, const Text& b) { return a.view() <=> b.view(); }

private:
    Text(const char* data, uint32_t size) : data_(data), size_(size) {}
    const char* data_ = "";
    uint32_t size_ = 0;
};

}  // namespace pinlift::tok
