// Token text: an immutable run of bytes in the current arena (or static storage). Copies share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pinlift::tok {

class Text {
public:
    Text() = default;
    Text(std::string_view s);  // copies s into mem::text_arena()
    Text(const char* s) : Text(std::string_view(s)) {}
    Text(const std::string& s) : Text(std::string_view(s)) {}
    // One character, from static storage.
    static Text of_char(char c);

    const char* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char operator[](size_t i) const { return data_[i]; }
    const char* begin() const { return data_; }
    const char* end() const { return data_ + size_; }
    std::string_view view() const { return {data_, size_}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    operator std::string() const { return str(); }

    friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const Text& a, const char* b) { return a.view() == b; }
    friend bool operator==(const Text& a, const std::string& b) { return a.view() == b; }
    friend auto operator<=>(const Text& a, const Text& b) { return a.view() <=> b.view(); }

    // Concatenation into std::string, for messages and diagnostics.
    friend std::string operator+(std::string a, const Text& b) { return a.append(b.data_, b.size_); }
    friend std::string operator+(const Text& a, std::string_view b) { return a.str().append(b); }

private:
    Text(const char* data, uint32_t size) : data_(data), size_(size) {}
    const char* data_ = "";
    uint32_t size_ = 0;
};

}  // namespace pinlift::tok
