// Templates read into nodes: node holes of each kind, holes misplaced or used twice, and the
// node-building kit (brackets a parameter list supplies, where-clauses, lifetimes).
#include <string>

#include "syntax/build.hpp"
#include "syntax/parse.hpp"
#include "test_util.hpp"
#include "tokens/quote.hpp"

namespace pinlift {
namespace {

using syntax::Parser;
using tok::Span;
using tok::TokenStream;

// The node `src` spells, read with `entry`; its tokens keep the lexer's spans.
template <class Node, class Entry>
Node node_of(std::string_view src, Entry entry) {
    Opt<Node> node = testing::parse_all<Node>(src, entry);
    // By this point parse_all has already failed the test for a bad `src`, so the default node
    // only lets the caller run on.
    return node ? std::move(*node) : Node{};
}

template <class Node>
std::string printed(const Node& node) {
    return tok::to_string(syntax::to_tokens(node));
}

// Whether every token of `user` appears in `out` with its own span: a node in a hole goes in as
// it is, not re-read from text at another span.
bool keeps_spans(const TokenStream& out, const TokenStream& user) {
    // Only the top level of each stream is compared: a group in `user` is passed over without
    // looking at its contents, and an empty `user` gives true.
    for (const tok::TokenTree& u : user) {
        bool found = false;
        for (const tok::TokenTree& t : out) found = found || (t.text == u.text && t.span == u.span && !u.is_group());
        if (!u.is_group() && !found) return false;
    }
    return true;
}

TEST(NodeHoles, EachKindGoesInWhereTheGrammarReadsIt) {
    syntax::Type ret = node_of<syntax::Type>("Vec<u8>", syntax::parse_type);
    Result<syntax::Type> type = syntax::parse_template(tok::Template("Option<#ret>"), Span::call_site(), {},
                                                       {{"ret", ret}}, syntax::parse_type);
    ASSERT_TRUE(type.ok()) << type.error().text();
    EXPECT_EQ(printed(*type), "Option < Vec < u8 > >");

    // The template's own `+` stands before the hole, so the bounds follow it exactly as written:
    // `Clone +` keeps its trailing `+`, and empty bounds leave the text ending in `'pinlift +`.
    const struct {
        const char* bounds;
        const char* expected;
    } cases[] = {
        {"Clone + Send", "T : 'pinlift + Clone + Send"},
        {"Clone +", "T : 'pinlift + Clone +"},
        {"", "T : 'pinlift +"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bounds);
        // Lexed here and not through node_of, which does not hand its tokens back: keeps_spans
        // below needs the very tokens the bounds were read from.
        TokenStream user = testing::lex_ok(c.bounds);
        Parser p(user);
        Result<syntax::Bounds> bounds = syntax::parse_bounds(p);
        ASSERT_TRUE(bounds.ok());
        Result<syntax::WherePredicate> predicate =
            syntax::parse_template(tok::Template("T: 'pinlift + #bounds"), Span::call_site(), {}, {{"bounds", *bounds}},
                                   syntax::parse_where_predicate);
        ASSERT_TRUE(predicate.ok()) << predicate.error().text();
        const TokenStream out = syntax::to_tokens(*predicate);
        EXPECT_EQ(tok::to_string(out), c.expected);
        EXPECT_TRUE(keeps_spans(out, user));
    }
}

TEST(NodeHoles, AHoleFilledOtherThanOnceFails) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"[u8; #ret]", "a type where an expression stands"},
        {"(#ret, #ret)", "the same hole twice"},
        {"()", "a hole the template never names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        syntax::Type ret = node_of<syntax::Type>("u8", syntax::parse_type);
        Result<syntax::Type> type =
            syntax::parse_template(tok::Template(c.text), Span::call_site(), {}, {{"ret", ret}}, syntax::parse_type);
        // A template that reads successfully has no error to inspect, so the case is recorded as
        // failed and the loop goes on to the next one.
        if (type.ok()) {
            ADD_FAILURE() << "read as `" << printed(*type) << "`";
            continue;
        }
        // The message has to name the hole even for `()`, whose text never mentions it, so there
        // the name can only come from the list of nodes passed in.
        EXPECT_NE(std::string_view(type.error().text()).find("`#ret`"), std::string::npos) << type.error().text();
    }
}

