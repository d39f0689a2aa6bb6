// The lexer: Rust source text to token trees, each span a byte range of the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tokens/render.hpp"
#include "tokens/result.hpp"
#include "tokens/token.hpp"

namespace pinlift::tok {

// The text a stream was lexed from and the byte range of every span the lexer made.
// Span::input(i) is ranges[i]. Groups get two entries: the whole group and its opening delimiter.
struct SourceMap {
    std::string text;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // [begin, end) byte offsets

    struct LineCol {
        size_t line;    // 1-based
        size_t column;  // 1-based, in characters (UTF-8 code points)
    };
    // Byte range of an input span (of a group's last byte for its closing delimiter); the call
    // site and unknown spans give {0, 0}.
    std::pair<uint32_t, uint32_t> range(Span span) const;
    LineCol line_col(size_t offset) const;
    LineCol start_of(Span span) const { return line_col(range(span).first); }
};

// Lexes `text` (which the map takes a copy of). Comments are dropped; doc comments become
// `#[doc = "..."]` / `#![doc = "..."]` attributes as the compiler makes them. Fails with a
// located error on text that is not Rust tokens (unterminated literal or comment, unbalanced or
// mismatched delimiter, stray character) or on groups nested deeper than kMaxGroupDepth.
Result<TokenStream> lex(std::string_view text, SourceMap& map);

}  // namespace pinlift::tok
