// Tests of VerbatimFn: reading a bodiless function, printing it back, and refusing other members.
#include <gtest/gtest.h>

#include <string_view>

#include "test_util.hpp"
#include "verbatim.hpp"

namespace pinlift {
namespace {

using testing::lex_ok;
using tok::TokenStream;

// Returns the printed form as tokens rather than text, because the span checks below need tokens
// to compare.
TokenStream printed(const VerbatimFn& fn) {
    TokenStream out;
    print(fn, out);
    return out;
}

TEST(VerbatimFn, PrintsBackTokenForTokenWithSpans) {
    const std::string_view cases[] = {
        "async fn f(&self);",
        "#[doc = \"x\"] pub(crate) default async unsafe fn f(&self) -> u8;",
        "fn f(&self) -> u8 where Self: Sized;",
        "/// doc\n#[inline] pub const unsafe extern \"C\" fn f<'a, T: Tr<'a>>(x: &'a T, ...) -> T where T: Copy;",
        "default fn f(self: Box<Self>);",
    };
    for (std::string_view src : cases) {
        TokenStream tokens = lex_ok(src);
        syntax::Parser p(tokens);
        Result<VerbatimFn> fn = parse_verbatim_fn(p);
        ASSERT_TRUE(fn.ok()) << src << ": " << fn.error().text();
        // Each case ends in its `;`, so reaching the end shows that the parser consumed the
        // terminator too.
        EXPECT_TRUE(p.eof()) << src;
        TokenStream out = printed(*fn);
        // The `true` makes the comparison include spans, so printing the right words with newly
        // made tokens would still fail.
        EXPECT_TRUE(tok::equal(out, tokens, true)) << src << "\nprinted as `" << tok::to_string(out) << "`";
    }
}

TEST(VerbatimFn, KeepsEachPieceInItsField) {
    TokenStream tokens = lex_ok("#[doc = \"x\"] pub(crate) default async unsafe fn f(&self) -> u8;");
    syntax::Parser p(tokens);
    Result<VerbatimFn> fn = parse_verbatim_fn(p);
    ASSERT_TRUE(fn.ok()) << fn.error().text();

    // The size is asserted, not just expected, because the next line indexes the first attribute.
    ASSERT_EQ(fn->attributes.size(), 1u);
    EXPECT_EQ(fn->attributes[0].path.segments[0].ident.text, "doc");
    ASSERT_TRUE(fn->visibility.pub_kw);
    // A bracketed group counts as one token tree, so the indexes run `#` 0, `[doc = "x"]` 1, `pub`
    // 2, `(crate)` 3, `default` 4.
    EXPECT_EQ(fn->visibility.pub_kw->span, tokens[2].span);
    ASSERT_TRUE(fn->visibility.restriction);
    ASSERT_TRUE(fn->default_keyword);
    EXPECT_EQ(fn->default_keyword->span, tokens[4].span);
    EXPECT_TRUE(fn->signature.async_kw);
    EXPECT_TRUE(fn->signature.unsafe_kw);
    EXPECT_EQ(fn->signature.ident.text, "f");
    EXPECT_TRUE(fn->signature.output.ty);
    EXPECT_EQ(fn->semicolon.span, tokens.back().span);
}

TEST(VerbatimFn, LeavesTokensAfterTheSemicolon) {
    TokenStream tokens = lex_ok("fn f(); fn g();");
    syntax::Parser p(tokens);
    Result<VerbatimFn> fn = parse_verbatim_fn(p);
    ASSERT_TRUE(fn.ok()) << fn.error().text();
    EXPECT_EQ(fn->signature.ident.text, "f");
    // The parser stops just past the first `;`, with the second `fn` next. A successful parse
    // therefore does not mean the input is used up; a caller that needs that must check `eof`
    // itself.
    EXPECT_TRUE(p.peek_keyword("fn"));
}

TEST(VerbatimFn, OtherRunsFailWithTheGrammarsMessage) {
    struct FailCase {
        std::string_view src;
        std::string_view message;
    };
    // The first three cases break off where `fn` must stand, the third only after its visibility
    // has been read. A body in place of `;` is refused as well. The last two run out of tokens,
    // which puts "unexpected end of input" before the same expectation.
    const FailCase cases[] = {
        {"const X: u8;", "expected `fn`"},
        {"type T;", "expected `fn`"},
        {"pub(crate) static S: u8;", "expected `fn`"},
        {"fn f() {}", "expected `;`"},
        {"fn f()", "unexpected end of input, expected `;`"},
        {"#[a]", "unexpected end of input, expected `fn`"},
    };
    for (const FailCase& c : cases) {
        TokenStream tokens = lex_ok(c.src);
        syntax::Parser p(tokens);
        Result<VerbatimFn> fn = parse_verbatim_fn(p);
        // Stops the test here on an unexpected success, since the next line reads the error.
        ASSERT_FALSE(fn.ok()) << c.src;
        EXPECT_EQ(fn.error().text(), c.message) << c.src;
    }
}

}  // namespace
}  // namespace pinlift
