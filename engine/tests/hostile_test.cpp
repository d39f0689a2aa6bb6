// Inputs at the edge of the parser's depth bound: each expands or fails with a located error.
#include <gtest/gtest.h>

#include <string>

#include "lib.hpp"
#include "syntax/parser.hpp"
#include "test_util.hpp"
#include "tokens/arena.hpp"
#include "tokens/quote.hpp"

namespace pinlift {
namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The rewrite wraps bodies and return types in a few more levels and parses them back; near
// the bound that re-parse once failed and its error was read as a node.
TEST(Hostile, NestingAtTheDepthBoundExpandsOrFailsWhereItIs) {
    const struct {
        const char* what;
        std::string (*item)(int depth);
    } shapes[] = {
        {"parenthesised body", [](int d) { return "impl T for S { async fn f(&self) -> u8 { " + repeat("(", d) + "x" + repeat(")", d) + " } }"; }},
        {"range chain", [](int d) { return "impl T for S { async fn f(&self) { { " + repeat(".", 2 * d) + " } } }"; }},
        {"return type", [](int d) { return "trait T { async fn f(&self) -> " + repeat("Box<", d) + "u8" + repeat(">", d) + "; }"; }},
        {"default body", [](int d) { return "trait T { async fn f(&self) { " + repeat("[", d) + "0" + repeat("]", d) + "; } }"; }},
    };
    for (const auto& shape : shapes) {
        for (int depth = syntax::kMaxParseDepth - 16; depth <= syntax::kMaxParseDepth + 4; ++depth) {
            tok::SourceMap map;
            const tok::TokenStream item = testing::lex_ok(shape.item(depth), map);
            Result<tok::TokenStream> out = expand_attribute(tok::TokenStream{}, item);
            if (out.ok()) continue;
            EXPECT_EQ(out.error().text(), "nesting too deep") << shape.what << " at depth " << depth;
            EXPECT_FALSE(out.error().messages.front().start.is_call_site_location()) << shape.what << " at depth " << depth;
        }
    }
}

// Bytes the expansion's arena took per output token for an impl of `methods` async methods.
double arena_bytes_per_output_token(int methods) {
    std::string text = "impl Service for Handler {\n";
    for (int i = 0; i < methods; ++i) {
        const std::string n = std::to_string(i);
        text += "    async fn m" + n + "(&self, x: u32) -> u32 { self.base + x + " + n + " }\n";
    }
    const tok::TokenStream item = testing::lex_ok(text + "}\n");
    mem::Arena arena;
    mem::ArenaScope scope(arena);
    Result<tok::TokenStream> out = expand_attribute(tok::TokenStream{}, item);
    EXPECT_TRUE(out.ok());
    return out.ok() ? double(arena.reserved()) / double(tok::count_tokens(*out)) : 0;
}

// Each member is rewritten in a scratch arena released before the next, so what an expansion
// keeps is its tree of the input and its output: a flat cost per token at any size. (Keeping
// every member's temporaries cost about 230 bytes per output token.)
TEST(Hostile, ManyMethodsCostTheSameMemoryPerTokenAtAnySize) {
    const double small = arena_bytes_per_output_token(500);
    const double large = arena_bytes_per_output_token(4000);
    EXPECT_LT(large, 90.0);
    EXPECT_LT(large, small * 1.25) << small << " bytes per token at 500 methods";
}

}  // namespace
}  // namespace pinlift
