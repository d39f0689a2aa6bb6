// Tests of CollectLifetimes, order_lifetime_params and AddLifetimeToImplTrait: rewritten text, lists, spans.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lifetime.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "test_util.hpp"

namespace pinlift {
namespace {

using syntax::Lifetime;
using tok::Span;
using tok::TokenStream;

// A parsed node and the source map of the text it was lexed from.
template <class T>
struct Source {
    // Filled by the lexer before parsing starts. Spans inside `node` only resolve against this
    // map, so the two stay together in one object.
    tok::SourceMap map;
    // Empty when the parse failed. `parse_source` has already reported that failure by then, so a
    // test checks this before dereferencing and either skips the row or stops.
    Opt<T> node;

    // The source text a span covers.
    std::string text_at(Span span) const {
        // The range is a pair of offsets into `map.text` with the end exclusive, while `substr`
        // wants a length: offsets 4 and 7 give three characters.
        auto [begin, end] = map.range(span);
        return map.text.substr(begin, end - begin);
    }
    // The span covers the `nth` occurrence of `needle` in the source, and nothing more.
    ::testing::AssertionResult covers(Span span, std::string_view needle, size_t nth = 0) const {
        // `nth` counts from zero. In `fn f(&self, a: &'_ str)` the needle `&` is at offset 5 for
        // `nth` 0 and at 15 for `nth` 1.
        size_t at = map.text.find(needle);
        // Each search restarts one character after the last hit. The `npos` test has to stop the
        // loop: `npos + 1` wraps to 0, and the search would start over from the beginning of the
        // text and find an earlier occurrence again.
        for (size_t i = 0; i < nth && at != std::string::npos; ++i) at = map.text.find(needle, at + 1);
        auto range = map.range(span);
        // Both ends are compared, so a span that starts at the right place but runs on into the
        // next token fails too.
        if (at != std::string::npos && range.first == at && range.second == at + needle.size()) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "span covers `" << text_at(span) << "` at " << range.first
                                             << ", not occurrence " << nth << " of `" << needle << "`";
    }
};

// Lexes `text` into `out.map`, then runs `parse` over the tokens and stores the result in
// `out.node`. `T` is deduced from both `out` and `parse`, so a parser that returns another node
// type does not compile.
template <class T>
void parse_source(Source<T>& out, std::string_view text, Result<T> (*parse)(syntax::Parser&)) {
    TokenStream tokens = testing::lex_ok(text, out.map);
    Result<T> r = syntax::parse_all(tokens, parse);
    if (!r.ok()) {
        // A non-fatal failure: it marks the test as failed but does not end it, so a table-driven
        // test can go on to its next row. The return leaves `node` empty, which is what callers
        // look for.
        ADD_FAILURE() << text << ": " << r.error().text();
        return;
    }
    out.node = std::move(r).value();
}

// Every token separated by one space, groups with their delimiters, spacing and spans aside:
// a token kept from the input keeps its joint flag (`&&u8` has a joint `&` before `'life0`).
std::string plain_text(const TokenStream& ts) {
    // Both tables are indexed by the numeric value of `tok::Delimiter`, so their entries must
    // stand in the order of its enumerators: parenthesis, brace, bracket, none. The invisible
    // delimiter gets a visible name, so that a group is never confused with its bare contents.
    static constexpr const char* kOpen[] = {"(", "{", "[", "<none>"};
    static constexpr const char* kClose[] = {")", "}", "]", "</none>"};
    std::string out;
    for (const tok::TokenTree& t : ts) {
        // The separator goes before every token but the first. A lifetime is two tokens, so `&'a
        // u8` comes out as `& ' a u8`.
        if (!out.empty()) out += ' ';
        if (!t.is_group()) {
            out += t.text;
            continue;
        }
        const auto d = static_cast<size_t>(t.delimiter);
        // The recursion renders the contents by the same rules. An empty group comes out with two
        // spaces between its delimiters, which does no harm because both sides of a comparison are
        // built here.
        out += kOpen[d] + (" " + plain_text(t.stream)) + " " + kClose[d];
    }
    return out;
}

// The printed node reads as `expected` would lex.
template <class Node>
::testing::AssertionResult prints_as(const Node& node, std::string_view expected) {
    std::string printed = plain_text(syntax::to_tokens(node));
    // The expectation goes through the lexer as well, so the whitespace in a table entry does not
    // matter, only its tokens and their grouping.
    std::string wanted = plain_text(testing::lex_ok(expected));
    if (printed == wanted) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "printed `" << printed << "`, expected `" << wanted << "`";
}

// Joins the names with single spaces and puts back the apostrophe, which `ident` does not hold:
// `life0` and `life1` give `'life0 'life1`. An empty list gives an empty string, matching the
// empty columns of the case table.
std::string names(const List<Lifetime>& lifetimes) {
    std::string out;
    for (const Lifetime& lt : lifetimes) out += (out.empty() ? "'" : " '") + lt.ident.text;
    return out;
}

// Runs one collector over a signature's inputs as the rewrite does: receivers through the
// receiver hook, typed arguments through their type.
void collect_inputs(CollectLifetimes& collector, syntax::Signature& sig) {
    // One collector sees the arguments from left to right, so numbering carries on from one to the
    // next: in `&self, x: &u8` the receiver takes `'life0` and `x` takes `'life1`. The signature
    // is rewritten in place.
    for (size_t i = 0; i < sig.inputs.size(); ++i) {
        syntax::FnArg& arg = sig.inputs[i];
        if (auto* receiver = arg.kind.get_if<syntax::Receiver>()) collector.visit_receiver(*receiver);
        if (auto* typed = arg.kind.get_if<syntax::PatType>()) collector.visit_type(typed->ty);
    }
}

// Keeps the rewritten signature beside the collector's record of it, so a test can compare the
// two. The collector is default-constructed and so has no taken names to avoid.
struct Collected {
    Source<syntax::Signature> sig;
    CollectLifetimes collector;
};

// `inputs` as the parameters of `fn f(...)`, collected.
void collect(Collected& out, std::string_view inputs) {
    // The wrapper puts five characters before `inputs`, and the map covers the wrapped text.
    // Offsets are therefore not those of `inputs`, and span checks go by occurrence instead.
    parse_source(out.sig, "fn f(" + std::string(inputs) + ")", syntax::parse_signature);
    if (out.sig.node) collect_inputs(out.collector, *out.sig.node);
}

// ---- CollectLifetimes

struct CollectCase {
    // Doubles as the expected text when `rewritten` is empty, and as the trace label of the row.
    std::string_view inputs;
    std::string_view rewritten;  // empty: unchanged
    // The lifetimes made for elided places, in the order they were made, in the format of `names`.
    // Empty means that none may be made.
    std::string_view generated;
    // The lifetimes found already written out, one entry per recorded use, so repeats stay in the
    // list.
    std::string_view named;
};

// Each row checks three results: the rewritten signature, the generated names and the named ones.
// In the first row the `&` of `self` becomes `'life0`, the `&` of `a` `'life1` and the `'_` in
// `Cow` `'life2`, while `'a` stays as it is and goes into `named`.
TEST(CollectLifetimes, NamesElidedAndRecordsNamedLifetimes) {
    const CollectCase cases[] = {
        {"&self, a: &str, b: Cow<'_, str>, c: &'a u8", "&'life0 self, a: &'life1 str, b: Cow<'life2, str>, c: &'a u8",
         "'life0 'life1 'life2", "'a"},
        // receivers
        {"&self", "&'life0 self", "'life0", ""},
        {"&mut self", "&'life0 mut self", "'life0", ""},
        {"&'_ self", "&'life0 self", "'life0", ""},
        {"&'a mut self", "", "", "'a"},
        {"self", "", "", ""},
        {"mut self", "", "", ""},
        {"self: Box<Self>", "", "", ""},
        {"self: &Self", "self: &'life0 Self", "'life0", ""},
        {"self: Pin<&mut Self>", "self: Pin<&'life0 mut Self>", "'life0", ""},
        {"self: &'a Self, x: &u8", "self: &'a Self, x: &'life0 u8", "'life0", "'a"},
        // named lifetimes: every use, in order, `'static` included; a collector made without
        // taken names compares none (the rewrite passes them, see TakenNamesAreSkipped)
        {"x: &'a T, y: &'a T", "", "", "'a 'a"},
        {"s: &'static str, t: Cow<'b, str>", "", "", "'static 'b"},
        {"x: &'life0 u8, y: &u8", "x: &'life0 u8, y: &'life0 u8", "'life0", "'life0"},
        // nested references and positions inside argument types, depth first
        {"x: &&u8", "x: &'life0 &'life1 u8", "'life0 'life1", ""},
        {"x: (&u8, [&u8], [&u8; 2], *const &u8, (&u8))",
         "x: (&'life0 u8, [&'life1 u8], [&'life2 u8; 2], *const &'life3 u8, (&'life4 u8))",
         "'life0 'life1 'life2 'life3 'life4", ""},
        {"x: HashMap<&str, Cow<'_, [&'a u8]>>", "x: HashMap<&'life0 str, Cow<'life1, [&'a u8]>>", "'life0 'life1",
         "'a"},
        {"x: <&u8 as Tr<'_>>::Out<&u8>", "x: <&'life0 u8 as Tr<'life1>>::Out<&'life2 u8>", "'life0 'life1 'life2", ""},
        {"x: impl Iterator<Item = &u8>", "x: impl Iterator<Item = &'life0 u8>", "'life0", ""},
        {"x: impl Tr<'_> + Send", "x: impl Tr<'life0> + Send", "'life0", ""},
        // a callback's elisions are its own (higher-ranked); the outer `&` is the method's
        {"f: fn(&u8) -> &u8", "", "", ""},
        {"f: &dyn Fn(&u8)", "f: &'life0 dyn Fn(&u8)", "'life0", ""},
        {"f: &(dyn Fn(&str) -> usize + Sync)", "f: &'life0 (dyn Fn(&str) -> usize + Sync)", "'life0", ""},
        {"f: Box<dyn Fn(&u8) -> &u8>", "", "", ""},
        {"f: impl FnMut(&u8, Cow<'_, str>) -> Option<&u8>", "", "", ""},
        {"f: &dyn FnOnce(&'a u8, fn(&u8)), g: &u8", "f: &'life0 dyn FnOnce(&'a u8, fn(&u8)), g: &'life1 u8",
         "'life0 'life1", "'a"},
        {"f: Vec<fn(&'a u8) -> Cow<'b, str>>", "", "", "'a 'b"},
        {"f: &Fn<(&u8,)>", "f: &'life0 Fn<(&'life1 u8,)>", "'life0 'life1", ""},
        // not acted on: lifetimes as bounds, binders' declarations, hidden lifetimes, macros, and
        // const expressions, where a method's lifetime may not be named
        {"x: [u8; { let y: &u8 = &0; 1 }]", "", "", ""},
        {"x: Foo<{ let y: &u8 = &0; 1 }>", "", "", ""},
        {"b: Box<dyn Trait + '_>", "", "", ""},
        {"b: Box<dyn Trait + 'a>", "", "", ""},
        {"b: impl Trait + 'a", "", "", ""},
        {"b: impl Iterator<Item: 'a>", "", "", ""},
        {"f: Box<dyn for<'a> Fn(&'a u8, &u8)>", "", "", "'a"},
        {"f: for<'a> fn(&'a u8)", "", "", "'a"},
        {"r: Ref<T>", "", "", ""},
        {"m: mac!(&u8, '_), n: &u8", "m: mac!(&u8, '_), n: &'life0 u8", "'life0", ""},
    };
    for (const CollectCase& c : cases) {
        // The expectations below do not say which row they belong to; the trace adds its inputs to
        // each failure message.
        SCOPED_TRACE(c.inputs);
        Collected got;
        collect(got, c.inputs);
        if (!got.sig.node) continue;
        // With no rewritten text the inputs themselves are expected back, so such a row proves
        // that nothing was changed.
        std::string_view expected = c.rewritten.empty() ? c.inputs : c.rewritten;
        EXPECT_TRUE(prints_as(*got.sig.node, "fn f(" + std::string(expected) + ")"));
        EXPECT_EQ(names(got.collector.generated), c.generated);
        EXPECT_EQ(names(got.collector.named), c.named);
    }
}

// Whatever is later reported at a generated lifetime should point at what the user wrote: the `&`
// with no lifetime after it, or the `'_`.
TEST(CollectLifetimes, GeneratedLifetimesTakeTheSpanOfWhatTheyReplace) {
    Collected got;
    collect(got, "&self, a: &'_ str, b: Cow<'_, str>, c: &mut u8");
    ASSERT_TRUE(got.sig.node);
    const auto& generated = got.collector.generated;
    // Fatal, because the loops below use this size to index `expected` and `in_tree`, which hold
    // four entries each.
    ASSERT_EQ(generated.size(), 4u);
    // Pairs of source text and occurrence. The last entry is `&` number 2, not 1, because number 1
    // belongs to `&'_ str`, where the `'_` is replaced and the `&` is not.
    const std::pair<std::string_view, size_t> expected[] = {{"&", 0}, {"'_", 0}, {"'_", 1}, {"&", 2}};
    for (size_t i = 0; i < generated.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(got.sig.covers(generated[i].apostrophe.span, expected[i].first, expected[i].second));
        EXPECT_EQ(generated[i].ident.span, generated[i].apostrophe.span);
        // Joint spacing ties the apostrophe to the identifier after it; Rust's token model
        // represents a lifetime that way.
        EXPECT_EQ(generated[i].apostrophe.spacing, tok::Spacing::Joint);
    }

    // The tree holds the same lifetimes, spans included.
    syntax::Signature& sig = *got.sig.node;
    // Listed in the order of generation, since the loop pairs entries by index. The third is
    // reached through the generic arguments of `Cow`, the others through the optional lifetime of
    // a reference or receiver.
    const Lifetime* in_tree[] = {
        &*sig.inputs[0].kind.get<syntax::Receiver>().lifetime,
        &*sig.inputs[1].kind.get<syntax::PatType>().ty.kind.get<syntax::TypeReference>().lifetime,
        &sig.inputs[2]
             .kind.get<syntax::PatType>()
             .ty.kind.get<syntax::TypePath>()
             .path.segments[0]
             .args.get<syntax::AngleBracketedArgs>()
             .args[0]
             .kind.get<Lifetime>(),
        &*sig.inputs[3].kind.get<syntax::PatType>().ty.kind.get<syntax::TypeReference>().lifetime,
    };
    for (size_t i = 0; i < generated.size(); ++i) {
        EXPECT_TRUE(tok::equal(syntax::to_tokens(*in_tree[i]), syntax::to_tokens(generated[i]))) << i;
    }
}

// Eleven calls, 0 to 10, so that the counter passes from one digit to two.
TEST(CollectLifetimes, NextLifetimeCountsInDecimalAndKeepsCopies) {
    CollectLifetimes collector;
    const Span span = Span::input(7);
    Lifetime last;
    for (int i = 0; i <= 10; ++i) last = collector.next_lifetime(span);
    EXPECT_EQ(last.ident.text, "life10");
    EXPECT_EQ(last.apostrophe.span, span);
    EXPECT_EQ(last.ident.span, span);
    EXPECT_EQ(names(collector.generated),
              "'life0 'life1 'life2 'life3 'life4 'life5 'life6 'life7 'life8 'life9 'life10");

    // What the caller does with a returned lifetime does not reach the record.
    last.ident.text = "changed";
    EXPECT_EQ(collector.generated.back().ident.text, "life10");
}

// Names are passed without their apostrophe. The counter tries 0 (taken), gives 1, tries 2
// (taken), then gives 3 and 4; `a` can never clash with a generated name but is accepted in the
// list.
TEST(CollectLifetimes, TakenNamesAreSkipped) {
    CollectLifetimes collector({"life0", "life2", "a"});
    const Span span = Span::input(1);
    for (int i = 0; i < 3; ++i) collector.next_lifetime(span);
    EXPECT_EQ(names(collector.generated), "'life1 'life3 'life4");
}

// The signature's lifetimes come first, in written order and with repeats, then the outer
// parameters. Declarations count as well as uses: `life3` appears once for its `for<...>` binder
// and once for `&'life3 u8`. The type parameters `T` and `U` are left out.
TEST(CollectLifetimes, LifetimesInScopeCoverTheSignatureAndTheOuterParameters) {
    Source<syntax::Signature> sig;
    parse_source(sig, "fn f<'life0, T: for<'life3> Fn(&'life3 u8)>(x: &'b u8) -> &'c u8 where 'life0: 'd",
                 syntax::parse_signature);
    Opt<syntax::Generics> outer = testing::parse_all<syntax::Generics>("<'life1, 'e, U>", syntax::parse_generics);
    ASSERT_TRUE(sig.node && outer);
    std::string got;
    // A space follows every name, the last included, which is why the expected string ends in one.
    for (const tok::Text& name : lifetimes_in_scope(*outer, *sig.node)) got += name + std::string(" ");
    EXPECT_EQ(got, "life0 life3 life3 b c life0 d life1 e ");
}

// An empty slot is filled with a generated lifetime at the span of `amp`. A filled slot is left
// alone and recorded in `named`.
TEST(CollectLifetimes, OptLifetimeFillsAnEmptySlotAtTheReferenceToken) {
    CollectLifetimes collector;
    const syntax::Punct amp{'&', tok::Spacing::Alone, Span::input(3)};
    Opt<Lifetime> empty;
    collector.visit_opt_lifetime(amp, empty);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->ident.text, "life0");
    EXPECT_EQ(empty->apostrophe.span, amp.span);

