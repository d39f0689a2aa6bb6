// Tests of the printer on hand-built trees: generic-parameter order, separators, groups and spans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/parser.hpp"
#include "syntax/print.hpp"
#include "test_util.hpp"

namespace pinlift::syntax {
namespace {

using tok::Delimiter;
using tok::Spacing;

// Each hand-made token gets its own input span: a test can tell where a printed token came from.
struct Spans {
    // The number doubles as a record of build order. The span tests below expect `Span::input(n)`
    // for the n-th token made, counting from zero, so adding, dropping or reordering a helper call
    // shifts the spans drawn after it.
    uint32_t next = 0;
    Span fresh() { return Span::input(next++); }
};

Ident ident(Spans& s, std::string text) { return Ident{std::move(text), false, s.fresh()}; }
Punct punct(Spans& s, char c, Spacing spacing = Spacing::Alone) { return Punct{c, spacing, s.fresh()}; }

// Braced initialisation runs left to right, so the apostrophe draws its span before the name: 3
// and 4 in EveryStoredTokenKeepsItsSpan. The apostrophe is joint because that is how it stands
// before a lifetime's identifier.
Lifetime lifetime(Spans& s, std::string name) {
    return Lifetime{punct(s, '\'', Spacing::Joint), ident(s, std::move(name))};
}

GenericParam lifetime_param(Spans& s, std::string name) {
    return GenericParam{LifetimeParam{{}, lifetime(s, std::move(name)), pinlift::none, {}}};
}

GenericParam type_param(Spans& s, std::string name) {
    TypeParam param;
    param.ident = ident(s, std::move(name));
    return GenericParam{std::move(param)};
}

// The `usize` path is built first and takes its span ahead of `const`, so span numbers here do not
// follow the printed order.
GenericParam const_param(Spans& s, std::string name) {
    Path usize;
    usize.segments.pairs.push_back({PathSegment{ident(s, "usize"), {}}, pinlift::none});
    return GenericParam{ConstParam{{},
                                   ident(s, "const"),
                                   ident(s, std::move(name)),
                                   punct(s, ':'),
                                   Type{TypePath{pinlift::none, std::move(usize)}},
                                   pinlift::none,
                                   pinlift::none}};
}

// Every token and delimiter separated by one space, spacing and spans aside: hand-built tokens
// need not guess the lexer's joint flags for the text to be compared.
std::string text(const TokenStream& ts) {
    std::string out;
    for (const TokenTree& t : ts) {
        if (!out.empty()) out += ' ';
        if (!t.is_group()) {
            out += (t.raw ? "r#" : "") + t.text;
            continue;
        }
        // Indexed by the numeric value of `Delimiter`, so both tables must keep the enum's order:
        // parenthesis, brace, bracket, none. Undelimited groups get a visible mark, since
        // otherwise they would compare equal to their bare contents.
        static constexpr const char* kOpen[] = {"(", "{", "[", "<none>"};
        static constexpr const char* kClose[] = {")", "}", "]", "</none>"};
        size_t d = static_cast<size_t>(t.delimiter);
        std::string inner = text(t.stream);
        // A filled group reads `( A , B )` and an empty one `()`, without padding.
        out += std::string(kOpen[d]) + (inner.empty() ? "" : " " + inner + " ") + kClose[d];
    }
    return out;
}

// The printed tokens read as `expected` lexed.
void expect_tokens(const TokenStream& printed, std::string_view expected) {
    // Both sides pass through `text`, so whitespace in `expected` is free, while commas, raw marks
    // and group nesting still have to match.
    EXPECT_EQ(text(printed), text(pinlift::testing::lex_ok(expected)));
}

// ---- generic parameters: lifetimes first, a `,` bridging the two groups when needed

struct OrderCase {
    const char* name;
    // Parameters in list order: `'x` a lifetime, `C` a const parameter, anything else a type
    // parameter; a trailing `,` gives the entry its separator.
    std::vector<std::string> params;
    const char* expected;
    bool bridging_comma;  // a call-site `,` is printed between the lifetimes and the rest
};

// Spans are drawn in list order: `<`, then a parameter followed by its own comma, then `>`. A
// token the printer has moved can therefore be traced back by its number.
Generics build_generics(Spans& s, const std::vector<std::string>& params) {
    Generics g;
    g.lt = punct(s, '<');
    for (std::string p : params) {
        bool sep = !p.empty() && p.back() == ',';
        if (sep) p.pop_back();
        // `"'a,"` arrives here as `'a`, and `substr(1)` drops the apostrophe because `lifetime`
        // makes its own. An entry `C` becomes `const N: usize`.
        GenericParam param = p[0] == '\'' ? lifetime_param(s, p.substr(1))
                             : p == "C"   ? const_param(s, "N")
                                          : type_param(s, p);
        Opt<Punct> comma;
        if (sep) comma = punct(s, ',');
        g.params.pairs.push_back({std::move(param), comma});
    }
    g.gt = punct(s, '>');
    return g;
}

// The helpers give their tokens input spans, so a comma at the call site must come from the
// printer. Groups are not searched, as the list's separators stand at the top level.
bool has_call_site_comma(const TokenStream& ts) {
    for (const TokenTree& t : ts) {
        if (t.is_punct(',') && t.span == Span::call_site()) return true;
    }
    return false;
}

TEST(PrintGenerics, LifetimesPrintBeforeTypeAndConstParameters) {
    // Whether a comma is added depends on the last lifetime in the list. In `T, 'a` it has none,
    // so one is put after `'a`, and `T` still prints its own: `<'a, T,>`. In `T, 'a,` the
    // lifetime's own comma already separates the two groups. Where no type or const parameter
    // follows, nothing is added.
    const OrderCase cases[] = {
        {"ordered", {"'a,", "T"}, "<'a, T>", false},
        {"type first", {"T,", "'a"}, "<'a, T,>", true},
        {"type before two lifetimes", {"T,", "'a,", "'b"}, "<'a, 'b, T,>", true},
        {"last lifetime has its comma", {"T,", "'a,"}, "<'a, T,>", false},
        {"const and type kept in order", {"T,", "C,", "'a"}, "<'a, T, const N: usize,>", true},
        {"interleaved", {"'a,", "T,", "'b,", "U"}, "<'a, 'b, T, U>", false},
        {"lifetimes only", {"'a,", "'b"}, "<'a, 'b>", false},
        {"types only", {"T,", "U"}, "<T, U>", false},
        {"empty", {}, "<>", false},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Spans s;
        TokenStream out = to_tokens(build_generics(s, c.params));
        expect_tokens(out, c.expected);
        EXPECT_EQ(has_call_site_comma(out), c.bridging_comma) << text(out);
    }
}

TEST(PrintGenerics, EveryStoredTokenKeepsItsSpan) {
    Spans s;
    Generics g = build_generics(s, {"T,", "'a"});
    // `<` 0, T 1, `,` 2, `'` 3, a 4, `>` 5: printed as < ' a , T , >
    TokenStream out = to_tokens(g);
    // Six stored tokens plus the added comma. A wrong count has to stop the test here, before the
    // loop reads `expected` beyond its seven entries.
    ASSERT_EQ(out.size(), 7u) << text(out);
    const Span expected[] = {Span::input(0), Span::input(3), Span::input(4), Span::call_site(),
                             Span::input(1), Span::input(2), Span::input(5)};
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].span, expected[i]) << "token " << i;
    // Moving the lifetime to the front must not loosen its apostrophe, which would no longer join
    // the name after it.
    EXPECT_EQ(out[1].spacing, Spacing::Joint);
}

