// Tests of the item grammar: signatures, trait definitions, impl blocks and nested items.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "test_util.hpp"

namespace pinlift::syntax {
namespace {

using testing::lex_ok;
using testing::parse_all;

// The source text an error points at: from the message's start span to the end of that token.
std::string text_at(const tok::SourceMap& map, Span span) {
    // The two offsets are a begin and an end, while substr wants a length, hence the subtraction.
    // In the text `fn f(x u8)` the token `u8` runs from 7 to 9, so the call is substr(7, 2). The
    // map must be the one filled when that same source was lexed, or the offsets cut out unrelated
    // text.
    auto [begin, end] = map.range(span);
    return map.text.substr(begin, end - begin);
}

// A member the grammar cannot read is kept as tokens, not an error: these fail on one.
template <class Item>
Opt<Item> every_member_read(Opt<Item> item, std::string_view src) {
    if (!item) return item;
    for (const auto& member : item->items) {
        if (member.unread) ADD_FAILURE() << src << ": a member does not read";
    }
    return item;
}
Opt<ItemTrait> trait_of(std::string_view src) {
    return every_member_read(parse_all<ItemTrait>(src, parse_item_trait), src);
}
Opt<ItemImpl> impl_of(std::string_view src) {
    return every_member_read(parse_all<ItemImpl>(src, parse_item_impl), src);
}

// ---------------------------------------------------------------------------------------------
// Trait definitions

TEST(ParseItemTrait, AcceptsEveryHeadAndMemberForm) {
    const char* cases[] = {
        "trait T {}",
        "pub(crate) unsafe auto trait T {}",
        "#[doc = \"x\"] pub trait T<'a, U: Clone + 'a, const N: usize = 3>: Send + 'a where U: Copy {}",
        "trait T: ::core::fmt::Debug + for<'a> Fn(&'a u8) {}",
        "trait T { #![allow(unused)] #![doc = \"inner\"] fn f(); }",
        // functions: qualifiers, generics, where-clauses, default bodies
        "trait T { fn f(&self) -> u8; async fn g(&mut self) {} }",
        "trait T { const fn f(); unsafe fn g(); unsafe extern \"C\" fn h(); extern fn i(); }",
        "trait T { async unsafe fn f<'a, U>(&'a self, u: U) -> &'a U where U: 'a, Self: Sized; }",
        "trait T { fn f(self: Self,); fn g(#[cfg(x)] mut self: Pin<&mut Self>, #[attr] x: u8,); }",
        "trait T { fn f((a, b): (u8, u8), &x: &u8, S { y, .. }: S, _: i32, mut z: u8); }",
        // constants, types, macros
        "trait T { const A: u8; const B: &'static str = \"b\"; const _: () = (); }",
        "trait T { type A; type B: Clone + 'static; type C<'a> where Self: 'a; }",
        "trait T { type D = u8; type E<U>: Into<U> where U: Copy = Vec<U> where Self: Sized; }",
        "trait T { m!(); n![x]; o! { fn f(); } ::p::q!(a, b); self::r!{} }",
        // visibilities and `default` where a trait takes none: on functions read, else kept as tokens
        "trait T { pub fn f(); default fn g() {} pub(crate) const X: u8; pub type Y; }",
        "trait T { default!(); fn default(&self); }",
    };
    for (const char* src : cases) {
        // The result of trait_of is dropped, so this loop has no check of its own: a case can fail
        // only through what parse_all records. The trace puts the source text into that failure,
        // since the cases otherwise share one line.
        SCOPED_TRACE(src);
        trait_of(src);
    }
}

// The parts are spread over different nodes. `#[a]` before the head goes to attrs and `#![inner]`
// inside the braces to inner_attrs. The where-clause is stored in generics although it is written
// after the supertraits, and the colon is held apart from the supertrait list.
TEST(ParseItemTrait, KeepsHeadPartsWhereTheyBelong) {
    auto t = trait_of("#[a] pub unsafe auto trait Tr<U>: Send where U: Copy { #![inner] fn f(); }");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->attrs.size(), 1u);
    EXPECT_FALSE(t->vis.is_inherited());
    EXPECT_TRUE(t->unsafe_kw && t->auto_kw);
    EXPECT_EQ(t->ident.text, "Tr");
    EXPECT_EQ(t->generics.params.size(), 1u);
    EXPECT_TRUE(t->colon);
    EXPECT_EQ(t->supertraits.size(), 1u);
    EXPECT_TRUE(t->generics.where_clause);
    EXPECT_EQ(t->inner_attrs.size(), 1u);
    ASSERT_EQ(t->items.size(), 1u);
}

// Each member of the trait below, in order: functions are trees, every other member is exactly
// its own tokens, attributes to `;` or braces.
TEST(ParseItemTrait, ClassifiesMembers) {
    const char* members[] = {
        "const A: u8 = 1;",
        "fn f(&self) {}",
        "fn g();",
        "type X<'a>: Clone where Self: 'a = u8 where u8: Copy;",
        "m!{}",
        "n!();",
        "#[doc = \"x\"] pub const C: u8;",
        "pub(crate) default fn h();",
    };
    std::string src = "trait T {";
    for (const char* member : members) src += std::string(" ") + member;
    auto t = trait_of(src + " }");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->items.size(), std::size(members));
    for (size_t i = 0; i < std::size(members); ++i) {
        SCOPED_TRACE(members[i]);
        const bool is_fn = std::string_view(members[i]).find("fn ") != std::string_view::npos;
        const auto* tokens = t->items[i].kind.get_if<TokenStream>();
        EXPECT_EQ(tokens == nullptr, is_fn);
        if (tokens) {
            EXPECT_EQ(tok::to_string(*tokens), tok::to_string(lex_ok(members[i])));
        }
    }
    auto& f = t->items[1].kind.get<TraitItemFn>();
    EXPECT_TRUE(f.default_ && !f.semi);
    auto& g = t->items[2].kind.get<TraitItemFn>();
    EXPECT_TRUE(!g.default_ && g.semi);
    // A function keeps the visibility and `default` it may not have, for the compiler to refuse.
    auto& h = t->items[7].kind.get<TraitItemFn>();
    EXPECT_TRUE(!h.vis.is_inherited() && h.default_kw);
}

