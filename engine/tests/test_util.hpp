// Helpers shared by the engine's tests: lexing source text and rendering tokens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tokens/lexer.hpp"
#include "tokens/token.hpp"

namespace pinlift::testing {

// Lexes `text`, failing the current test (and returning an empty stream) on a lexer error.
inline tok::TokenStream lex_ok(std::string_view text, tok::SourceMap& map) {
    Result<tok::TokenStream> r = tok::lex(text, map);
    if (!r.ok()) {
        ADD_FAILURE() << "lex failed: " << r.error().text() << " in: " << text;
        return {};
    }
    return std::move(r).value();
}

inline tok::TokenStream lex_ok(std::string_view text) {
    tok::SourceMap map;
    return lex_ok(text, map);
}

}  // namespace pinlift::testing
