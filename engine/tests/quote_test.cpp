// Quote template tests: spans of template and interpolated tokens, placeholders, literal `#`.
#include <algorithm>
#include <functional>

#include "test_util.hpp"
#include "tokens/invariant.hpp"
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
    static const tok::Template kFuture("::core::pin::Pin<Box<dyn ::core::future::Future<Output = #ret> + #bounds>>");
    tok::SourceMap map;
    const TokenStream ret = testing::lex_ok("Vec<(u8, &'a str)>", map);
    const TokenStream bounds = testing::lex_ok("::core::marker::Send + 'pinlift");
    const Span at = Span::input(77);
    const TokenStream out = kFuture.expand(at, {{"ret", ret}, {"bounds", bounds}});

    EXPECT_TRUE(
        tok::equal(out,
                   testing::lex_ok("::core::pin::Pin<Box<dyn ::core::future::Future<Output = Vec<(u8, &'a str)> > + "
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
    const TokenStream out =
        tok::quote(at, "{ Box::pin(async move { let __ret = { #body }; __ret }) }", {{"body", body}});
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
    const TokenStream out =
        tok::quote(Span::call_site(), "#a: #a + #rest #b",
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

// A template that does not read, or a placeholder left without tokens, is the engine's own fault:
// it throws the internal error in every build, which the C ABI reports as a diagnostic.
TEST(Quote, ProgrammingErrorsThrowTheInternalError) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"f(#missing)", "placeholder"},
        {"\"a literal\"", "read"},
        {"f(x", "read"},
        {"f(x]", "read"},
    };
    for (const auto& c : cases) {
        try {
            (void)tok::quote(Span::call_site(), c.text, {});
            ADD_FAILURE() << c.text << " expanded";
        } catch (const InternalError& e) {
            EXPECT_NE(std::string(e.check).find(c.says), std::string::npos) << c.text << ": " << e.check;
        }
    }
}

// The lexer's reading of `text` with each `#` `name` pair folded into one `#name` identifier and
// the punctuation before it made alone: what a template must hold.
TokenStream lexed_with_placeholders(std::string_view text) {
    TokenStream lexed = testing::lex_ok(text);
    std::function<TokenStream(const TokenStream&)> fold = [&](const TokenStream& ts) {
        TokenStream out;
        for (size_t i = 0; i < ts.size(); ++i) {
            if (ts[i].is_punct('#') && i + 1 < ts.size() && ts[i + 1].is_ident()) {
                if (!out.empty() && out.back().is_punct()) out.back().spacing = tok::Spacing::Alone;
                out.push_back(tok::Ident{"#" + ts[++i].text, false, Span::call_site()});
            } else if (ts[i].is_group()) {
                out.push_back(
                    TokenTree::group(ts[i].delimiter, fold(ts[i].stream), Span::call_site(), Span::call_site()));
            } else {
                out.push_back(ts[i]);
                out.back().span = Span::call_site();
            }
        }
        return out;
    };
    return fold(lexed);
}

// Templates are read without the full lexer; for the shapes the rewriting's fragments take, the
// tokens and their spacing must be what the lexer reads.
TEST(Quote, TemplatesReadAsTheLexerReadsThem) {
    const char* const kTexts[] = {
        "#[must_use]",
        "#[allow(elided_named_lifetimes, clippy::type_complexity, clippy::type_repetition_in_bounds)]",
        "#name: 'pinlift + #bounds",
        "#lifetime: 'pinlift",
        "::core::pin::Pin<Box<dyn ::core::future::Future<Output = __pinlift_type> + ::core::marker::Send + 'pinlift>>",
        "let #mut #name = #self_;",
        "#cfg let #ref #mut #name = #name;",
        "#cfg let #pat = { let #name = #name; #name };",
        "let _: () = {};",
        ("if let ::core::option::Option::Some(__ret) = ::core::option::Option::None::<__pinlift_type> {"
         " #[allow(unreachable_code)] return __ret; } let __ret: __pinlift_type = {};"),
        "Box::pin(async move {})",
        "x->y; a..=b; a<<=b; &&x; |a| a; #![inner] <'a, 'b: 'a> T::<'_>",
        "f(#a, #b)[#c]{ #d }",
    };
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        TokenStream read;
        ASSERT_TRUE(tok::read_template(text, read));
        EXPECT_TRUE(tok::equal(read, lexed_with_placeholders(text))) << tok::to_string(read) << "\n"
                                                                     << tok::to_string(lexed_with_placeholders(text));
    }
}

}  // namespace
}  // namespace pinlift