// ---------------------------------------------------------------------------------------------
// Signatures and receivers

struct ReceiverCase {
    // The text placed between the parentheses of `fn f(..)`. The four flags then tell which
    // optional parts of the receiver must be present; `typed` stands for the colon and the type
    // together, as neither is written without the other.
    const char* args;
    bool and_, lifetime, mut_, typed;
};

TEST(ParseSignature, ReadsEveryReceiverForm) {
    const ReceiverCase cases[] = {
        {"self", false, false, false, false},
        {"mut self", false, false, true, false},
        {"&self", true, false, false, false},
        {"&mut self", true, false, true, false},
        {"&'a self", true, true, false, false},
        {"&'a mut self", true, true, true, false},
        {"self: Self", false, false, false, true},
        {"mut self: Self", false, false, true, true},
        {"#[cfg(x)] &self, y: u8", true, false, false, false},
    };
    for (const ReceiverCase& c : cases) {
        std::string src = std::string("fn f(") + c.args + ")";
        SCOPED_TRACE(src);
        auto sig = parse_all<Signature>(src, parse_signature);
        ASSERT_TRUE(sig);
        // Checks just that there is a first argument, not that there is exactly one: the last case
        // adds `y: u8` after the receiver. That case also shows that an attribute before `&self`
        // does not stop it from being read as a receiver.
        ASSERT_FALSE(sig->inputs.empty());
        auto* r = sig->inputs[0].kind.get_if<Receiver>();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->and_.has_value(), c.and_);
        EXPECT_EQ(r->lifetime.has_value(), c.lifetime);
        EXPECT_EQ(r->mut_kw.has_value(), c.mut_);
        EXPECT_EQ(r->ty.has_value(), c.typed);
        EXPECT_EQ(r->colon.has_value(), c.typed);
    }
}

