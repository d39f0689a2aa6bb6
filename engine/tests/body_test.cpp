// Tests of the walk over a body's tokens: what it takes for statements, nested items, macros
// and struct paths, `Self` in syntax it does not know, and the errors around bodies.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "lib.hpp"
#include "syntax/body.hpp"
#include "syntax/parse.hpp"
#include "test_util.hpp"

namespace pinlift {
namespace {

using tok::TokenStream;

// The walk's report on a block's statements: `item(..)` for a nested item (an item macro among
// them), `m!` for an invocation, and each identifier `S` (or `Self`) as `S` where it counts
// as a path and `struct S` where it begins a struct's path.
class Record : public syntax::BodyVisitor {
public:
    void visit_ident(const TokenStream& tokens, size_t i, syntax::Place place) override {
        const tok::TokenTree& t = tokens[i];
        if (!t.is_ident("S") && !t.is_ident("Self")) return;
        add((syntax::begins_struct_path(tokens, i, place) ? "struct " : "") + std::string(t.text.view()));
    }
    void visit_macro(const TokenStream& tokens, size_t bang) override {
        add(std::string(tokens[bang - 1].text.view()) + "!");
    }
    void visit_nested_item(const TokenStream& tokens, size_t start, size_t end) override {
        add("item(" + tok::to_string(TokenStream(tokens.begin() + start, tokens.begin() + end)) + ")");
    }

    std::string out;

private:
    void add(const std::string& event) { out += (out.empty() ? "" : " | ") + event; }
};

std::string walked(std::string_view stmts) {
    TokenStream tokens = testing::lex_ok(stmts);
    Record record;
    syntax::walk_stmts(tokens, record);
    return record.out;
}

TEST(BodyWalk, TellsItemsMacrosAndStructPaths) {
    const struct {
        const char* stmts;
        const char* walk;
    } cases[] = {
        // Items stand where statements start, after `;` or a block, attributes included.
        {"#[derive(Clone)] struct S; unsafe { f() } impl S {} x",
         "item(# [derive (Clone)] struct S ;) | item(impl S {})"},
        {"if c {} fn f() -> S { S } const { 1 }; static X: S = S;",
         "item(fn f () -> S {S}) | item(static X : S = S ;)"},
        {"async move {}.await; use a::b; let v = || { fn g() {} };", "item(use a :: b ;) | item(fn g () {})"},
        {"macro_rules! m { () => {} } m! { } a::b! name ( x ); y",
         "item(macro_rules ! m {() => {}}) | m! | item(a :: b ! name (x) ;)"},
        // An item that the grammar cannot read ends at its body: its first brace group outside
        // angle brackets.
        {"struct S<T: ~Copy> { a: T } S", "item(struct S < T : ~ Copy > {a : T}) | S"},
        {"impl Tr for X<{ N }> where T: ~Y { fn f(&self) {} } S",
         "item(impl Tr for X < {N} > where T : ~ Y {fn f (& self) {}}) | S"},
        // A struct literal's or pattern's path, not an expression's or a type's.
        {"let s = S { a: 1 }; let x: S = S(1); S::new()", "struct S | S | S | S"},
        {"let S(a) = s; let S { a } = s; for S(x) in v {}", "struct S | struct S | struct S"},
        {"if x == S::A { } while let S { a } = s { } match S {} {}", "S | struct S | S"},
        {"match s { S::A(x) if x == S::B => S::C(x), S::D { .. } => {} S::E => S { a: 1 } }",
         "struct S | S | S | struct S | S | struct S"},
        {"let f = || -> S { S::new() }; V::<S> { a }", "S | S | S"},
        {"return !(S); if !c {}", "S"},
    };
    for (const auto& c : cases) EXPECT_EQ(walked(c.stmts), c.walk) << c.stmts;
}

std::string expanded(std::string_view item) {
    Result<TokenStream> out = expand_attribute({}, testing::lex_ok(item));
    return out.ok() ? tok::to_string(*out) : "error: " + std::string(out.error().text());
}

// Syntax the walk knows nothing of, as a newer compiler might accept it, is searched for `Self`
// as the rest, and nested items in it are not.
TEST(BodyWalk, FindsSelfInSyntaxItDoesNotKnow) {
    EXPECT_NE(expanded("trait T { async fn f() { frob Self::make() ~ 1; } }").find("Self : :: core :: marker :: Send"),
              std::string::npos);
    EXPECT_EQ(expanded("trait T { async fn f() { impl X<T: ~A> { fn g() -> Self {} } frob 1; } }").find("Self :"),
              std::string::npos);
}

// The value of an associated constant is kept as its tokens, and the methods around it are
// rewritten as usual.
TEST(BodyWalk, AConstantsValueIsKeptAsItsTokens) {
    std::string impl = expanded("impl T for S { #[doc = \"c\"] const C: u8 = frob ~ 1; async fn f(&self) {} }");
    EXPECT_EQ(impl.rfind("impl T for S {# [doc = \"c\"] const C : u8 = frob ~ 1 ; # [allow", 0), 0u) << impl;
    std::string tr = expanded("trait T { const C: u8 = frob ~ 1; async fn f(&self); }");
    EXPECT_EQ(tr.rfind("trait T {const C : u8 = frob ~ 1 ; # [", 0), 0u) << tr;
}

// Bodies and constants' values are kept as tokens: the item's head needs the full grammar, and
// its nesting bound. A body nests as deep as its tokens arrive. (A member that does not read is
// kept as its tokens: see the item parse's tests.)
TEST(BodyWalk, LeavesErrorsOutsideBodiesAsTheyAre) {
    struct Case {
        const char* item;
        const char* message;
    };
    const Case cases[] = {
        {"impl<X ~> T for S {}", "expected `>`"},
        {"trait T: ~A {}", "expected curly braces"},
    };
    for (const Case& c : cases) EXPECT_EQ(expanded(c.item), std::string("error: ") + c.message) << c.item;

    const std::string body = std::string(1000, '{') + "self" + std::string(1000, '}');
    const std::string deep = expanded("impl T for S { async fn f(&self) " + body + " }");
    EXPECT_NE(deep.find("{self}"), std::string::npos) << deep.substr(0, 80);
    EXPECT_EQ(expanded("impl T for S<" + std::string(300, '(') + std::string(300, ')') + "> {}"),
              "error: nesting too deep");
}

}  // namespace
}  // namespace pinlift
