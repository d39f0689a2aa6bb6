// Helpers shared by the engine's tests: lexing source text and rendering tokens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "syntax/parser.hpp"
#include "syntax/print.hpp"
#include "tokens/lexer.hpp"
#include "tokens/token.hpp"

namespace pinlift {

// The engine's views of text (messages, names) in failure messages.
inline std::ostream& operator<<(std::ostream& out, Str text) { return out << std::string_view(text); }

}  // namespace pinlift

namespace pinlift::tok {

// Token texts in failure messages.
inline std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.view(); }

// Token texts among the tests' strings, which the engine's headers leave to the tests.
inline std::string str(const Text& text) { return std::string(text.view()); }
inline std::string operator+(std::string a, const Text& b) { return a.append(b.view()); }
inline std::string operator+(const char* a, const Text& b) { return std::string(a).append(b.view()); }
inline std::string operator+(const Text& a, std::string_view b) { return str(a).append(b); }
inline std::string operator+(const Text& a, const std::string& b) { return str(a).append(b); }
inline std::string operator+(const Text& a, const char* b) { return str(a).append(b); }

}  // namespace pinlift::tok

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

// Printing an untouched node gives back the tokens it was parsed from, spans included.
template <class Node>
::testing::AssertionResult prints_back(const Node& node, const tok::TokenStream& tokens) {
    tok::TokenStream printed;
    syntax::print(node, printed);
    if (tok::equal(printed, tokens, true)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "printed as `" << tok::to_string(printed) << "`";
}

// Parses the whole of `src` with `entry`. Fails the test and returns nothing if the parse errs
// or leaves tokens over, and fails it if a printable node does not print back as it was read.
// The lexed tokens go to `lexed` when given.
template <class Node, class Entry>
Opt<Node> parse_all(std::string_view src, Entry entry, tok::TokenStream* lexed = nullptr) {
    tok::TokenStream tokens = lex_ok(src);
    syntax::Parser p(tokens);
    Result<Node> r = entry(p);
    if (lexed) *lexed = tokens;
    if (!r.ok()) {
        ADD_FAILURE() << src << ": " << r.error().text();
        return pinlift::none;
    }
    if (!p.eof()) {
        tok::TokenStream rest(tokens.begin() + static_cast<std::ptrdiff_t>(p.position()), tokens.end());
        ADD_FAILURE() << src << ": tokens left `" << tok::to_string(rest) << "`";
        return pinlift::none;
    }
    if constexpr (requires(const Node& n, tok::TokenStream& out) { syntax::print(n, out); }) {
        EXPECT_TRUE(prints_back(*r, tokens)) << src;
    }
    return std::move(r).value();
}

// What `describe` returns for the kind a node family holds ("" when it holds none).
template <class Describe, class Family>
std::string describe_kind(Describe describe, const Family& kind) {
    std::string out;
    kind.visit([&](const auto& node) { out = describe(node); });
    return out;
}

}  // namespace pinlift::testing