// Arguments that look like receivers but are typed arguments with patterns.
TEST(ParseSignature, TellsReferencePatternsFromReceivers) {
    // Each case shares a beginning with a receiver. `&mut x` differs from `&mut self` only at the
    // third token, and `self::X` starts with `self` but goes on as a path. A parser that decides
    // on the `&` or on the bare `self` would read these wrongly.
    const char* cases[] = {"&x: &u8", "&mut x: &mut u8", "&&x: &&u8", "self::X: u8", "&(a, b): &(u8, u8)"};
    for (const char* args : cases) {
        std::string src = std::string("fn f(") + args + ")";
        SCOPED_TRACE(src);
        auto sig = parse_all<Signature>(src, parse_signature);
        ASSERT_TRUE(sig);
        // The comma in `&(a, b): &(u8, u8)` sits inside a group, so this case too has one
        // argument.
        ASSERT_EQ(sig->inputs.size(), 1u);
        EXPECT_TRUE(sig->inputs[0].kind.is<PatType>());
    }
}

// The variadic argument is not counted among the inputs. In the first signature `a: T` is the
// single input, and `#[x] rest: ...,` becomes the variadic with its own attribute, pattern and
// closing comma. The comma after `a: T` stays with the inputs, which is why they report a trailing
// separator.
TEST(ParseSignature, ReadsQualifiersVariadicsAndSeparators) {
    auto sig = parse_all<Signature>(
        "const async unsafe extern \"C\" fn f<T>(a: T, #[x] rest: ...,) -> u8 where T: Copy", parse_signature);
    ASSERT_TRUE(sig);
    EXPECT_TRUE(sig->const_kw && sig->async_kw && sig->unsafe_kw);
    ASSERT_TRUE(sig->abi && sig->abi->name);
    // The ABI name keeps its quotes: the literal is held as it is written in the source, `"C"` and
    // not `C`.
    EXPECT_EQ(sig->abi->name->text, "\"C\"");
    ASSERT_EQ(sig->inputs.size(), 1u);
    EXPECT_TRUE(sig->inputs.trailing_sep());
    ASSERT_TRUE(sig->variadic);
    EXPECT_TRUE(sig->variadic->pat && sig->variadic->comma);
    EXPECT_EQ(sig->variadic->attrs.size(), 1u);
    EXPECT_TRUE(sig->output.arrow);
    EXPECT_TRUE(sig->generics.where_clause);

    auto bare = parse_all<Signature>("extern fn g(x: u8, ...)", parse_signature);
    ASSERT_TRUE(bare && bare->abi && bare->variadic);
    // A bare `extern` still yields an abi node, just without a name, so code that asks whether a
    // function is extern must test the node and not its name.
    EXPECT_FALSE(bare->abi->name);
    EXPECT_FALSE(bare->variadic->pat);
    EXPECT_TRUE(bare->inputs.trailing_sep());  // the comma before `...` belongs to `x`
}

// ---------------------------------------------------------------------------------------------
// Impl blocks

TEST(ParseItemImpl, AcceptsEveryHeadAndMemberForm) {
    const char* cases[] = {
        "impl Tr for S {}",
        "impl S {}",
        "impl<T> Tr for &T {}",
        "impl<'a, T: 'a, const N: usize> Tr<'a, N> for [T; N] where T: Clone {}",
        "impl Trait for dyn Other + Send {}",
        "impl Fn() for X {}",
        "impl ::a::Tr<u8> for (u8, u8) {}",
        "impl !Send for S {}",
        "unsafe impl<T> Send for S<T> {}",
        "default unsafe impl<T> Tr for T {}",
        "impl<> Tr for S {}",
        "impl <T as Tr>::X {}",
        "impl<T> <T as Tr>::X {}",
        "impl Tr for S { #![allow(dead_code)] fn f(&self) {} }",
        // members
        "impl Tr for S { const A: u8 = 1; pub(crate) default const _: () = (); }",
        "impl Tr for S { type A = u8; pub type B<'a> where Self: 'a = &'a u8; type C<T> = T where T: Copy; }",
        "impl Tr for S { async fn f(&self) -> u8 { 1 } pub default unsafe fn g() {} }",
        "impl Tr for S { m!(); n! { } a::b![]; }",
        // members the tree keeps as tokens
        "impl Tr for S { async fn f(&self); #[doc = \"x\"] pub(crate) default async unsafe fn g(&self) -> u8; }",
        "impl Tr for S { const X: u8; type Y; type Z: Clone = u8; pub m!(); }",
    };
    for (const char* src : cases) {
        // As with the trait forms, the parsed impl is dropped and failures are those parse_all
        // records, with the source added by the trace.
        SCOPED_TRACE(src);
        impl_of(src);
    }
}