    Opt<Lifetime> named = Lifetime{{'\'', tok::Spacing::Joint, Span::input(4)}, {"a", false, Span::input(4)}};
    collector.visit_opt_lifetime(amp, named);
    EXPECT_EQ(named->ident.text, "a");
    // Still one entry after two calls: visiting a lifetime that is already named uses up no
    // number.
    EXPECT_EQ(names(collector.generated), "'life0");
    EXPECT_EQ(names(collector.named), "'a");
}

// ---- order_lifetime_params

TEST(OrderLifetimeParams, LifetimesTakeTheOrderOfTheirFirstUseInTheInputs) {
    // In the first row the inputs use `'b` first, then `'a`, and the second use of `'b` changes
    // nothing, so the list becomes `'b, 'a`. An attribute moves together with its parameter, as
    // the `#[cfg(x)]` row shows.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"fn f<'a, 'b>(x: &'b u8, y: &'a u8, z: &'b u8)", "fn f<'b, 'a>(x: &'b u8, y: &'a u8, z: &'b u8)"},
        {"fn f<'a, 's>(&'s self, x: &'a u8)", "fn f<'s, 'a>(&'s self, x: &'a u8)"},
        {"fn f<'a, 's>(self: &'s Self, x: &'a u8)", "fn f<'s, 'a>(self: &'s Self, x: &'a u8)"},
        // every written use counts: bounds of objects, callbacks' arguments, generic arguments
        {"fn f<'a, 'b, 'c>(x: Cow<'c, str>, f: impl Fn(&'b u8), y: Box<dyn Tr + 'a>)",
         "fn f<'c, 'b, 'a>(x: Cow<'c, str>, f: impl Fn(&'b u8), y: Box<dyn Tr + 'a>)"},
        // lifetimes the inputs do not use follow, as written: the result's, the bounds'
        {"fn f<'r, 'a, 'w>(x: &'a u8) -> &'r u8 where T: Tr<'w>",
         "fn f<'a, 'r, 'w>(x: &'a u8) -> &'r u8 where T: Tr<'w>"},
        // type and const parameters keep their order; the commas stay where they were written
        {"fn f<'a, 'b, T, const N: usize, U>(x: &'b T, y: &'a U)",
         "fn f<'b, 'a, T, const N: usize, U>(x: &'b T, y: &'a U)"},
        {"fn f<'a, 'b,>(x: &'b u8)", "fn f<'b, 'a,>(x: &'b u8)"},
        {"fn f<#[cfg(x)] 'a, 'b>(x: &'b u8, y: &'a u8)", "fn f<'b, #[cfg(x)] 'a>(x: &'b u8, y: &'a u8)"},
    };
    for (const auto& [written, ordered] : cases) {
        SCOPED_TRACE(written);
        Source<syntax::Signature> sig;
        parse_source(sig, written, syntax::parse_signature);
        if (!sig.node) continue;
        // Takes its order from the signature's own inputs and needs no collector to have run
        // first. It reorders the parameters in place.
        order_lifetime_params(*sig.node);
        EXPECT_TRUE(prints_as(*sig.node, ordered));
    }
}