TEST(PrintGenerics, MissingAnglesPrintNoneAndWhereClauseIsNotPartOfTheList) {
    Spans s;
    Generics g = build_generics(s, {"'a,", "T"});
    g.lt.reset();
    g.gt.reset();
    // The clause holds its keyword and nothing else, enough to show up as a stray `where` after
    // `T` if printing the parameter list included it.
    g.where_clause = WhereClause{ident(s, "where"), {}};
    expect_tokens(to_tokens(g), "'a, T");
    EXPECT_TRUE(to_tokens(Generics{}).empty());
}

// ---- separators, operators, groups

TEST(PrintSeparators, EachEntryPrintsWithTheSeparatorItOwns) {
    Spans s;
    TypeTuple tuple{Delim{Delimiter::Parenthesis, s.fresh(), s.fresh()}, {}};
    auto elem = [&](std::string name) {
        Path p;
        p.segments.pairs.push_back({PathSegment{ident(s, std::move(name)), {}}, pinlift::none});
        return Type{TypePath{pinlift::none, std::move(p)}};
    };
    tuple.elems.pairs.push_back({elem("A"), punct(s, ',')});
    tuple.elems.pairs.push_back({elem("B"), pinlift::none});
    Type ty{std::move(tuple)};
    expect_tokens(to_tokens(ty), "(A, B)");
    // The tuple was moved into `ty`, so the change goes through the variant. Giving the last entry
    // a separator is all it takes to get a trailing comma; the printer neither adds nor drops one.
    ty.kind.get<TypeTuple>().elems.pairs.back().sep = punct(s, ',');
    expect_tokens(to_tokens(ty), "(A, B,)");
}

