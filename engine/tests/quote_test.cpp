// Quote template tests: spans of template and interpolated tokens, placeholders, literal `#`.
#include <algorithm>
#include <functional>

#include "test_util.hpp"
#include "tokens/quote.hpp"

namespace pinlift {
namespace {

using tok::Span;
using tok::TokenStream;
using tok::TokenTree;

// Calls `check` on every token and group at every depth.
void each_token(const TokenStream& ts, const std::function<void(const TokenTree&)>& check) {
    for (const TokenTree& t : ts) {
        check(t);
        if (t.is_group()) each_token(t.stream, check);
    }
}

TEST(Quote, TemplateTokensTakeTheGivenSpanAndInterpolationsKeepTheirs) {
    static const tok::Template kFuture(
        "::core::pin::Pin<Box<dyn ::core::future::Future<Output = #ret> + #bounds>>");
    tok::SourceMap map;
    const TokenStream ret = testing::lex_ok("Vec<(u8, &'a str)>", map);
    const TokenStream bounds = testing::lex_ok("::core::marker::Send + 'pinlift");
    const Span at = Span::input(77);
    const TokenStream out = kFuture.expand(at, {{"ret", ret}, {"bounds", bounds}});

    EXPECT_TRUE(tok::equal(out, testing::lex_ok("::core::pin::Pin<Box<dyn ::core::future::Future<Output = Vec<(u8, &'a str)> > + "
                                                 "::core::marker::Send + 'pinlift>>"),
                           false))
        << tok::to_string(out);
    // Everything before the interpolated `Vec` is the template's; `Vec<...>` keeps its spans,
    // groups included; the template resumes after it.
    auto vec = std::find_if(out.begin(), out.end(), [](const TokenTree& t) { return t.is_ident("Vec"); });
    ASSERT_NE(vec, out.end());
    for (auto t = out.begin(); t != vec; ++t) EXPECT_EQ(t->span, at) << t->text;
    EXPECT_TRUE(tok::equal(TokenStream(vec, vec + ret.size()), ret, true));
    EXPECT_EQ(vec[ret.size()].span, at);
}

TEST(Quote, NestedTemplateGroupsTakeTheSpanOnBothDelimiters) {
    const Span at = Span::input(3).mixed_site_at();
    const TokenStream body = testing::lex_ok("x + 1");
    const TokenStream out = tok::quote(at, "{ Box::pin(async move { let __ret = { #body }; __ret }) }", {{"body", body}});
    ASSERT_EQ(out.size(), 1u);
    size_t groups = 0;
    each_token(out, [&](const TokenTree& t) {
        const bool interpolated =
            std::any_of(body.begin(), body.end(), [&](const TokenTree& b) { return tok::equal(t, b, true); });
        if (interpolated) return;
        EXPECT_EQ(t.span, at) << t.text;
        if (t.is_group()) {
            ++groups;
            EXPECT_EQ(t.open_span, at);
        }
    });
    EXPECT_EQ(groups, 4u);
    EXPECT_EQ(tok::to_string(out), "{Box :: pin (async move {let __ret = {x + 1} ; __ret})}");
}

TEST(Quote, HashWithoutIdentifierStaysLiteral) {
    const TokenStream name = testing::lex_ok("f");
    const TokenStream out = tok::quote(Span::call_site(), "#[must_use] #![allow(x)] fn #name() {}", {{"name", name}});
    EXPECT_TRUE(tok::equal(out, testing::lex_ok("#[must_use] #![allow(x)] fn f() {}"), false)) << tok::to_string(out);
}

TEST(Quote, PlaceholdersRepeatTakeSingleTokensAndMayBeEmpty) {
    const TokenTree lifetime_name = tok::Ident{"life0", false, Span::input(5)};
    const TokenStream none;
    const TokenStream out = tok::quote(Span::call_site(), "#a: #a + #rest #b",
                                       {{"a", lifetime_name}, {"rest", none}, {"b", tok::Ident{"x", true, Span::input(9)}}});
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].span, Span::input(5));
    EXPECT_EQ(out[2].span, Span::input(5));
    EXPECT_TRUE(out[3].is_punct('+'));
    EXPECT_TRUE(out[4].is_ident() && out[4].raw && out[4].span == Span::input(9));
}

TEST(Quote, PunctuationBeforeAPlaceholderIsNotJoint) {
    // `<#t` lexes `<` joint with `#`; after expansion it stands before the interpolated `::`.
    const TokenStream path = testing::lex_ok("::x");
    const TokenStream out = tok::quote(Span::call_site(), "Vec<#t>", {{"t", path}});
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[1].spacing, tok::Spacing::Alone);
}

TEST(Quote, ProgrammingErrorsAreLoud) {
    // Debug builds assert; release builds expand to nothing.
    EXPECT_DEBUG_DEATH(
        { EXPECT_TRUE(tok::quote(Span::call_site(), "f(#missing)", {}).empty()); }, "placeholder");
    EXPECT_DEBUG_DEATH({ EXPECT_TRUE(tok::quote(Span::call_site(), "\"unterminated", {}).empty()); }, "lex");
}

}  // namespace
}  // namespace pinlift