// ---- AddLifetimeToImplTrait

struct ImplCase {
    std::string_view type;
    std::string_view rewritten;  // empty: unchanged
};

// `&` binds tighter than `+` in a Rust type, so once a bound is added the `impl` behind `&`,
// `*const`, `*mut` or a function pointer's `->` needs parentheses. The result of `Fn(...) -> impl
// B` gets none. A `'pinlift` bound that is already there is not detected, and a second one is
// added.
TEST(AddLifetimeToImplTrait, BoundsEveryImplTraitAndParenthesizesWhereNeeded) {
    const ImplCase cases[] = {
        {"impl Trait", "impl 'pinlift + Trait"},
        {"impl A + B + 'a", "impl 'pinlift + A + B + 'a"},
        {"impl 'pinlift + A", "impl 'pinlift + 'pinlift + A"},
        {"&impl Trait", "&(impl 'pinlift + Trait)"},
        {"&mut impl Trait", "&mut (impl 'pinlift + Trait)"},
        {"&'a impl Trait", "&'a (impl 'pinlift + Trait)"},
        {"&&impl Trait", "&&(impl 'pinlift + Trait)"},
        {"*const impl Trait", "*const (impl 'pinlift + Trait)"},
        {"*mut impl Trait", "*mut (impl 'pinlift + Trait)"},
        {"fn() -> impl Trait", "fn() -> (impl 'pinlift + Trait)"},
        {"fn(impl A) -> &impl B", "fn(impl 'pinlift + A) -> &(impl 'pinlift + B)"},
        {"&(impl Trait)", "&(impl 'pinlift + Trait)"},
        {"Vec<impl Trait>", "Vec<impl 'pinlift + Trait>"},
        {"(impl A, impl B)", "(impl 'pinlift + A, impl 'pinlift + B)"},
        {"impl Iterator<Item = impl Trait>", "impl 'pinlift + Iterator<Item = impl 'pinlift + Trait>"},
        {"[impl Trait; 4]", "[impl 'pinlift + Trait; 4]"},
        {"[impl Trait]", "[impl 'pinlift + Trait]"},
        {"Box<dyn Tr<impl A>>", "Box<dyn Tr<impl 'pinlift + A>>"},
        {"&dyn Fn(&impl A) -> impl B", "&dyn Fn(&(impl 'pinlift + A)) -> impl 'pinlift + B"},
        // nothing to do, or not entered
        {"fn(u8)", ""},
        {"fn()", ""},
        {"&dyn Trait", ""},
        {"mac!(impl Trait)", ""},
        {"&mac!(impl Trait)", ""},
        {"[u8; { let x: &impl Tr = y; 4 }]", ""},
        {"Foo<{ let x: &impl Tr = y; 1 }>", ""},
    };
    for (const ImplCase& c : cases) {
        SCOPED_TRACE(c.type);
        Source<syntax::Type> ty;
        parse_source(ty, c.type, syntax::parse_type);
        if (!ty.node) continue;
        // A fresh visitor for each row, so no state can pass from one type to the next.
        AddLifetimeToImplTrait().visit_type(*ty.node);
        EXPECT_TRUE(prints_as(*ty.node, c.rewritten.empty() ? c.type : c.rewritten));
    }
}

