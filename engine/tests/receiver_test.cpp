// Tests of `self`/`Self` detection, the `self` → `__self` rename, and `mut` bindings in patterns.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "receiver.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "test_util.hpp"

namespace pinlift {
namespace {

using testing::lex_ok;
using testing::parse_all;
using tok::Delimiter;
using tok::TokenStream;
using tok::TokenTree;

struct Case {
    std::string_view src;
    bool expected;
};

Opt<syntax::Signature> sig_of(std::string_view src) {
    return parse_all<syntax::Signature>(src, syntax::parse_signature);
}

Opt<syntax::Block> block_of(std::string_view src, TokenStream* lexed = nullptr) {
    return parse_all<syntax::Block>(src, syntax::parse_block, lexed);
}

// ---- Self detection

TEST(HasSelfInSig, ReceiversAndSelfTypes) {
    const Case cases[] = {
        // Every receiver form counts, whatever its type says.
        {"fn f(self)", true},
        {"fn f(mut self)", true},
        {"fn f(&self)", true},
        {"fn f(&mut self)", true},
        {"fn f(&'a self)", true},
        {"fn f(&'a mut self)", true},
        {"fn f(self: Box<Marker>)", true},
        {"fn f(mut self: Pin<&mut Self>)", true},
        {"fn f(#[attr] self)", true},
        // `Self` as a type, or as the first segment of one, anywhere in the signature.
        {"async fn f(x: u8) -> Self", true},
        {"fn f(x: Self::Item)", true},
        {"fn f(x: Box<Self>)", true},
        {"fn f(x: <Self as Tr>::Out)", true},
        {"fn f<T: Into<Self>>(x: T)", true},
        {"fn f<T>(x: T) where Self: Sized", true},
        {"fn f<T>(x: T) where T: PartialEq<Self>", true},
        {"fn f(x: [u8; Self::N])", true},
        {"fn f(x: impl Fn(Self) -> u8)", true},
        {"fn f(x: m!(Self))", true},
        // Nothing of the method's own type.
        {"fn f(x: u8)", false},
        {"fn f(x: Selfish) -> self::S", false},
        {"fn f(x: m!(fn g() -> Self))", false},
        {"fn f(x: m!(\"Self\"))", false},
    };
    for (const Case& c : cases) {
        Opt<syntax::Signature> sig = sig_of(c.src);
        ASSERT_TRUE(sig) << c.src;
        EXPECT_EQ(has_self_in_sig(*sig), c.expected) << c.src;
    }
}

TEST(HasSelfInBlock, ExpressionAndTypePathsCountPlainPathsDoNot) {
    const Case cases[] = {
        {"{ Self::make().await }", true},
        {"{ Self(1, 2) }", true},
        {"{ Self::CONST }", true},
        {"{ Self::Assoc::X }", true},
        {"{ S::<Self>::new() }", true},
        {"{ <Self as Tr>::f() }", true},
        {"{ <T as Tr<Self>>::f() }", true},
        {"{ let x: Self = y; }", true},
        {"{ y as Self }", true},
        {"{ |x: Self| x }", true},
        {"{ match v { Self::A => 1, _ => 2 } }", true},
        {"{ match v { Self::MIN..=10 => 1, _ => 2 } }", true},
        {"{ match v { 0..=Self::MAX => 1, _ => 2 } }", true},
        // Struct literals and struct or tuple-struct patterns only name the type.
        {"{ let s = Self { a: 1 }; }", false},
        {"{ let Self { a, .. } = s; }", false},
        {"{ let Self(x) = s; }", false},
        {"{ match s { Self(x) => x } }", false},
        // The value `self` is not the type.
        {"{ self.x }", false},
        {"{ self::helper() }", false},
        // Attribute arguments and paths are not uses.
        {"{ #[allow(Self)] let x = 1; }", false},
    };
    for (const Case& c : cases) {
        Opt<syntax::Block> block = block_of(c.src);
        ASSERT_TRUE(block) << c.src;
        EXPECT_EQ(has_self_in_block(*block), c.expected) << c.src;
    }
}

TEST(HasSelfInBlock, MacrosAndNestedItems) {
    const Case cases[] = {
        {"{ vec![Self::new()] }", true},
        {"{ m!(a (b [Self])) }", true},
        {"{ m! { Self } }", true},
        {"{ let m!(Self) = x; }", true},
        {"{ let x: m!(Self) = y; }", true},
        // A macro that defines a function may bind its own `Self`.
        {"{ m!(fn g() {} Self) }", false},
        {"{ m!(\"Self\") }", false},
        // The macro's own path is not looked at.
        {"{ Self!() }", false},
        // Nested items have their own `Self`.
        {"{ fn inner() -> Self { Self::new() } }", false},
        {"{ impl S { fn f() -> Self { Self::new() } } }", false},
        {"{ struct W(Box<Self>); }", false},
        {"{ macro_rules! m { () => { Self } } }", false},
        {"{ other! name { Self } }", false},
    };
    for (const Case& c : cases) {
        Opt<syntax::Block> block = block_of(c.src);
        ASSERT_TRUE(block) << c.src;
        EXPECT_EQ(has_self_in_block(*block), c.expected) << c.src;
    }
}

// Records the identifiers the walk reaches, to show where it goes and where it does not.
struct TracingHasSelf : HasSelf {
    std::vector<std::string> seen;
    void visit_ident(tok::Ident& node) override { seen.push_back(tok::str(node.text)); }
};

bool saw(const TracingHasSelf& v, std::string_view name) {
    for (const std::string& s : v.seen) {
        if (s == name) return true;
    }
    return false;
}

TEST(HasSelf, WalksOnAfterAFindButNotIntoReceivers) {
    Opt<syntax::Signature> sig = sig_of("fn f(self: Box<Marker>, after: u8)");
    ASSERT_TRUE(sig);
    TracingHasSelf sig_visitor;
    sig_visitor.visit_signature(*sig);
    EXPECT_TRUE(sig_visitor.found);
    EXPECT_FALSE(saw(sig_visitor, "Marker"));
    EXPECT_TRUE(saw(sig_visitor, "after"));
}

TEST(TokenScan, SelfAndFnAtAnyDepthIdentifiersOnly) {
    const Case self_cases[] = {
        {"a (b [Self])", true},   {"{ Self }", true},      {"Self", true},
        {"\"Self\" self", false}, {"Selfish SELF", false}, {"", false},
    };
    for (const Case& c : self_cases) {
        EXPECT_EQ(has_self_in_token_stream(lex_ok(c.src)), c.expected) << c.src;
    }
    const Case fn_cases[] = {
        {"{ fn }", true},
        {"a [b (fn)]", true},
        {"fnord", false},
        {"\"fn\" 'f", false},
    };
    for (const Case& c : fn_cases) {
        EXPECT_EQ(contains_fn(lex_ok(c.src)), c.expected) << c.src;
    }

    // Groups a macro expansion hands over without delimiters are searched too.
    TokenStream invisible{TokenTree::group(Delimiter::None, lex_ok("x Self"), {}, {})};
    EXPECT_TRUE(has_self_in_token_stream(invisible));
    TokenStream invisible_fn{TokenTree::group(Delimiter::None, lex_ok("fn"), {}, {})};
    EXPECT_TRUE(contains_fn(invisible_fn));
}

// ---- Self renaming

// `out` is `in` with each `self` identifier, at any depth, replaced by `__self` (not raw) at the
// same span; every other token and group is as it was, spans included.
void expect_same_but_renamed(const TokenStream& in, const TokenStream& out, std::string_view src) {
    ASSERT_EQ(in.size(), out.size()) << src;
    for (size_t i = 0; i < in.size(); ++i) {
        const TokenTree& a = in[i];
        const TokenTree& b = out[i];
        if (a.is_group() && b.is_group()) {
            EXPECT_EQ(a.delimiter, b.delimiter) << src;
            EXPECT_EQ(a.span, b.span) << src;
            EXPECT_EQ(a.open_span, b.open_span) << src;
            expect_same_but_renamed(a.stream, b.stream, src);
        } else if (a.is_ident("self") && b.is_ident("__self")) {
            EXPECT_EQ(a.span, b.span) << src << ": `__self` keeps the span of its `self`";
        } else if (a.is_literal() && b.is_literal() && a.text != b.text) {
            // A format string's `{self}` capture, renamed in place.
            std::string renamed = tok::str(a.text);
            for (size_t at = renamed.find("{self"); at != std::string::npos; at = renamed.find("{self", at + 7)) {
                renamed.insert(at + 1, "__");
            }
            EXPECT_EQ(b.text, renamed) << src;
            EXPECT_EQ(a.span, b.span) << src << ": a renamed literal keeps its span";
        } else {
            EXPECT_TRUE(tok::equal(a, b)) << src << ": `" << a.text << "` became `" << b.text << "`";
        }
    }
}

struct RenameCase {
    std::string_view src;
    std::string_view expected;  // source text of the expected output
};

void expect_renames(const RenameCase& c) {
    TokenStream lexed;
    Opt<syntax::Block> block = block_of(c.src, &lexed);
    ASSERT_TRUE(block) << c.src;
    replace_self_in_block(*block);
    TokenStream out = syntax::to_tokens(*block);
    EXPECT_EQ(tok::to_string(out), tok::to_string(lex_ok(c.expected))) << c.src;
    expect_same_but_renamed(lexed, out, c.src);
}

TEST(ReplaceSelf, ValueSelfInExpressionsAndPatterns) {
    const RenameCase cases[] = {
        {"{ self.x + self.y }", "{ __self.x + __self.y }"},
        {"{ Self::f(self) }", "{ Self::f(__self) }"},
        {"{ &mut *self }", "{ &mut *__self }"},
        {"{ |x| self.h(x) }", "{ |x| __self.h(x) }"},
        {"{ async { self.x } }", "{ async { __self.x } }"},
        {"{ async move { self.x }.await }", "{ async move { __self.x }.await }"},
        {"{ let this = self; match self { _ => this } }", "{ let this = __self; match __self { _ => this } }"},
        {"{ S { inner: self } }", "{ S { inner: __self } }"},
        {"{ a::f::<{ self.n }>(self) }", "{ a::f::<{ __self.n }>(__self) }"},
        // A path of two or more segments names a module, never the receiver.
        {"{ self::util::run() }", "{ self::util::run() }"},
        {"{ let self_ = selfish; }", "{ let self_ = selfish; }"},
    };
    for (const RenameCase& c : cases) expect_renames(c);
}

TEST(ReplaceSelf, MacroTokens) {
    const RenameCase cases[] = {
        {"{ println!(\"{}\", self.x) }", "{ println!(\"{}\", __self.x) }"},
        {"{ assert!(self.ok, \"self\") }", "{ assert!(__self.ok, \"self\") }"},
        {"{ m!([(self)] { self }) }", "{ m!([(__self)] { __self }) }"},
        {"{ m! { self } }", "{ m! { __self } }"},
        {"{ let m!(self) = x; }", "{ let m!(__self) = x; }"},
        {"{ self::m!(self) }", "{ self::m!(__self) }"},
        {"{ m!(a, b) }", "{ m!(a, b) }"},
        // The macro's path is not renamed, nor a path's first segment inside the tokens.
        {"{ self!(x) }", "{ self!(x) }"},
        {"{ m!(self::x) }", "{ m!(self::x) }"},
        {"{ format!(\"{}\", self::util::twice(self.0)) }", "{ format!(\"{}\", self::util::twice(__self.0)) }"},
        {"{ m!(self: self) }", "{ m!(__self: __self) }"},
        // A function the tokens define owns its `self`; the rest is the method's.
        {"{ m!(self, fn) }", "{ m!(__self, fn) }"},
        {"{ traced!(fn bump, { self.0 += 1; self.0 }) }", "{ traced!(fn bump, { __self.0 += 1; __self.0 }) }"},
        {"{ m!({ fn g() {} }, self) }", "{ m!({ fn g() {} }, __self) }"},
        {"{ m!(fn g(&self) -> u8 where Self: Sized { self.0 } self) }",
         "{ m!(fn g(&self) -> u8 where Self: Sized { self.0 } __self) }"},
        {"{ m!(fn g<T: Fn() -> u8>(&self, t: T) { self.0 } self) }",
         "{ m!(fn g<T: Fn() -> u8>(&self, t: T) { self.0 } __self) }"},
        {"{ m!(trait T { fn g(&self); } self) }", "{ m!(trait T { fn g(&self); } __self) }"},
        {"{ m!(impl S { fn g(&self) { self } } self) }", "{ m!(impl S { fn g(&self) { self } } __self) }"},
        {"{ m!(let f: fn(&u8) = g; self) }", "{ m!(let f: fn(&u8) = g; __self) }"},
        // `fn $name(&self) $body`: the body comes later, the rest of the tokens are the function's.
        {"{ m!(self, fn $name(&self) $body self) }", "{ m!(__self, fn $name(&self) $body self) }"},
        {"{ m!(self, fn a<T, self) }", "{ m!(__self, fn a<T, self) }"},
        {"{ m!(fn a<T> self, fn b<> (self) self) }", "{ m!(fn a<T> __self, fn b<> (self) self) }"},
    };
    for (const RenameCase& c : cases) expect_renames(c);
}

TEST(ReplaceSelf, FormatStringCapturesOfTheStandardMacros) {
    const RenameCase cases[] = {
        {"{ format!(\"{self}\") }", "{ format!(\"{__self}\") }"},
        {"{ format!(\"{self:?} {self:>8} {0}\", 1) }", "{ format!(\"{__self:?} {__self:>8} {0}\", 1) }"},
        {"{ println!(r\"{self}\") }", "{ println!(r\"{__self}\") }"},
        {"{ std::println!(r#\"\"{self}\"\"#) }", "{ std::println!(r#\"\"{__self}\"\"#) }"},
        {"{ ::core::panic!(\"{self}\") }", "{ ::core::panic!(\"{__self}\") }"},
        {"{ unreachable!(\"{self}\"); todo!(\"{self}\"); unimplemented!(\"{self}\") }",
         "{ unreachable!(\"{__self}\"); todo!(\"{__self}\"); unimplemented!(\"{__self}\") }"},
        {"{ eprint!(\"{self}\"); eprintln!(\"{self}\"); print!(\"{self}\"); format_args!(\"{self}\") }",
         "{ eprint!(\"{__self}\"); eprintln!(\"{__self}\"); print!(\"{__self}\"); format_args!(\"{__self}\") }"},
        // escapes and arguments that are not `self`
        {"{ format!(\"{{self}} {selfish} {self_} \\u{7b}self}\") }",
         "{ format!(\"{{self}} {selfish} {self_} \\u{7b}self}\") }"},
        {"{ format!(\"{{{self}}}\") }", "{ format!(\"{{{__self}}}\") }"},
        {"{ format!(\"\\\\{self}\") }", "{ format!(\"\\\\{__self}\") }"},
        // the format string's position per macro; other literals are left
        {"{ write!(f, \"{self}\", \"{self}\") }", "{ write!(f, \"{__self}\", \"{self}\") }"},
        {"{ writeln!(\"{self}\", \"{self}\") }", "{ writeln!(\"{self}\", \"{__self}\") }"},
        {"{ assert!(\"{self}\".is_empty(), \"{self}\") }", "{ assert!(\"{self}\".is_empty(), \"{__self}\") }"},
        {"{ debug_assert!(ok, \"{self}\") }", "{ debug_assert!(ok, \"{__self}\") }"},
        {"{ assert_eq!(\"{self}\", \"{self}\", \"{self}\") }", "{ assert_eq!(\"{self}\", \"{self}\", \"{__self}\") }"},
        {"{ assert_ne!(a, b, \"{self}\"); debug_assert_eq!(a, b, \"{self}\"); debug_assert_ne!(a, b, \"{self}\") }",
         "{ assert_ne!(a, b, \"{__self}\"); debug_assert_eq!(a, b, \"{__self}\"); debug_assert_ne!(a, b, \"{__self}\") }"},
        {"{ format!(b\"{self}\"); format!(concat!(\"{self}\")) }",
         "{ format!(b\"{self}\"); format!(concat!(\"{self}\")) }"},
        // other macros, and paths that are not the standard library's
        {"{ log!(\"{self}\"); my::format!(\"{self}\") }", "{ log!(\"{self}\"); my::format!(\"{self}\") }"},
        // written inside another macro's tokens
        {"{ vec![format!(\"{self}\"), std::format!(\"{self}\"), my::format!(\"{self}\")] }",
         "{ vec![format!(\"{__self}\"), std::format!(\"{__self}\"), my::format!(\"{self}\")] }"},
    };
    for (const RenameCase& c : cases) expect_renames(c);
}

TEST(ReplaceSelf, NestedItemsExceptMacroRulesAndSelect) {
    const RenameCase cases[] = {
        {"{ fn inner(&self) { self } }", "{ fn inner(&self) { self } }"},
        {"{ impl S { fn f(&self) { self } } }", "{ impl S { fn f(&self) { self } } }"},
        {"{ const C: u8 = self; }", "{ const C: u8 = self; }"},
        {"{ macro_rules! get { () => { self.x }; } }", "{ macro_rules! get { () => { __self.x }; } }"},
        {"{ macro_rules! get { () => { fn g() {} self.x }; } }",
         "{ macro_rules! get { () => { fn g() {} __self.x }; } }"},
        {"{ macro_rules! def { ($n:ident) => { fn $n(&self) -> u8 { self.0 } }; } }",
         "{ macro_rules! def { ($n:ident) => { fn $n(&self) -> u8 { self.0 } }; } }"},
        {"{ other! name { self } }", "{ other! name { self } }"},
        {"{ select::other! name { self } }", "{ select::other! name { self } }"},
        {"{ a::select! name { self } }", "{ a::select! name { __self } }"},
        {"{ select! name { self } }", "{ select! name { __self } }"},
    };
    for (const RenameCase& c : cases) expect_renames(c);
}

TEST(ReplaceSelf, TokenStreamLeftAsItWasWhenNothingRenamed) {
    TokenStream tokens = lex_ok("a (b [c]) \"self\" Self");
    TokenStream before = tokens;
    ReplaceSelf v;
    EXPECT_FALSE(v.visit_token_stream(tokens));
    EXPECT_TRUE(tok::equal(tokens, before));

    tokens = lex_ok("a (b [self])");
    EXPECT_TRUE(v.visit_token_stream(tokens));
    EXPECT_EQ(tok::to_string(tokens), tok::to_string(lex_ok("a (b [__self])")));
}

TEST(PrependUnderscoreToSelf, OnlyTheValueSelf) {
    tok::Span at = tok::Span::input(7);
    tok::Ident self_ident{"self", false, at};
    EXPECT_TRUE(prepend_underscore_to_self(self_ident));
    EXPECT_EQ(self_ident.text, "__self");
    EXPECT_EQ(self_ident.span, at);

    // Whatever the flag said, `__self` is written plainly.
    tok::Ident raw{"self", true, at};
    EXPECT_TRUE(prepend_underscore_to_self(raw));
    EXPECT_FALSE(raw.raw);

    for (std::string_view other : {"Self", "selfish", "__self", "this"}) {
        tok::Ident ident{std::string(other), false, at};
        EXPECT_FALSE(prepend_underscore_to_self(ident)) << other;
        EXPECT_EQ(ident.text, other);
    }
}

// ---- mut_pat

// The span of the `index`-th `mut` identifier of `tokens`, in source order at any depth.
Opt<tok::Span> nth_mut_span(const TokenStream& tokens, int& index) {
    for (const TokenTree& t : tokens) {
        if (t.is_group()) {
            if (Opt<tok::Span> s = nth_mut_span(t.stream, index)) return s;
        } else if (t.is_ident("mut") && index-- == 0) {
            return t.span;
        }
    }
    return std::nullopt;
}

TEST(MutPat, LastMutBindingWins) {
    struct MutCase {
        std::string_view src;
        int mut_index;  // which `mut` of the source is reported; -1: none
    };
    const MutCase cases[] = {
        {"(a, b)", -1},
        {"_", -1},
        {"&mut x", -1},
        {"(mut a, b)", 0},
        {"(mut a, mut b)", 1},
        {"Point { x, mut y }", 0},
        {"Point { x: mut y, .. }", 0},
        {"[first, ref mut second]", 0},
        {"&mut (mut x)", 1},
        {"x @ (mut y, z)", 0},
        {"mut x @ (mut y, z)", 0},
        {"A(mut v) | B(mut w)", 1},
    };
    for (const MutCase& c : cases) {
        TokenStream lexed;
        Opt<syntax::Pat> pat = parse_all<syntax::Pat>(c.src, syntax::parse_pat, &lexed);
        ASSERT_TRUE(pat) << c.src;
        Opt<tok::Ident> found = mut_pat(*pat);
        if (c.mut_index < 0) {
            EXPECT_FALSE(found) << c.src;
            continue;
        }
        int index = c.mut_index;
        Opt<tok::Span> expected = nth_mut_span(lexed, index);
        ASSERT_TRUE(expected && found) << c.src;
        EXPECT_EQ(found->text, "mut") << c.src;
        EXPECT_EQ(found->span, *expected) << c.src;
    }
}

}  // namespace
}  // namespace pinlift
