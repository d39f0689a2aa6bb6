// Tests of methods with a macro attribute: which attributes leave a method to the helper
// attribute, and that the helper's rewrite of such a method is the one it would have had.
#include <gtest/gtest.h>

#include <string>

#include "lib.hpp"
#include "parse.hpp"
#include "syntax/parse.hpp"
#include "test_util.hpp"

namespace pinlift {
namespace {

using testing::lex_ok;
using tok::TokenStream;
using tok::TokenTree;

TokenStream expanded(std::string_view args, const TokenStream& item, std::string_view invoked_as = "") {
    Result<TokenStream> out = expand_attribute(lex_ok(args), item, lex_ok(invoked_as));
    EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error().text());
    return out.ok() ? std::move(out).value() : TokenStream{};
}

// The marker and the fallback helper both read `__method`.
bool has_helper(const TokenStream& tokens) { return tok::to_string(tokens).find("__method") != std::string::npos; }

TEST(DeferredMethods, OnlyMacroAttributesLeaveTheMethodAsWritten) {
    struct Case {
        const char* attrs;
        bool deferred;
    };
    const Case cases[] = {
        {"#[instrument]", true},
        {"#[tracing::instrument(skip(self))]", true},
        {"#[::tracing::instrument]", true},
        {"#[doc = \"x\"] #[instrument] #[inline]", true},
        {"#[cfg_attr(test, instrument)]", true},
        {"#[cfg_attr(test, inline, log::trace)]", true},
        {"#[cfg_attr(a, cfg_attr(b, instrument))]", true},
        {"#[cfg_attr(any(a, b), ::tracing::instrument(level = \"debug\"))]", true},
        {"#[doc = \"x\"]", false},
        {"#[inline(always)] #[cold] #[track_caller]", false},
        {"#[allow(unused)] #[warn(x)] #[deny(y)] #[forbid(z)] #[expect(w)]", false},
        {"#[cfg(test)] #[must_use] #[deprecated(note = \"old\")]", false},
        {"#[cfg_attr(test, allow(x), inline)]", false},
        {"#[cfg_attr(a, cfg_attr(b, doc = \"x\"))]", false},
        {"#[rustfmt::skip] #[clippy::some_tool_attr] #[diagnostic::do_not_recommend]", false},
    };
    for (const Case& c : cases) {
        for (const char* item :
             {"impl T for S { ATTRS async fn f(&self) {} }", "trait T { ATTRS async fn f(&self); }"}) {
            std::string source = item;
            source.replace(source.find("ATTRS"), 5, c.attrs);
            EXPECT_EQ(has_helper(expanded("", lex_ok(source))), c.deferred) << source;
        }
    }
}

TEST(DeferredMethods, MethodsWithoutAsyncAreNeverDeferred) {
    EXPECT_FALSE(has_helper(expanded("", lex_ok("impl T for S { #[instrument] fn f(&self) {} async fn g() {} }"))));
}

// `#[mark]`, the stand-in for a macro that leaves the method as it found it, taken out of the
// item's braces: the same tokens, spans and all, as the item written without it.
TokenStream without_mark(TokenStream item) {
    TokenStream& members = item.back().stream;
    TokenStream kept;
    for (size_t i = 0; i < members.size(); ++i) {
        const bool mark = members[i].is_punct('#') && i + 1 < members.size() && members[i + 1].is_group() &&
                          tok::to_string(members[i + 1].stream) == "mark";
        if (mark) {
            ++i;
            continue;
        }
        kept.push_back(members[i]);
    }
    members = std::move(kept);
    return item;
}

// The members of a printed item, each printed alone.
std::vector<TokenStream> members_of(const TokenStream& item) {
    syntax::Parser input(item);
    Result<Item> parsed = parse_item(input);
    EXPECT_TRUE(parsed.ok()) << tok::to_string(item);
    std::vector<TokenStream> out;
    if (!parsed.ok()) return out;
    parsed->kind.visit([&out](const auto& node) {
        for (const auto& member : node.items) out.push_back(syntax::to_tokens(member));
    });
    return out;
}

// What the compiler makes of `member`, a method with `#[mark]` and the helper attribute: `#[mark]`
// runs and leaves the method as it was, then the helper expands the method without both. The
// helper is `#[::pinlift::__method(ARGS)]`, or, with `invoked_as`, that path with the marker
// before ARGS, which the item's own entry takes.
TokenStream run_attributes(const TokenStream& member, std::string_view invoked_as) {
    const std::string helper = invoked_as.empty() ? ":: pinlift :: __method" : std::string(invoked_as);
    TokenStream args;
    TokenStream method;
    for (size_t i = 0; i < member.size(); ++i) {
        const bool is_attr = member[i].is_punct('#') && i + 1 < member.size() && member[i + 1].is_group();
        const std::string attr = is_attr ? tok::to_string(member[i + 1].stream) : "";
        if (attr.starts_with(helper + " (")) {
            args = member[i + 1].stream.back().stream;
        } else if (attr != "mark") {
            method.push_back(member[i]);
            continue;
        }
        ++i;
    }
    return invoked_as.empty() ? pinlift_method(args, method) : pinlift(args, method);
}

TEST(DeferredMethods, TheHelperRewritesAsTheItemWould) {
    const char* const items[] = {
        "impl<'a, T: Clone> Tr<'a> for S<T> where T: Send { #[mark] async fn f(&self, (x, _): (u8, &'a T), _: Ctx) -> u8 { x } }",
        "#[expect(clippy::used_underscore_binding)] impl Tr for S { #[mark] async fn f(mut self, _: u8) {} }",
        "impl Tr for S { type Fut = impl Sized; #[mark] #[inline] async fn f(&self) -> Self::Fut { g() } }",
        "trait Tr: Sync { #[mark] async fn f(&self, Point { x, .. }: Point) -> u32 { x } }",
        "pub trait Tr<'a, T> where T: 'a { #[mark] async fn f(&self, t: &'a T); async fn g(&self) {} }",
    };
    for (const char* item : items) {
        for (const char* args : {"", "?Send"}) {
            for (const char* invoked_as : {"", "pl :: pinlift"}) {
                const TokenStream marked = lex_ok(item);
                const std::vector<TokenStream> direct = members_of(expanded(args, without_mark(marked)));
                const std::vector<TokenStream> deferred = members_of(expanded(args, marked, invoked_as));
                ASSERT_EQ(direct.size(), deferred.size()) << item;
                size_t compared = 0;
                for (size_t i = 0; i < direct.size(); ++i) {
                    if (!has_helper(deferred[i])) continue;
                    ++compared;
                    const TokenStream rewritten = run_attributes(deferred[i], invoked_as);
                    EXPECT_TRUE(tok::equal(rewritten, direct[i], true))
                        << item << " " << args << " " << invoked_as << "\n  helper: " << tok::to_string(rewritten)
                        << "\n  direct: " << tok::to_string(direct[i]);
                }
                EXPECT_EQ(compared, 1u) << item << " " << invoked_as;
            }
        }
    }
}

TEST(DeferredMethods, TheHelperOutsideAnItemIsAnError) {
    const TokenStream out = pinlift_method(lex_ok("garbage"), lex_ok("async fn f() {}"));
    EXPECT_NE(tok::to_string(out).find("compile_error"), std::string::npos) << tok::to_string(out);
}

}  // namespace
}  // namespace pinlift