TEST(NodeHoles, ExpandKeepsTheHolesItIsToldOf) {
    const TokenStream ty = testing::lex_ok("u8");
    // Names listed here stay in the output as `#body`, while `#ty` is replaced in the same pass.
    // The 1 passed with the array is its length, so the two change together.
    const Str holes[] = {"body"};
    const TokenStream out =
        tok::Template("let x: #ty = #body;").expand(Span::input(3), {{"ty", ty}}, tok::HoleNames{holes, 1});
    EXPECT_EQ(tok::to_string(out), "let x : u8 = #body ;");
}

TEST(NodeKit, GenericsSupplyTheirOwnBracketsOnce) {
    const Span at = Span::input(9);
    syntax::Generics bare;
    bare.push(syntax::make_lifetime_param(syntax::make_lifetime("a", Span::input(1))), at);
    // Each span in this test has its own number, so a bracket that took its span from this push
    // would show 10 and not 9.
    bare.push(syntax::make_lifetime_param(syntax::make_lifetime("b", Span::input(2))), Span::input(10));
    TokenStream out = syntax::to_tokens(bare);
    EXPECT_EQ(tok::to_string(out), "< 'a , 'b >");
    // Stops the test before front, back and index 3 are read from an empty stream.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front().span, at);  // the first push supplied both brackets
    EXPECT_EQ(out.back().span, at);
    // A lifetime prints as two tokens, so the stream runs `<`, `'`, `a`, `,` and the separator is
    // at index 3.
    EXPECT_EQ(out[3].span, Span::call_site());  // the separator the second push added

    TokenStream written;
    // The source has a trailing comma on purpose, and `written` keeps its spans for the bracket
    // checks below.
    Opt<syntax::Generics> own = testing::parse_all<syntax::Generics>("<T,>", syntax::parse_generics, &written);
    ASSERT_TRUE(own);
    // These generics already have brackets, so `at` must not reach them: both ends are expected to
    // keep the spans from the source.
    own->push(syntax::make_lifetime_param(syntax::make_lifetime("pinlift", at)), at);
    out = syntax::to_tokens(*own);
    EXPECT_EQ(tok::to_string(out), "< 'pinlift , T ,>");  // lifetimes print first; no second comma
    EXPECT_EQ(out.front().span, written.front().span);
    EXPECT_EQ(out.back().span, written.back().span);
}

TEST(NodeKit, SmallNodesReadAsTheLexerReadsThem) {
    const Span at = Span::input(6);
    TokenStream arrow;
    for (const tok::Punct& c : syntax::make_op("->", at).puncts) arrow.push_back(c);
    // The false leaves spans out of the comparison, since the two streams were made at different
    // places; the loop below checks them separately, on both characters of the operator.
    EXPECT_TRUE(tok::equal(arrow, testing::lex_ok("->"), false));
    for (const tok::TokenTree& t : arrow) EXPECT_EQ(t.span, at);

    TokenStream mut_kw = testing::lex_ok("mut");
    const syntax::Pat pat = syntax::make_pat_ident(mut_kw[0].as_ident(), tok::Ident{"__arg0", false, at});
    EXPECT_TRUE(tok::equal(syntax::to_tokens(pat), testing::lex_ok("mut __arg0"), false));
}

TEST(NodeKit, WhereClauseAndLifetime) {
    syntax::WhereClause clause = syntax::make_where_clause(Span::input(4));
    EXPECT_EQ(clause.where_kw.text, "where");
    EXPECT_EQ(clause.where_kw.span, Span::input(4));
    EXPECT_TRUE(clause.predicates.empty());

    const syntax::Lifetime lifetime = syntax::make_lifetime("life0", Span::input(5));
    // The name is given without its apostrophe, and make_lifetime adds that as a separate token.
    EXPECT_TRUE(tok::equal(syntax::to_tokens(lifetime), testing::lex_ok("'life0"), false));
    // Rust's token model spells a lifetime as an apostrophe with joint spacing followed by an
    // identifier, so Alone here would not form one.
    EXPECT_EQ(lifetime.apostrophe.spacing, tok::Spacing::Joint);
    EXPECT_EQ(lifetime.ident.span, Span::input(5));
}

}  // namespace
}  // namespace pinlift
