// Tests of which output trees travel as source text: exactly those that the compiler's lexer
// gives back unchanged, spacing included, and that a response carrying them decodes to the
// trees it was made from.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_util.hpp"
#include "tokens/source_text.hpp"
#include "tokens/token.hpp"
#include "tokens/wire.hpp"
#include "tokens/wire_host.hpp"

namespace pinlift {
namespace {

using tok::Delimiter;
using tok::Span;
using tok::Spacing;
using tok::TokenStream;
using tok::TokenTree;
using testing::lex_ok;

// Every span of `s` moved to the call site, as the engine's own fragments are.
TokenStream at_call_site(TokenStream s) {
    // Works on its own copy and recurses into group contents; a tree that is no group has an empty
    // stream, which ends the recursion. Both spans are reset because an opening delimiter from the
    // input is enough to keep a group from being text.
    for (TokenTree& t : s) {
        t.span = Span::call_site();
        t.open_span = Span::call_site();
        t.stream = at_call_site(t.stream);
    }
    return s;
}

// Which trees are text, one digit per tree in pre-order.
std::string flags_of(const TokenStream& s) {
    std::string out;
    // A group's digit comes before those of its contents. `f(1)` gives `100`: `f` is text, the
    // literal is not, and the group fails because of the literal inside it.
    for (const wire::Mark& mark : wire::mark_trees(s, {})) out += mark.text ? '1' : '0';
    return out;
}

// Call-site spans take the origin of a token out of the question, so in the cases below a `0`
// comes from spacing or from grouping.
TokenTree punct(char c, Spacing spacing) { return tok::Punct{c, spacing, Span::call_site()}; }
TokenTree ident(const char* text) { return tok::Ident{text, false, Span::call_site()}; }

TEST(SourceText, TreesTheLexerGivesBackUnchangedAreText) {
    const struct {
        const char* source;
        const char* flags;
    } cases[] = {
        {"a :: b", "1111"},
        {"fn f<'a>(x: &'a u8) -> Self {}", "11111111111111111"},
        {"x => y", "1111"},
        {"..= <<= ->", "11111111"},
        {"f(1)", "100"},                // no literals: a negative one is two tokens in text
        {"r#type x", "01"},             // raw identifiers are not written as text
        {"\xc3\xa9t\xc3\xa9 x", "01"},  // nor other than ASCII ones
        {"#[allow(dead_code)] fn", "111111"},
    };
    for (const auto& c : cases) EXPECT_EQ(flags_of(at_call_site(lex_ok(c.source))), c.flags) << c.source;
}

TEST(SourceText, JointPunctuationIsTextOnlyWhereTheLexerJoinsIt) {
    // A joint mark needs a following mark that the lexer would join to it. A chain stands or falls
    // by its end: with `::` before `x`, a joint second colon fails and takes the first with it
    // (`001`), while an alone one keeps both (`111`). Marks that open a comment fail at the first
    // character, and the second is then judged by itself, giving `011` for `//x`.
    const struct {
        const char* what;
        TokenStream stream;
        const char* flags;
    } cases[] = {
        {"joint at the end", {ident("x"), punct(':', Spacing::Joint)}, "10"},
        {"joint before an identifier", {punct('-', Spacing::Joint), ident("x")}, "01"},
        {"`//` opens a comment", {punct('/', Spacing::Joint), punct('/', Spacing::Alone), ident("x")}, "011"},
        {"`/*` opens a comment", {punct('/', Spacing::Joint), punct('*', Spacing::Alone)}, "01"},
        {"`*/` does not", {punct('*', Spacing::Joint), punct('/', Spacing::Alone)}, "11"},
        {"joint before `'`", {punct('&', Spacing::Joint), punct('\'', Spacing::Joint), ident("a")}, "011"},
        {"lifetime apostrophe", {punct('\'', Spacing::Joint), ident("a")}, "11"},
        {"apostrophe alone", {punct('\'', Spacing::Alone), ident("a")}, "01"},
        {"apostrophe before punctuation", {punct('\'', Spacing::Joint), punct('+', Spacing::Alone)}, "01"},
        {"chain that ends joint", {punct(':', Spacing::Joint), punct(':', Spacing::Joint), ident("x")}, "001"},
        {"chain that ends alone", {punct(':', Spacing::Joint), punct(':', Spacing::Alone), ident("x")}, "111"},
        {"joint before a group",
         {punct('!', Spacing::Joint),
          TokenTree::group(Delimiter::Parenthesis, {ident("a")}, Span::call_site(), Span::call_site())},
         "011"},
        {"joint at the end of a group",
         {TokenTree::group(Delimiter::Brace, {ident("a"), punct('.', Spacing::Joint)}, Span::call_site(),
                           Span::call_site()),
          ident("b")},
         "0101"},
    };
    for (const auto& c : cases) EXPECT_EQ(flags_of(c.stream), c.flags) << c.what;
}

TEST(SourceText, GroupsAreTextWhenDelimitedShallowAndAtTheCallSite) {
    // Both children qualify by themselves. `011` therefore means that the group alone was refused
    // and its contents can still travel as text.
    const TokenStream ab = {ident("a"), ident("b")};
    const struct {
        const char* what;
        TokenStream stream;
        const char* flags;
    } cases[] = {
        {"invisible group", {TokenTree::group(Delimiter::None, ab, Span::call_site(), Span::call_site())}, "011"},
        {"group of the input", {TokenTree::group(Delimiter::Bracket, ab, Span::input(0), Span::input(1))}, "011"},
        {"opening delimiter of the input",
         {TokenTree::group(Delimiter::Bracket, ab, Span::call_site(), Span::input(1))},
         "011"},
        {"mixed-site group",
         {TokenTree::group(Delimiter::Bracket, ab, Span::call_site().mixed_site_at(), Span::call_site())},
         "011"},
        {"one tree of the input inside",
         {TokenTree::group(Delimiter::Parenthesis, {ident("a"), tok::Ident{"b", false, Span::input(3)}},
                           Span::call_site(), Span::call_site())},
         "010"},
    };
    // One refused child is enough to refuse its group, but not its siblings: `(a b)` with `b` from
    // the input gives `010`.
    for (const auto& c : cases) EXPECT_EQ(flags_of(c.stream), c.flags) << c.what;

    // Nesting deeper than the compiler is asked to lex in one go leaves the outer groups out.
    auto nest = [](size_t depth) {
        TokenStream s{ident("x")};
        for (size_t i = 0; i < depth; ++i) {
            // The previous stream becomes the contents of a new outer group, so `depth` counts the
            // groups around the single `x`.
            s = TokenStream{TokenTree::group(Delimiter::Parenthesis, s, Span::call_site(), Span::call_site())};
        }
        return s;
    };
    // The bound itself is still allowed: that many groups and the `x` inside them make
    // `kMaxSourceDepth + 1` digits, all set.
    EXPECT_EQ(flags_of(nest(wire::kMaxSourceDepth)), std::string(wire::kMaxSourceDepth + 1, '1'));
    // Depth is measured from a group inwards. With two groups too many, the two outermost are
    // refused and the rest, now within the bound, are text as before.
    EXPECT_EQ(flags_of(nest(wire::kMaxSourceDepth + 2)), "00" + std::string(wire::kMaxSourceDepth + 1, '1'));
}

TEST(SourceText, TextIsTheTreesWithTheSpacingTheLexerReadsBack) {
    Bytes text;
    for (const TokenTree& t : at_call_site(lex_ok("fn f<'a>(x: &'a u8) -> ::core::pin::Pin<Box<T>> {}"))) {
        wire::append_source_text(t, text);
    }
    // A space follows a tree unless it is a joint mark. So `'a`, `::` and `->` stay whole, while
    // `& 'a` is kept apart, as the lexer would otherwise see marks touching that were not joint.
    // Inside a group the last tree keeps its space, hence `u8 )`.
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "fn f < 'a > (x : & 'a u8 ) -> :: core :: pin :: Pin < Box < T >> {} ");
}

const wire::Request kNoRequest;

// Whether the response's bytes hold a record of source text (tag 5).
bool holds_source(const Bytes& bytes) {
    // Decoding comes first, so that bytes which merely have a 5 in the right place do not count as
    // a response.
    Result<TokenStream> back = wire::decode_response(bytes.data(), bytes.size(), kNoRequest);
    // The first four bytes are the tree count, so index 4 is the tag of the first record. Later
    // records are not looked at, which is why the test below asks this of `all` and not of
    // `mixed`, whose first tree is from the input.
    return back.ok() && bytes.size() > 4 && bytes.data()[4] == 5;
}

TEST(SourceText, ResponsesWithTextDecodeToTheirTrees) {
    // The literal in the first source keeps its enclosing groups from being text, so one response
    // has to combine both forms. The last source has marks that would open or close a comment if
    // they were written without the space between them.
    const char* sources[] = {
        "#[must_use] #[allow(clippy::type_complexity)] fn get<'life0, 'pinlift>(&'life0 self) -> "
        "::core::pin::Pin<Box<dyn ::core::future::Future<Output = u8> + ::core::marker::Send + 'pinlift>> "
        "where 'life0: 'pinlift, Self: 'pinlift { Box::pin(async move { let __self = self; 1 }) }",
        "a::<b>::c ..= d => e -> f != g && h || !i ?",
        "a / / b * / c",
    };
    for (const char* source : sources) {
        TokenStream all = at_call_site(lex_ok(source));
        // The same trees with every third one of the input, so that runs break where it stands.
        TokenStream mixed = all;
        // Starts at tree 0 and touches the top level only. A group hit here keeps its call-site
        // opening span and contents, so the two spans of one group differ.
        for (size_t i = 0; i < mixed.size(); i += 3) mixed[i].span = Span::input(static_cast<uint32_t>(i));
        for (const TokenStream* s : {&all, &mixed}) {
            const Bytes bytes = wire::encode_response(*s, kNoRequest);
            Result<TokenStream> back = wire::decode_response(bytes.data(), bytes.size(), kNoRequest);
            ASSERT_TRUE(back.ok()) << back.error().text() << " " << source;
            // Comparing spans as well shows that trees read back from text are placed at the call
            // site again.
            EXPECT_TRUE(tok::equal(*back, *s, /*with_spans=*/true)) << source;
        }
        EXPECT_TRUE(holds_source(wire::encode_response(all, kNoRequest))) << source;
    }
}

TEST(SourceText, MalformedTextIsRefused) {
    // One record of source text standing for `count` trees: tag, count, length, text.
    auto record = [](uint32_t count, const std::string& text) {
        std::vector<uint8_t> bytes;
        // Little-endian, so a count of 3 becomes the bytes 3, 0, 0, 0.
        auto u32 = [&bytes](size_t v) {
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        // This first count is that of the whole response, and the one after the tag belongs to the
        // record. They agree here because the record is the sole one.
        u32(count);
        bytes.push_back(5);
        u32(count);
        u32(text.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
        return bytes;
    };
    // The counts for the literal and the nesting case fit their text, as does that of `#a` if
    // taken as one placeholder, the way templates read it. The refusal then has to come from the
    // content and not from a miscount.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"unbalanced", record(1, "(a")},
        {"fewer trees than counted", record(3, "a b")},
        {"more trees than counted", record(1, "a b")},
        {"no trees", record(0, "")},
        {"a literal", record(1, "1")},
        {"a placeholder", record(1, "#a")},
        {"nested beyond the bound",
         record(1, std::string(tok::kMaxGroupDepth + 1, '(') + std::string(tok::kMaxGroupDepth + 1, ')'))},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(wire::decode_response(c.bytes.data(), c.bytes.size(), kNoRequest).ok()) << c.what;
    }
    // The same builder with a matching count and plain identifiers. Its acceptance shows that the
    // record layout above is right, so the refusals are not due to malformed framing.
    const std::vector<uint8_t> good = record(2, "a b ");
    EXPECT_TRUE(wire::decode_response(good.data(), good.size(), kNoRequest).ok());
}

}  // namespace
}  // namespace pinlift