// The `'pinlift` bound and its `+` stand at the `impl`; parentheses at the token they follow.
TEST(AddLifetimeToImplTrait, NewTokensTakeTheSpansOfTheirPlace) {
    // The second column is the source text whose span the parentheses must take. For the function
    // pointer it is `-` alone, because `->` is two punctuation tokens and the first one's span is
    // used.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"&impl Trait", "&"},
        {"*const impl Trait", "*"},
        {"fn() -> impl Trait", "-"},
    };
    for (const auto& [type, anchor] : cases) {
        SCOPED_TRACE(type);
        Source<syntax::Type> ty;
        parse_source(ty, type, syntax::parse_type);
        ASSERT_TRUE(ty.node);
        AddLifetimeToImplTrait().visit_type(*ty.node);

        TokenStream printed = syntax::to_tokens(*ty.node);
        ASSERT_FALSE(printed.empty());
        // In each of these types the `impl` comes last, so the parentheses added around it are the
        // last token tree.
        const tok::TokenTree& paren = printed.back();
        ASSERT_TRUE(paren.is_group(tok::Delimiter::Parenthesis)) << tok::to_string(printed);
        EXPECT_TRUE(ty.covers(paren.span, anchor));
        EXPECT_TRUE(ty.covers(paren.open_span, anchor));

        // `impl`, `'`, `pinlift`, `+`, then the former bound at its own span.
        ASSERT_EQ(paren.stream.size(), 5u);
        for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(ty.covers(paren.stream[i].span, "impl")) << i;
        EXPECT_TRUE(ty.covers(paren.stream[4].span, "Trait"));
    }
}

