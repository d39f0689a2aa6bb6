// Inputs at the edge of the parser's depth bound: each expands or fails with a located error.
#include <gtest/gtest.h>

#include <string>

#include "../hostile/inputs.hpp"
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
        {"parenthesised body",
         [](int d) {
             return "impl T for S { async fn f(&self) -> u8 { " + repeat("(", d) + "x" + repeat(")", d) + " } }";
         }},
        {"range chain", [](int d) { return "impl T for S { async fn f(&self) { { " + repeat(".", 2 * d) + " } } }"; }},
        {"return type",
         [](int d) { return "trait T { async fn f(&self) -> " + repeat("Box<", d) + "u8" + repeat(">", d) + "; }"; }},
        {"default body",
         [](int d) { return "trait T { async fn f(&self) { " + repeat("[", d) + "0" + repeat("]", d) + "; } }"; }},
    };
    for (const auto& shape : shapes) {
        for (int depth = syntax::kMaxParseDepth - 16; depth <= syntax::kMaxParseDepth + 4; ++depth) {
            tok::SourceMap map;
            const tok::TokenStream item = testing::lex_ok(shape.item(depth), map);
            Result<tok::TokenStream> out = expand_attribute(tok::TokenStream{}, item);
            if (out.ok()) continue;
            EXPECT_EQ(out.error().text(), "nesting too deep") << shape.what << " at depth " << depth;
            EXPECT_FALSE(out.error().messages.front().start.is_call_site_location())
                << shape.what << " at depth " << depth;
        }
    }
}

// Bytes the expansion's arena took per token handled (input plus output).
double arena_bytes_per_token(const std::string& text) {
    const tok::TokenStream item = testing::lex_ok(text);
    mem::Arena arena;
    mem::ArenaScope scope(arena);
    Result<tok::TokenStream> out = expand_attribute(tok::TokenStream{}, item);
    EXPECT_TRUE(out.ok());
    if (!out.ok()) return 0;
    return double(arena.reserved()) / double(tok::count_tokens(item) + tok::count_tokens(*out));
}

// What an expansion keeps is about its tree of the input and its output, whatever the shape: each
// member is rewritten in a scratch arena released before the next, optional parts and list
// storage take room only when used, large lists grow without leaving copies behind, and what is
// made per parameter on the way is released. A flat cost per token at any size. The arena counts
// whole chunks and whole list capacities; of these, the process touches less (about 50 bytes per
// token for the generics here, scripts/hostile-sizes.sh measures it).
TEST(Hostile, LargeInputsCostTheSameMemoryPerTokenAtAnySize) {
    struct Shape {
        const char* what;
        std::string (*text)(size_t);
        size_t small, large;
    };
    const Shape shapes[] = {
        {"methods", hostile::many_methods, 500, 4000},
        {"body (bytes)", hostile::long_body, 100'000, 800'000},
        {"attributes", hostile::many_attributes, 2000, 16000},
        {"generics", hostile::many_generics, 500, 4000},
        {"members being typed", hostile::members_being_typed, 500, 4000},
    };
    for (const Shape& shape : shapes) {
        const double small = arena_bytes_per_token(shape.text(shape.small));
        const double large = arena_bytes_per_token(shape.text(shape.large));
        EXPECT_LT(large, 70.0) << shape.what;
        EXPECT_LT(large, small * 1.25) << shape.what << ": " << small << " bytes per token when small";
    }
}

// The tokens inside an item's braces, as text.
std::string body_text(const std::string& head, const std::string& members) {
    Result<tok::TokenStream> out =
        expand_attribute(tok::TokenStream{}, testing::lex_ok(head + " {\n" + members + "}\n"));
    EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error().text());
    if (!out.ok() || out->empty() || !out->back().is_group(tok::Delimiter::Brace)) return "";
    return tok::to_string(out->back().stream);
}

// An item of many members is rewritten one member at a time in a scratch arena, a small one in
// place: each member comes out the same either way.
TEST(Hostile, ManyMembersComeOutAsTheyDoInSmallItems) {
    const struct {
        const char* head;
        std::string (*member)(const std::string& n);
    } items[] = {
        {"impl<'a, T: Send> Service<'a> for Handler<T>",
         [](const std::string& n) {
             return "    async fn a" + n +
                    "(&self, x: &'a T, (p, q): (u8, u8)) -> u8 { self.f(x); p + q }\n"
                    "    async fn b" +
                    n +
                    "(&mut self);\n"
                    "    fn c" +
                    n + "(&self) -> u8 { " + n +
                    " }\n"
                    "    const C" +
                    n +
                    ": u8 = 1;\n"
                    "    type T" +
                    n +
                    " = impl Sized;\n"
                    "    m" +
                    n + "! { self }\n";
         }},
        {"pub trait Service: Send + Sync",
         [](const std::string& n) {
             return "    async fn a" + n +
                    "(&self, x: u8) -> u8;\n"
                    "    async fn b" +
                    n +
                    "(self: Box<Self>) -> Self where Self: Sized { *self }\n"
                    "    fn c" +
                    n +
                    "(&self) {}\n"
                    "    type T" +
                    n + ": Send;\n";
         }},
    };
    for (const auto& item : items) {
        std::string all, in_small_items;
        for (int chunk = 0; chunk < 8; ++chunk) {
            std::string members;
            for (int i = 0; i < 4; ++i) members += item.member(std::to_string(chunk * 4 + i));
            all += members;
            in_small_items += (in_small_items.empty() ? "" : " ") + body_text(item.head, members);
        }
        EXPECT_EQ(body_text(item.head, all), in_small_items) << item.head;
    }
}

}  // namespace
}  // namespace pinlift
