// Tests of the fallback for statements the grammar cannot read: their extent, their printing,
// the renaming of `self` in them, and the errors it must not hide.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "lib.hpp"
#include "parse.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "test_util.hpp"

namespace pinlift {
namespace {

using syntax::Stmt;
using tok::TokenStream;

// One word per statement of a block: `tokens` for one kept as tokens, `item`, `let`, `expr`.
std::string kinds(const List<Stmt>& stmts) {
    std::string out;
    for (const Stmt& stmt : stmts) {
        if (!out.empty()) out += " | ";
        if (const auto* kept = stmt.kind.get_if<syntax::StmtTokens>()) {
            out += "tokens(" + tok::to_string(kept->tokens) + ")";
        } else if (stmt.kind.is<syntax::NestedItem>()) {
            out += "item";
        } else if (stmt.kind.is<syntax::Local>()) {
            out += "let";
        } else if (stmt.kind.is<syntax::StmtExpr>()) {
            out += "expr";
        } else {
            out += "other";
        }
    }
    return out;
}

// The statements of `block`, which must parse and print back token for token.
std::string block_kinds(std::string_view block) {
    auto parsed = testing::parse_all<syntax::Block>(block, [](syntax::Parser& p) { return syntax::parse_block(p); });
    return parsed ? kinds(parsed->stmts) : "(no parse)";
}

std::string expanded(std::string_view item) {
    Result<TokenStream> out = expand_attribute({}, testing::lex_ok(item));
    return out.ok() ? tok::to_string(*out) : "error: " + out.error().text();
}

// Invented syntax, as a newer compiler might accept it, in every place a statement stands.
TEST(UnreadStatements, AreKeptAsTokensThroughTheNextSemicolon) {
    struct Case {
        const char* block;
        const char* kinds;
    };
    const Case cases[] = {
        {"{ frob self.a => self.b; let y = 1; }", "tokens(frob self . a => self . b ;) | let"},
        {"{ let x = 1; x ~~ 2 }", "let | tokens(x ~~ 2)"},
        {"{ #[cfg(a)] frob x; y }", "tokens(# [cfg (a)] frob x ;) | expr"},
        {"{ let v = wrap x as ~u8; v }", "tokens(let v = wrap x as ~ u8 ;) | expr"},
        // A `;` inside a group does not end the run; the run ends at the next one outside.
        {"{ frob (a; b) [c; d] { e; } f; z }", "tokens(frob (a ; b) [c ; d] {e ;} f ;) | expr"},
        // Deeper, only the innermost statement is kept: the rest parses as usual.
        {"{ if c { frob self.a; } else { self.b } x }", "expr | expr"},
        {"{ match x { A => ~1, B => 2 } }", "tokens(match x {A => ~ 1 , B => 2})"},
        // An item that the grammar cannot read ends at its body: its first brace group outside
        // angle brackets. It stays an item, never entered.
        {"{ struct S<T: ~Copy> { a: T } self.x }", "item | expr"},
        {"{ impl Tr for S<{ N }> where T: ~X { fn f(&self) {} } self.x }", "item | expr"},
        {"{ const C: ~u8 = 1; self.x }", "item | expr"},
    };
    for (const Case& c : cases) EXPECT_EQ(block_kinds(c.block), c.kinds) << c.block;
}

TEST(UnreadStatements, RenameSelfAsAMacrosTokens) {
    struct Case {
        const char* what;
        const char* item;
        const char* expect;
    };
    const Case cases[] = {
        {"every `self` of an unread statement", "impl T for S { async fn f(&self) { frob self.a => self.b; } }",
         "{frob __self . a => __self . b ;}"},
        {"in an unread statement deep in the body",
         "impl T for S { async fn f(&self) -> u8 { if c { frob self.a; } self.b } }", "{frob __self . a ;} __self . b"},
        {"an unread item is left alone",
         "impl T for S { async fn f(&self) { impl X<T: ~A> { fn g(&self) { self.0 } } self.y; } }",
         "impl X < T : ~ A > {fn g (& self) {self . 0}} __self . y ;"},
        {"`Self` in unread tokens bounds `Self` as in a macro's", "trait T { async fn f() { frob Self::make() ~ 1; } }",
         "Self : :: core :: marker :: Send + 'pinlift"},
    };
    for (const Case& c : cases) {
        std::string out = expanded(c.item);
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.what << "\n  " << out;
    }
}

// The value of an associated constant is no signature either: the member is kept as it came,
// and the methods around it are rewritten as usual.
TEST(UnreadStatements, AConstantsUnreadValueKeepsTheMemberAsItsTokens) {
    std::string impl = expanded("impl T for S { #[doc = \"c\"] const C: u8 = frob ~ 1; async fn f(&self) {} }");
    EXPECT_EQ(impl.rfind("impl T for S {# [doc = \"c\"] const C : u8 = frob ~ 1 ; # [allow", 0), 0u) << impl;
    std::string tr = expanded("trait T { const C: u8 = frob ~ 1; async fn f(&self); }");
    EXPECT_EQ(tr.rfind("trait T {const C : u8 = frob ~ 1 ; # [", 0), 0u) << tr;
}

// Only bodies and constants' values fall back: the item's head and its signatures need the full
// grammar, and the engine's nesting bound holds everywhere.
TEST(UnreadStatements, NeverHideAnErrorOutsideABody) {
    struct Case {
        const char* item;
        const char* message;
    };
    const Case cases[] = {
        {"impl T for S { async fn f(&self) -> ~u8 {} }", "expected type"},
        {"impl T for S { async fn f(&self ~) {} }", "expected `,`"},
        {"impl<X ~> T for S {}", "expected `>`"},
        {"trait T: ~A {}", "expected curly braces"},
        {"impl T for S { const C: ~u8 = 1; }", "expected type"},
        {"trait T { const C: u8 = ~1 }", "expected expression"},
    };
    for (const Case& c : cases) EXPECT_EQ(expanded(c.item), std::string("error: ") + c.message) << c.item;

    std::string deep = "impl T for S { fn f() " + std::string(300, '{') + std::string(300, '}') + " }";
    EXPECT_EQ(expanded(deep), "error: nesting too deep");
}

}  // namespace
}  // namespace pinlift
