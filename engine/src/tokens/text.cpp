/*
 * Builds token texts either by copying bytes into the text arena or, for one character, by
 * pointing into a static table, which needs no allocation.
 */
#include "tokens/text.hpp"

#include <cstring>
#include <new>

#include "tokens/arena.hpp"

namespace pinlift::tok {

Text::Text(std::string_view s) {
    if (s.empty()) return;
    if (s.size() > UINT32_MAX) throw std::bad_alloc();
    char* copy = static_cast<char*>(mem::text_arena().allocate(s.size(), 1));
    std::memcpy(copy, s.data(), s.size());
    data_ = copy;
    size_ = static_cast<uint32_t>(s.size());
}

Text Text::of_char(char c) {
    static constexpr auto kChars = [] {
        struct Table {
            char chars[256];
        } table{};
        for (int i = 0; i < 256; ++i) table.chars[i] = static_cast<char>(i);
        return table;
    }();
    // The cast keeps the index within 0 to 255 where char is signed.
    return Text(&kChars.chars[static_cast<unsigned char>(c)], 1);
}

}  // namespace pinlift::tok