// One impl of each shape: a negative trait impl, an inherent impl, and one whose self type is a
// qualified path. The `!` is stored on the trait part rather than on the impl, and trait_ is empty
// when no `for` follows.
TEST(ParseItemImpl, SplitsTraitSelfTypeAndGenerics) {
    auto a = impl_of("impl<T> !Tr<T> for Vec<T> where T: Copy {}");
    ASSERT_TRUE(a && a->trait_);
    EXPECT_TRUE(a->trait_->bang);
    EXPECT_EQ(a->trait_->path.segments[0].ident.text, "Tr");
    EXPECT_EQ(a->generics.params.size(), 1u);
    EXPECT_TRUE(a->generics.where_clause);
    EXPECT_TRUE(a->self_ty.kind.is<TypePath>());

    auto inherent = impl_of("impl S { }");
    ASSERT_TRUE(inherent);
    EXPECT_FALSE(inherent->trait_);

    // `<` after `impl` opens a qualified type, not generics, when `as` follows the first name.
    auto qualified = impl_of("impl <T as Tr>::X {}");
    ASSERT_TRUE(qualified);
    EXPECT_TRUE(qualified->generics.params.empty());
    // Empty params alone would not settle it, since `impl<> Tr for S {}` has none either. The
    // missing `<` token shows that the angle bracket was left to the self type, where it appears
    // as qself.
    EXPECT_FALSE(qualified->generics.lt);
    auto* qpath = qualified->self_ty.kind.get_if<TypePath>();
    ASSERT_TRUE(qpath);
    EXPECT_TRUE(qpath->qself);
}

// Every member but a function with a body is kept as exactly its tokens.
TEST(ParseItemImpl, KeepsMembersOtherThanFunctionsVerbatim) {
    const char* members[] = {
        "async fn f(&self);",
        "#[doc = \"x\"] pub(crate) default async unsafe fn f(&self) -> u8;",
        "const X: u8;",
        "pub default const A: u8 = 1;",
        "type Y;",
        "type Z: Clone = u8;",
        "type B<T> = T where T: Copy;",
        "m!{}",
        "pub n!();",
    };
    for (const char* member : members) {
        SCOPED_TRACE(member);
        std::string src = std::string("impl Tr for S { ") + member + " fn after() {} }";
        auto i = impl_of(src);
        ASSERT_TRUE(i);
        ASSERT_EQ(i->items.size(), 2u);
        auto* tokens = i->items[0].kind.get_if<TokenStream>();
        ASSERT_TRUE(tokens);
        EXPECT_EQ(tok::to_string(*tokens), tok::to_string(lex_ok(member)));
        EXPECT_TRUE(i->items[1].kind.is<ImplItemFn>());
    }
}

