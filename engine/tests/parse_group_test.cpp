// Tests of invisible groups, as macro_rules hands its fragments over: where each kind is read,
// that it prints back as the group it was, and that the rewriting sees through it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "expand.hpp"
#include "lib.hpp"
#include "parse.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "syntax/visit_mut.hpp"
#include "test_util.hpp"

namespace pinlift {
namespace {

using tok::Delimiter;
using tok::TokenStream;
using tok::TokenTree;

// `$( .. )` in `src` stands for an invisible group around its contents, with the spans of the
// parentheses: what the compiler passes for a `$x:kind` fragment.
TokenStream with_groups(TokenStream ts) {
    TokenStream out;
    for (size_t i = 0; i < ts.size(); ++i) {
        TokenTree t = ts[i];
        if (t.is_group()) t.stream = with_groups(std::move(t.stream));
        if (t.is_punct('$') && i + 1 < ts.size() && ts[i + 1].is_group(Delimiter::Parenthesis)) {
            TokenTree g = ts[++i];
            t = TokenTree::group(Delimiter::None, with_groups(std::move(g.stream)), g.span, g.open_span);
        }
        out.push_back(std::move(t));
    }
    return out;
}

TokenStream grouped(std::string_view src) { return with_groups(testing::lex_ok(src)); }

// The tokens as text, one space between trees, each invisible group shown as `« .. »`.
std::string render(const TokenStream& ts) {
    std::string out;
    for (const TokenTree& t : ts) {
        if (!out.empty() && out.back() != '\'') out += ' ';
        if (t.is_group()) {
            static constexpr const char* kOpen[] = {"(", "{", "[", "«"};
            static constexpr const char* kClose[] = {")", "}", "]", "»"};
            const auto d = static_cast<size_t>(t.delimiter);
            std::string inner = render(t.stream);
            out += std::string(kOpen[d]) + (inner.empty() ? "" : " " + inner + " ") + kClose[d];
        } else {
            out += t.is_punct() ? std::string(1, t.punct_char()) : std::string(t.text.view());
        }
    }
    return out;
}

// Parses `src` as the annotated item; it must take every token and print back exactly.
::testing::AssertionResult parses_and_prints_back(std::string_view src) {
    TokenStream tokens = grouped(src);
    syntax::Parser p(tokens);
    Result<Item> item = parse_item(p);
    if (!item.ok()) return ::testing::AssertionFailure() << item.error().text();
    if (!p.eof()) return ::testing::AssertionFailure() << "tokens left over";
    TokenStream printed;
    print(*item, printed);
    if (!tok::equal(printed, tokens, true)) return ::testing::AssertionFailure() << "printed as " << render(printed);
    return ::testing::AssertionSuccess();
}

// The expansion under `#[pinlift]`, rendered.
std::string expanded(std::string_view src) {
    Result<TokenStream> out = expand_attribute({}, grouped(src));
    if (!out.ok()) return "error: " + std::string(out.error().text());
    return render(*out);
}

struct KindCase {
    const char* kind;
    const char* item;
};

// Every fragment kind at the places it is forwarded to. `ident` and `tt` reach the attribute
// as plain tokens (the compiler forwards no group for them), so only their contents' places
// where a group may stand are here: an identifier as a type, an expression or a pattern.
TEST(InvisibleGroups, EveryFragmentKindPrintsBackAsTheGroupItWas) {
    const KindCase cases[] = {
        {"block", "impl T for S { async fn f(&self) -> u8 $({ self.0 }) }"},
        {"block", "trait T { fn f(&self) -> u8 $({ 1 }) }"},
        {"block", "impl T for S { fn f(&self) { unsafe $({}) loop $({}) if a $({}) else $({}) } }"},
        {"block", "impl T for S { fn f() { async move $({}); 'a: $({}); || -> u8 $({ 1 }); } }"},
        {"block", "impl T for S { fn f() where T: Copy, $({}) }"},
        {"expr", "impl T for S { fn f(&self) -> u8 { $(self.0 + 1) } }"},
        {"expr", "impl T for S { fn f(x: [u8; $(N + 1)]) -> A<$({ N })> { $(x).len(); match $(x) { _ => $(1) } } }"},
        {"ident", "impl T for S { fn f(x: $(u8)) -> $(u8) { let $(y) = $(x); y } }"},
        {"item", "impl T for S { $(async fn f(&self) {}) $(fn g();) $(const C: u8 = 1;) $(type A = u8;) }"},
        {"item", "trait T { $(fn f(&self);) $(async fn g(&self) {}) $(#[doc = \"d\"] pub fn h() {}) }"},
        {"item", "impl T for S { fn f() { $(fn g() {}) $(struct X;) $(use a::b;) } }"},
        {"lifetime", "impl<$('a), $('b): $('a)> T<$('a)> for S<$('a)> where $('a): $('b) {}"},
        {"lifetime", "trait T<$('a)> { fn f(&$('a) self, x: &$('a) mut u8) -> Box<dyn A + $('a)>; }"},
        {"lifetime", "impl T for S { fn f() { $('l): loop { break $('l); } } }"},
        {"literal", "impl T for S { fn f() -> A<$(3)> { let $(5) = 5; match x { $(1)..=$(9) => $(2), _ => 0 } } }"},
        {"literal", "impl T for S { fn f(x: &u8) { let (&$(0)...$(9) | _) = x; } }"},
        {"meta", "#[$(doc = \"x\")] trait T { #[$(inline)] fn f(#[$(allow(unused))] x: u8); }"},
        {"pat", "impl T for S { fn f(&self, $((a, b)): (u8, u8)) { let $(Some(x)) = y else { return }; } }"},
        {"pat_param", "impl T for S { fn f($(x): u8) { let g = |$(y)| y; match x { $(A) | $(B) => {} } } }"},
        {"path", "trait T: $(Clone) + $(std::fmt::Debug) { fn f<X: $(Copy)>() where X: for<'a> $(Fn(&'a u8)); }"},
        {"path", "impl $(Tr) for S {}"},
        {"path", "impl T for S { fn f() { let $(P)(x) = $(P)(1); let $(Q) { a, .. } = $(Q) { a: 1, b: 2 }; } }"},
        {"path", "impl<X> $(a::Tr<X>) for S<X> { fn f(x: impl $(Copy)) -> Box<dyn $(Copy)> { $(a::f)(x) } }"},
        {"stmt",
         "impl T for S { fn f(&self) { $(let y = self.0); $(self.g()); $(#[cfg(a)] let z = 1;) $(fn h() {}) } }"},
        {"tt", "impl T for S { fn f() { $(x) } }"},
        {"ty", "impl $(Tr) for $(S) { fn f(&self, x: $(Vec<u8>)) -> $(u8) where $(u8): Copy { 1 } }"},
        {"vis", "$(pub) trait T {}"},
        {"vis", "$(pub(crate)) unsafe trait T {}"},
        {"vis", "$() trait T {}"},
        {"vis", "impl T for S { $() fn f() {} $(pub) const C: u8 = 1; $() async fn g(&self); }"},
        {"vis", "impl T for S { fn f() { $(pub) struct X { $(pub) a: u8 } $() fn g() {} } }"},
    };
    for (const KindCase& c : cases) EXPECT_TRUE(parses_and_prints_back(c.item)) << c.kind << ": " << c.item;
}

// What the groups wrap is read as the node it is: the rewriting sees through them.
TEST(InvisibleGroups, RewritingSeesThroughThem) {
    struct Case {
        const char* what;
        const char* item;
        const char* expect;  // a piece of the expansion
    };
    const Case cases[] = {
        {"a forwarded body is rewritten as the body", "impl T for S { async fn f(&self) -> u8 $({ self.0 }) }",
         "'pinlift « { Box : : pin ( async move {"},
        {"the forwarded body is the output's", "impl T for S { async fn f(&self) -> u8 $({ self.0 }) }",
         "let __ret : u8 = { self . 0 } ;"},
        {"a forwarded statement goes in whole", "impl T for S { async fn f(&self) { $(let y = self.0); } }",
         "« let y = self . 0 »"},
        {"a forwarded lifetime is a lifetime to the lifetime passes",
         "impl<$('a)> T<$('a)> for S<$('a)> { async fn f(&self, x: &$('a) u8) {} }", "where « 'a » : 'pinlift"},
        {"a forwarded member is rewritten", "impl T for S { $(async fn f(&self) {}) }", "impl T for S { « # [ allow"},
        {"a member forwarded twice keeps both groups", "trait T { $($(async fn f(&self);)) }",
         "trait T { « « # [ allow"},
        {"a forwarded visibility stays on the member", "impl T for S { $(pub) async fn f(&self) {} }",
         "« pub » fn f < 'life0 , 'pinlift >"},
        {"a forwarded trait path names the trait", "impl $(Tr) for S { async fn f(&self) {} }", "impl « Tr » for S"},
        {"a forwarded attribute stays on its method", "trait T { #[$(doc = \"d\")] async fn f(&self); }",
         "# [ « doc = \"d\" » ] # ["},
    };
    for (const Case& c : cases) {
        std::string out = expanded(c.item);
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.what << "\n  " << out;
    }
}

// A group that holds no block, or more than one, is no body: the function does not read and is
// kept as its tokens.
TEST(InvisibleGroups, AGroupIsABlockOnlyWhenItHoldsJustBraces) {
    for (const char* body : {"$(1)", "$({} {})", "$()"}) {
        std::string src = std::string("impl T for S { fn f() ") + body + " }";
        TokenStream tokens = grouped(src);
        syntax::Parser p(tokens);
        Result<Item> item = parse_item(p);
        ASSERT_TRUE(item.ok()) << src << ": " << item.error().text();
        const List<syntax::ImplItem>& members = item->kind.get<syntax::ItemImpl>().items;
        ASSERT_EQ(members.size(), 1u) << src;
        EXPECT_TRUE(members[0].kind.is<TokenStream>()) << src;
    }
}

}  // namespace
}  // namespace pinlift