TEST(PrintSeparators, PathOperatorsKeepTheirSpacing) {
    Spans s;
    // The first colon is joint and the second alone, which is how `::` reads before an identifier.
    auto colon2 = [&] { return Op{{punct(s, ':', Spacing::Joint), punct(s, ':')}}; };
    Path path;
    path.leading_colon = colon2();
    path.segments.pairs.push_back({PathSegment{ident(s, "core"), {}}, colon2()});
    path.segments.pairs.push_back({PathSegment{ident(s, "pin"), {}}, pinlift::none});
    TokenStream out = to_tokens(path);
    expect_tokens(out, "::core::pin");
    // Two colons, `core`, two colons, `pin`. The leading operator was built first, so its colons
    // hold spans 0 and 1.
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0].spacing, Spacing::Joint);
    EXPECT_EQ(out[1].spacing, Spacing::Alone);
    EXPECT_EQ(out[1].span, Span::input(1));
}

TEST(PrintGroups, DelimiterSpansAreRebuiltAroundPrintedContents) {
    Spans s;
    Block block;
    // The first span is the whole group's and the second the opening delimiter's, checked below as
    // 0 and 1. `#` and `!` then take 2 and 3, which leaves 4 and 5 for the bracket.
    block.brace = Delim{Delimiter::Brace, s.fresh(), s.fresh()};
    Attribute inner;
    inner.pound = punct(s, '#');
    inner.bang = punct(s, '!');
    inner.bracket = Delim{Delimiter::Bracket, s.fresh(), s.fresh()};
    inner.path.segments.pairs.push_back({PathSegment{ident(s, "allow"), {}}, pinlift::none});
    // These spans are drawn inside function arguments, whose evaluation order C++ leaves open, so
    // no check below may depend on which number went where.
    inner.rest.push_back(TokenTree::group(Delimiter::Parenthesis, {TokenTree(ident(s, "x"))}, s.fresh(), s.fresh()));
    block.inner_attrs.push_back(std::move(inner));
    block.stmts.push_back(TokenTree(punct(s, ';')));

    TokenStream out = to_tokens(block);
    expect_tokens(out, "{ #![allow(x)] ; }");
    // The block prints as one tree, with its attribute and statement inside the brace group's
    // stream.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].delimiter, Delimiter::Brace);
    EXPECT_EQ(out[0].span, Span::input(0));
    EXPECT_EQ(out[0].open_span, Span::input(1));
    // Index 2 because `#` and `!` come first as separate punctuation.
    const TokenTree& bracket = out[0].stream[2];
    EXPECT_EQ(bracket.delimiter, Delimiter::Bracket);
    EXPECT_EQ(bracket.span, Span::input(4));
    EXPECT_EQ(bracket.open_span, Span::input(5));
}

// ---- nodes whose printing is easy to get subtly wrong

TEST(PrintNodes, VisibilityPrintsPubAndItsRestrictionGroup) {
    Spans s;
    Visibility vis;
    // Private visibility has no tokens of its own, so a default value prints nothing.
    EXPECT_TRUE(to_tokens(vis).empty());
    vis.pub_kw = ident(s, "pub");
    expect_tokens(to_tokens(vis), "pub");
    // The restriction is stored as a finished parenthesis group and printed after `pub` as it
    // stands.
    vis.restriction = TokenTree::group(Delimiter::Parenthesis, {TokenTree(ident(s, "crate"))}, s.fresh(), s.fresh());
    expect_tokens(to_tokens(vis), "pub(crate)");
}

}  // namespace
}  // namespace pinlift::syntax
