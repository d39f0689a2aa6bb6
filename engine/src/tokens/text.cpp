/*
 * Produces the bytes behind Text values. Building from a Str, concat and numbered write into a
 * block from allocate, which draws on the text arena. An empty result takes no block, and of_char
 * points into a constant table instead.
 */
#include "tokens/text.hpp"

#include <cstring>
#include <new>

#include "tokens/arena.hpp"

namespace pinlift::tok {

char* Text::allocate(size_t size) {
    // Text keeps its size in 32 bits, so the narrowing casts after this check lose nothing.
    if (size > UINT32_MAX) throw std::bad_alloc();
    return static_cast<char*>(mem::text_arena().allocate(size, 1));
}

Text::Text(Str s) {
    if (s.empty()) return;
    char* copy = allocate(s.size());
    std::memcpy(copy, s.data(), s.size());
    data_ = copy;
    size_ = static_cast<uint32_t>(s.size());
}

Text Text::concat(std::initializer_list<Str> parts) {
    size_t size = 0;
    for (Str part : parts) size += part.size();
    if (size == 0) return Text();
    char* out = allocate(size);
    size_t at = 0;
    for (Str part : parts) {
        std::memcpy(out + at, part.data(), part.size());
        at += part.size();
    }
    return Text(out, static_cast<uint32_t>(size));
}

Text Text::numbered(Str prefix, size_t n) {
    // Twenty digits fit the largest 64-bit value. They fill from the end: 12 puts '2' at index 19,
    // then '1' at 18.
    char digits[20];
    size_t count = 0;
    do {
        digits[sizeof digits - ++count] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    return concat({prefix, Str(digits + sizeof digits - count, count)});
}

Text Text::of_char(char c) {
    static constexpr auto kChars = [] {
        struct Table {
            char chars[256];
        } table{};
        for (int i = 0; i < 256; ++i) table.chars[i] = static_cast<char>(i);
        return table;
    }();
    return Text(&kChars.chars[static_cast<unsigned char>(c)], 1);
}

}  // namespace pinlift::tok