// Only a type that is itself an `impl Trait` gets wrapped. The function does not look inside other
// types, so a caller has to hand it the exact node that needs parentheses.
TEST(ParenthesizeImplTrait, WrapsOnlyABareImplTrait) {
    const Span span = Span::input(40);
    Source<syntax::Type> impl_ty;
    parse_source(impl_ty, "impl A + B", syntax::parse_type);
    ASSERT_TRUE(impl_ty.node);
    // Taken before the call, which replaces the node in place. Afterwards the inner `elem` must
    // print these same tokens, spans included.
    TokenStream before = syntax::to_tokens(*impl_ty.node);
    parenthesize_impl_trait(*impl_ty.node, span);
    auto* paren = impl_ty.node->kind.get_if<syntax::TypeParen>();
    ASSERT_TRUE(paren);
    EXPECT_EQ(paren->paren.kind, tok::Delimiter::Parenthesis);
    EXPECT_EQ(paren->paren.span, span);
    EXPECT_EQ(paren->paren.open, span);
    EXPECT_TRUE(tok::equal(syntax::to_tokens(paren->elem), before));

    // In turn: already parenthesized, an `impl` inside generic arguments, an `impl` behind a
    // reference, and a trait object. All four must print as they were written.
    for (std::string_view text : {"(impl A)", "Vec<impl A>", "&impl A", "dyn A"}) {
        SCOPED_TRACE(text);
        Source<syntax::Type> ty;
        parse_source(ty, text, syntax::parse_type);
        ASSERT_TRUE(ty.node);
        parenthesize_impl_trait(*ty.node, span);
        EXPECT_TRUE(prints_as(*ty.node, text));
    }

    // A type in an invisible group, as a macro_rules! fragment arrives.
    TokenStream grouped = {tok::TokenTree::group(tok::Delimiter::None, testing::lex_ok("impl A"), span, span)};
    // Parsed from a hand-built stream rather than through `parse_source`, because invisible
    // delimiters have no source text to lex.
    Result<syntax::Type> group_ty = syntax::parse_all(grouped, syntax::parse_type);
    ASSERT_TRUE(group_ty.ok());
    ASSERT_TRUE(group_ty.value().kind.is<syntax::TypeGroup>());
    parenthesize_impl_trait(group_ty.value(), span);
    // The group already holds the bounds together, so it stays a `TypeGroup` and gains no
    // parentheses.
    EXPECT_TRUE(tok::equal(syntax::to_tokens(group_ty.value()), grouped));
}

}  // namespace
}  // namespace pinlift