// The rewriting looks for `Self::NAME` of `type NAME = impl ..;` in return types: only that form
// (no bounds, the value itself an `impl` type) names one.
TEST(ParseItemImpl, NamesImplTraitAliases) {
    struct Case {
        const char* member;
        const char* alias;
    };
    const Case cases[] = {
        {"type A = impl Iterator<Item = u8>;", "A"},
        {"pub type B<T> where T: Copy = impl Clone + Send where T: Send;", "B"},
        {"type C = Box<impl Clone>;", ""},
        {"type D: Clone = impl Clone;", ""},
        {"type E = u8;", ""},
        {"const F: u8 = 1;", ""},
        {"fn g() {}", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        auto i = impl_of(std::string("impl Tr for S { ") + c.member + " }");
        ASSERT_TRUE(i);
        ASSERT_EQ(i->items.size(), 1u);
        EXPECT_EQ(i->items[0].impl_trait_alias, c.alias);
    }
}

// ---------------------------------------------------------------------------------------------
// Nested items

// Parses the item at the front of `src` as a body's walk would (attributes first, then the
// item); the parser must be left at the identifier `next` that ends `src`.
struct NestedResult {
    bool parsed = false;
    bool peeked = false;  // whether peek_nested_item saw an item start
    bool at_next = false;
};

NestedResult parse_front_item(std::string_view src) {
    NestedResult out;
    const TokenStream tokens = lex_ok(src);
    Parser p(tokens);
    Result<List<Attribute>> attrs = parse_outer_attributes(p);
    if (!attrs.ok()) {
        ADD_FAILURE() << attrs.error().text();
        return out;
    }
    out.peeked = peek_nested_item(p);
    Status item = parse_nested_item(p);
    if (!item.ok()) {
        ADD_FAILURE() << "parse failed: " << item.error().text();
        return out;
    }
    out.parsed = true;
    out.at_next = p.peek_keyword("next") && p.position() + 1 == tokens.size();
    return out;
}

TEST(ParseNestedItem, FindsTheExactExtentOfEveryItemKind) {
    const char* items[] = {
        "fn f() {}",
        "pub(crate) const fn f<T: Copy>(x: T) -> T where T: Clone { x }",
        "async fn f(&self) {}",
        "unsafe fn f() {}",
        "extern \"C\" fn f(x: i32, ...) {}",
        "const unsafe extern \"C\" fn f() {}",
        "#[inline] #[cfg(x)] pub fn f() {}",
        "struct S;",
        "struct S<T>(pub T, #[a] u8) where T: Copy;",
        "pub struct S<'a, T: 'a> where T: Clone { pub(crate) a: &'a T, #[x] b: u8, }",
        "struct S<T> where T: Copy { a: T }",
        "enum E { A, B(u8, u16), C { x: u8 }, D = 1 << 3, #[x] F, }",
        "enum E<T> where T: Copy { A(T) }",
        "union U { a: u8, b: f32 }",
        "impl S { fn f(&self) {} }",
        "unsafe impl<T> Send for S<T> {}",
        "impl<T> Tr for T where T: Copy { type A = u8; }",
        "trait T: Send { fn f(); }",
        "unsafe trait T {}",
        "auto trait T {}",
        "pub unsafe auto trait T {}",
        "mod m;",
        "mod m { #![allow(unused)] use super::*; fn f() {} mod n { struct S; } }",
        "use a;",
        "use ::a::b::{self, c, d::*, e as f, g::{h, i as _}};",
        "use {a, b::c};",
        "use a::*;",
        "use ::*;",
        "pub impl S {}",
        "unsafe mod m {}",
        "fn v(x: u8, _: ...);",
        "enum E { pub A = 1 }",
        "const N: usize = 3;",
        "const _: () = assert!(true);",
        "static S: &str = \"s\";",
        "static mut COUNTER: u32 = 0;",
        "type A = u8;",
        "type A<T> where T: Copy = Vec<T>;",
        "extern crate alloc;",
        "extern crate std as s;",
        "extern crate self as me;",
        "extern \"C\" { fn f(x: i32, ...) -> i32; static X: u8; type T; }",
        "extern { }",
        "unsafe extern \"C\" { pub safe fn f(); pub unsafe fn g(); safe static X: u8; m!(); }",
        // Unstable items: trait aliases, and `macro` definitions inside a module.
        "trait A = B + Send;",
        "pub trait A<T> = B<T> + 'static where T: Copy;",
        "mod m { macro a($x:expr) { $x } pub macro b { () => {} } }",
    };
    for (const char* item : items) {
        std::string src = std::string(item) + " next";
        SCOPED_TRACE(src);
        NestedResult r = parse_front_item(src);
        EXPECT_TRUE(r.peeked);
        EXPECT_TRUE(r.parsed);
        EXPECT_TRUE(r.at_next);
    }
}

// Named invocations are items wherever they stand; nameless ones are items only where a body's
// walk does not take them as macro statements first (a module body, a file).
TEST(ParseNestedItem, ReadsItemMacrosToTheirEnd) {
    const struct {
        const char* src;
        bool named;
    } cases[] = {
        {"macro_rules! m { () => { self.x }; } next", true},
        {"macro_rules! m ( () => {} ); next", true},
        {"#[macro_export] macro_rules! m [ ]; next", true},
        {"a::b! name { x } next", true},
        {"m! { fn f() {} } next", false},
        {"::m::n!(x); next", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        NestedResult r = parse_front_item(c.src);
        EXPECT_EQ(r.peeked, c.named);
        EXPECT_TRUE(r.parsed);
        EXPECT_TRUE(r.at_next);
    }
}

// Statement starts that look like items but are expressions or statement macros.
TEST(ParseNestedItem, LeavesExpressionsToTheStatementParser) {
    // Only the peek is exercised, on two sorts of input. `unsafe`, `async`, `const` and `static`
    // can open a block or closure as well as an item, so the tokens after them decide. `union`,
    // `auto`, `default` and `safe` are ordinary names unless an item follows.
    const char* cases[] = {
        "unsafe { f() }", "async { 1 }", "async move { 1 }", "async || 1",  "async move || 1",
        "const { 1 }",    "const || 1",  "const move || 1",  "static || 1", "static move || 1",
        "m!(x)",          "m! { x }",    "a::b![x]",         "union.x",     "union::f()",
        "auto + 1",       "default.f()", "safe()",           "self.x",      "x",
    };
    for (const char* src : cases) {
        SCOPED_TRACE(src);
        tok::TokenStream ts = lex_ok(src);
        EXPECT_FALSE(peek_nested_item(Parser(ts)));
    }
}

// An item's extent is found without entering it, however deep it nests.
TEST(ParseNestedItem, FindsTheExtentOfDeepNestingWithoutRecursion) {
    std::string src;
    for (int i = 0; i < 1000; ++i) src += "mod m { ";
    for (int i = 0; i < 1000; ++i) src += "} ";
    EXPECT_TRUE(parse_front_item(src + "next").at_next);
}

// ---------------------------------------------------------------------------------------------
// Errors

enum class Entry { Trait, Impl, Signature, Nested };

struct ErrorCase {
    Entry entry;
    const char* src;
    const char* at;  // the source text of the token the error points at
};

// The parse functions return results of different node types. Reducing each to a Status lets a
// single table and loop cover them all; on failure the error is moved out of the result, which was
// taken by value.
template <class T>
Status discard_value(Result<T> r) {
    if (!r.ok()) return std::move(r).error();
    return ok_status();
}

Status parse_with(Entry entry, Parser& p) {
    switch (entry) {
        case Entry::Trait: return discard_value(parse_item_trait(p));
        case Entry::Impl: return discard_value(parse_item_impl(p));
        case Entry::Signature: return discard_value(parse_signature(p));
        case Entry::Nested: break;
    }
    return parse_nested_item(p);
}

TEST(ParseItemErrors, PointAtTheOffendingToken) {
    const ErrorCase cases[] = {
        {Entry::Trait, "auto T {}", "auto"},
        {Entry::Impl, "impl &T for S {}", "&"},
        {Entry::Impl, "impl<T> <T as Tr>::X for S {}", "<"},
        {Entry::Impl, "impl !Tr S {}", "S"},
        {Entry::Impl, "impl Tr for S;", ";"},
        {Entry::Signature, "fn f(x: u8, self)", "self"},
        {Entry::Signature, "fn f(..., x: u8)", "x"},
        {Entry::Signature, "fn f(x u8)", "u8"},
        {Entry::Signature, "async f()", "f"},
        // A nested item is read for its extent only: what it holds is the compiler's to check.
        {Entry::Nested, "m!(x) next", "next"},
        {Entry::Nested, "let x = 1;", "let"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.src);
        tok::SourceMap map;
        tok::TokenStream ts = lex_ok(c.src, map);
        Parser p(ts);
        Status s = parse_with(c.entry, p);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(text_at(map, s.error().messages[0].start), c.at) << s.error().text();
    }
}

// ---------------------------------------------------------------------------------------------
// Members that do not read: code being typed

// The members of the trait or impl `src`, in order: the name of a function, or the tokens of a
// member kept because it does not read, in backquotes.
std::string members_of(std::string_view src) {
    tok::TokenStream tokens = lex_ok(src);
    std::string out;
    auto describe = [&out](const auto& member, auto fn_name) {
        if (!out.empty()) out += " | ";
        if (member.unread) {
            out += "`" + tok::to_string(member.kind.template get<TokenStream>()) + "`";
        } else {
            out += fn_name(member.kind);
        }
    };
    if (tokens.front().is_ident("trait")) {
        auto t = parse_all<ItemTrait>(src, parse_item_trait);
        if (!t) return "error";
        for (const TraitItem& m : t->items) {
            describe(m, [](const TraitItemKind& k) {
                const TraitItemFn* f = k.get_if<TraitItemFn>();
                return f ? "fn " + std::string(f->sig.ident.text.view()) : std::string("other");
            });
        }
    } else {
        auto i = parse_all<ItemImpl>(src, parse_item_impl);
        if (!i) return "error";
        for (const ImplItem& m : i->items) {
            describe(m, [](const ImplItemKind& k) {
                const ImplItemFn* f = k.get_if<ImplItemFn>();
                return f ? "fn " + std::string(f->sig.ident.text.view()) : std::string("other");
            });
        }
    }
    return out;
}

// A member that does not read runs to the next member that does, at the member level: a group
// is one tree, a qualifier belongs to what it qualifies, and a word that begins no member whole
// (`fn(u8)`, a type's `const`) is passed over.
TEST(ParseItemMembers, KeepsAMemberThatDoesNotReadAsItsTokensUpToTheNextOne) {
    struct Case {
        const char* item;
        const char* members;
    };
    const Case cases[] = {
        // what an editor shows while a member is typed, in the middle and at the end
        {"trait T { async fn a(&self); async fn ne async fn b(&self); }", "fn a | `async fn ne` | fn b"},
        {"trait T { async fn a(&self); async fn ne }", "fn a | `async fn ne`"},
        {"impl Tr for S { async fn new_thing(&self) async fn b(&self) {} }", "`async fn new_thing (& self)` | fn b"},
        {"impl Tr for S { fn a() {} pub }", "fn a | `pub`"},
        {"trait T { async fn put(&self, v: u8) -> async fn b(&self); }", "`async fn put (& self , v : u8) ->` | fn b"},
        {"impl Tr for S { async fn put(&self, v: u8) -> }", "`async fn put (& self , v : u8) ->`"},
        // the run keeps groups, types and qualifiers whole
        {"trait T { fn f(x: u8, fn g();) fn h(); }", "`fn f (x : u8 , fn g () ;)` | fn h"},
        {"trait T { fn f() -> u8 x { fn g(); } fn h(); }", "`fn f () -> u8 x {fn g () ;}` | fn h"},
        {"trait T { fn f() -> fn(u8) x; fn h(); }", "`fn f () -> fn (u8) x ;` | fn h"},
        {"impl Tr for S { fn f<const N: usize>(x: *const u8) y fn h() {} }",
         "`fn f < const N : usize > (x : * const u8) y` | fn h"},
        {"impl Tr for S { unsafe async fn f() {} fn h() {} }", "`unsafe async fn f () {}` | fn h"},
        {"impl Tr for S { extern \"C\" async fn f() {} const X: u8 = 1 fn h() {} }",
         "`extern \"C\" async fn f () {} const X : u8 = 1` | fn h"},
        // what no member begins with, and a constant or type cut short
        {"trait T { let x = 1; fn g(); }", "`let x = 1 ;` | fn g"},
        {"impl Tr for S { struct X; fn g() {} }", "`struct X ;` | fn g"},
        {"trait T { type A = ; const B: u8 fn g(); }", "`type A = ; const B : u8` | fn g"},
        {"trait T { const LIMIT: u8 = 10 async fn get(&self); }", "`const LIMIT : u8 = 10` | fn get"},
        {"impl Tr for S { fn f() const X: u8 = 1; }", "`fn f ()` | other"},
    };
    for (const Case& c : cases) EXPECT_EQ(members_of(c.item), c.members) << c.item;
}

TEST(ParseItemErrors, ReportsEndOfInput) {
    tok::TokenStream ts = lex_ok("impl Tr for");
    Parser p(ts);
    Result<ItemImpl> r = parse_item_impl(p);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(std::string_view(r.error().text()).rfind("unexpected end of input", 0), 0u) << r.error().text();
    EXPECT_TRUE(r.error().messages[0].start.is_call_site_location());
}

}  // namespace
}  // namespace pinlift::syntax
