// Tests of `self`/`Self` detection and `mut` bindings in patterns.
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

// The detection tests run tables of these: `src` is parsed or lexed, the detector under test runs
// on the result, and its answer is compared with `expected`. The failure messages print `src`,
// since the rows of a table share one assertion and could not be told apart otherwise.
struct Case {
    std::string_view src;
    bool expected;
};

// An empty result means that the row's source did not parse as a signature. Callers assert on it
// before they dereference it.
Opt<syntax::Signature> sig_of(std::string_view src) {
    return parse_all<syntax::Signature>(src, syntax::parse_signature);
}

// When `lexed` is given, it receives the tokens the block was parsed from. The renaming tests need
// them as the reference for spans, while the detection tests need only the tree and leave it null.
Opt<syntax::Block> block_of(std::string_view src, TokenStream* lexed = nullptr) {
    return parse_all<syntax::Block>(src, syntax::parse_block, lexed);
}

// ---- Self detection

TEST(HasSelfInSig, ReceiversAndSelfTypes) {
    // Several rows mark a boundary by a near miss. `Selfish` and `self::S` resemble `Self` but are
    // other names, and `m!(Self)` counts while `m!(fn g() -> Self)` does not, because a function
    // among the tokens may belong to another type.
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
        // ASSERT ends the test at a row that does not parse, because the next line dereferences
        // the optional. A wrong answer only fails its EXPECT, so the rows after it still run.
        ASSERT_TRUE(sig) << c.src;
        EXPECT_EQ(has_self_in_sig(*sig), c.expected) << c.src;
    }
}

TEST(HasSelfInBlock, ExpressionAndTypePathsCountPlainPathsDoNot) {
    // The answer depends on where the parser puts the path, not on the tokens alone. `Self(1, 2)`
    // as an expression is a use, while `Self(x)` on the left of a `let` is a tuple-struct pattern
    // and is not. Range bounds such as `Self::MIN..=10` sit inside patterns but hold expression
    // paths, so they count.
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
    // Macro arguments have no syntax tree, so the answer comes from a search of their tokens.
    // `m!(a (b [Self]))` is found inside nested groups. One `fn` rules out the whole macro: in
    // `m!(fn g() {} Self)` the last `Self` stands after the function and still does not count. The
    // renaming is finer and resumes after a function's body.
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

// Matches the whole spelling, case included, so a longer identifier that merely contains `name`
// does not answer for it.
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
    // The false rows hold the letters in a string literal, in a longer identifier, in the wrong
    // case or not at all. The lower-case `self` is a value and does not count as the type.
    const Case self_cases[] = {
        {"a (b [Self])", true},   {"{ Self }", true},      {"Self", true},
        {"\"Self\" self", false}, {"Selfish SELF", false}, {"", false},
    };
    for (const Case& c : self_cases) {
        EXPECT_EQ(has_self_in_token_stream(lex_ok(c.src)), c.expected) << c.src;
    }
    // `fnord` only begins with the keyword, and the last row has it inside a string literal and
    // beside a lifetime. Neither is an `fn` identifier.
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
    return pinlift::none;
}

TEST(MutPat, LastMutBindingWins) {
    struct MutCase {
        std::string_view src;
        int mut_index;  // which `mut` of the source is reported; -1: none
    };
    // `mut_index` counts every `mut` token, including those of references: in `&mut (mut x)` the
    // binding is number 1, and `&mut x` binds nothing mutably. "Last" follows the walk, not the
    // source: `mut x @ (mut y, z)` reports number 0, because the outer binding is taken after its
    // subpattern.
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
        // Without an expected `mut` there is no token to look up, so the row ends here.
        if (c.mut_index < 0) {
            EXPECT_FALSE(found) << c.src;
            continue;
        }
        // A copy, because `nth_mut_span` counts its argument down and the row is const.
        int index = c.mut_index;
        Opt<tok::Span> expected = nth_mut_span(lexed, index);
        ASSERT_TRUE(expected && found) << c.src;
        EXPECT_EQ(found->text, "mut") << c.src;
        // Every `mut` has the same text, so only the span tells which of them was reported.
        EXPECT_EQ(found->span, *expected) << c.src;
    }
}

}  // namespace
}  // namespace pinlift
