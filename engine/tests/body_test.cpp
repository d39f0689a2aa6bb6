// Tests of the walk over a body's tokens: what it takes for statements, nested items, macros
// and struct paths, and the renaming of `self` and the errors around bodies that rely on it.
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

// The walk's report on a block's statements: `item(..)` for a nested item, `item!(..)` for an
// item macro, `m!` for an invocation, and each identifier `S` (or `Self`) as `S` where it counts
// as a path and `struct S` where it begins a struct's path.
class Record : public syntax::BodyVisitor {
public:
    void visit_ident(TokenStream& tokens, size_t i, syntax::Place place) override {
        const tok::TokenTree& t = tokens[i];
        if (!t.is_ident("S") && !t.is_ident("Self")) return;
        add((syntax::begins_struct_path(tokens, i, place) ? "struct " : "") + std::string(t.text.view()));
    }
    void visit_macro(TokenStream& tokens, size_t bang) override {
        add(std::string(tokens[bang - 1].text.view()) + "!");
    }
    void visit_item_macro(TokenStream& tokens, size_t start, size_t bang) override {
        add("item!(" + tok::to_string(TokenStream(tokens.begin() + start, tokens.begin() + bang + 3)) + ")");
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
         "item!(macro_rules ! m {() => {}}) | m! | item!(a :: b ! name (x))"},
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

// Syntax the walk knows nothing of, as a newer compiler might accept it, renames as the rest.
TEST(BodyWalk, RenamesSelfInSyntaxItDoesNotKnow) {
    struct Case {
        const char* what;
        const char* item;
        const char* expect;
    };
    const Case cases[] = {
        {"every `self` of an unknown statement", "impl T for S { async fn f(&self) { frob self.a => self.b; } }",
         "{frob __self . a => __self . b ;}"},
        {"deep in the body", "impl T for S { async fn f(&self) -> u8 { if c { frob self.a; } self.b } }",
         "{frob __self . a ;} __self . b"},
        {"an unread item is left alone",
         "impl T for S { async fn f(&self) { impl X<T: ~A> { fn g(&self) { self.0 } } self.y; } }",
         "impl X < T : ~ A > {fn g (& self) {self . 0}} __self . y ;"},
        {"`Self` there bounds `Self`", "trait T { async fn f() { frob Self::make() ~ 1; } }",
         "Self : :: core :: marker :: Send + 'pinlift"},
    };
    for (const Case& c : cases) {
        std::string out = expanded(c.item);
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.what << "\n  " << out;
    }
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
    EXPECT_NE(deep.find("{__self}"), std::string::npos) << deep.substr(0, 80);
    EXPECT_EQ(expanded("impl T for S<" + std::string(300, '(') + std::string(300, ')') + "> {}"),
              "error: nesting too deep");
}

}  // namespace
}  // namespace pinlift
