// Tests of the pattern parser: tree shapes, where patterns stop, errors and nesting depth.
#include <gtest/gtest.h>

#include <string>

#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "test_util.hpp"

namespace pinlift::syntax {
namespace {

// ---- a compact rendering of the tree's shape

std::string shape(const Pat& pat);

// Generic arguments collapse to `::<>` whatever they hold, so `E::<u8>::A` renders as `E::<>::A`;
// the table can tell that arguments were read, not which ones.
std::string shape(const Path& path) {
    std::string s = path.leading_colon ? "::" : "";
    for (size_t i = 0; i < path.segments.size(); ++i) {
        const PathSegment& seg = path.segments[i];
        // The separator goes before each segment but the first, so `::std::A` gets its opening
        // `::` from `leading_colon` alone.
        s += (i ? "::" : "") + seg.ident.text;
        if (seg.args.is<AngleBracketedArgs>()) s += "::<>";
    }
    return s;
}

// Joins the operator's characters with no spaces, which keeps `..`, `...` and `..=` apart in a
// rendered range.
std::string op_text(const Op& op) {
    std::string s;
    for (const Punct& p : op.puncts) s += p.ch;
    return s;
}

// The qualified type is reduced to a marker: `<T as Tr>::C` must give `<qself>::C`, so the
// expected path is just what follows `>`, with its leading `::`.
std::string shape(const Opt<QSelf>& qself, const Path& path) {
    return (qself ? std::string("<qself>") : "") + shape(path);
}

// An expression is kept as its tokens.
std::string shape(const Expr& expr) { return tok::to_string(expr.tokens); }

// A trailing separator is rendered too, because it is part of the tree: `[a, b,]` becomes `[a, b,
// ]`, while `[a, b]` ends without one. Or-patterns pass ` | ` as the separator.
std::string list(const Punctuated<Pat>& pats, const char* sep = ", ") {
    std::string s;
    for (size_t i = 0; i < pats.size(); ++i) s += (i ? sep : "") + shape(pats[i]);
    return pats.trailing_sep() ? s + sep : s;
}

// One `#` stands for the attributes, however many there are. Shorthand fields have no `member`, so
// `ref mut c` renders as its pattern alone, while `b: p` and the tuple index in `0: x` show the
// name first.
std::string shape(const FieldPat& field) {
    std::string s = field.attrs.empty() ? "" : "#";
    if (field.member) {
        const Member& m = field.member->first;
        s += (m.kind.is<Ident>() ? m.kind.get<Ident>().text : m.kind.get<Literal>().text) + ": ";
    }
    return s + shape(field.pat);
}

// Recurses through `list` and the overloads above, one branch for each kind of pattern. The lambda
// has no fallback return, so a new kind needs a branch of its own here.
std::string shape(const Pat& pat) {
    return pinlift::testing::describe_kind(
        [](const auto& p) -> std::string {
            using T = std::decay_t<decltype(p)>;
            // A lone name carries no prefix, which sets it apart from a `PatPath`: `None` stays
            // `None`, but `Self` becomes `path Self`. The second half of `subpat` is the pattern
            // after `@`.
            if constexpr (std::is_same_v<T, PatIdent>)
                return std::string(p.ref_kw ? "ref " : "") + (p.mut_kw ? "mut " : "") + p.ident.text +
                       (p.subpat ? " @ " + shape(p.subpat->second) : "");
            if constexpr (std::is_same_v<T, PatWild>) return "_";
            if constexpr (std::is_same_v<T, PatLit>) return "lit " + shape(p.expr);
            if constexpr (std::is_same_v<T, PatPath>) return "path " + shape(p.path.qself, p.path.path);
            // Either end may be absent, and the spaces around the operator stay when it is: `5..`
            // gives `range(5 .. )` and `..=5` gives `range( ..= 5)`.
            if constexpr (std::is_same_v<T, PatRange>)
                return "range(" + (p.start ? shape(*p.start) : "") + " " + op_text(p.limits) + " " +
                       (p.end ? shape(*p.end) : "") + ")";
            if constexpr (std::is_same_v<T, PatReference>)
                return std::string("&") + (p.mut_kw ? "mut " : "") + shape(p.pat);
            if constexpr (std::is_same_v<T, PatRest>) return "..";
            if constexpr (std::is_same_v<T, PatSlice>) return "[" + list(p.elems) + "]";
            if constexpr (std::is_same_v<T, PatStruct>) {
                std::string s = shape(p.qself, p.path) + " {";
                for (size_t i = 0; i < p.fields.size(); ++i) s += (i ? ", " : "") + shape(p.fields[i]);
                // This comma comes either from the source's last field or from the one before
                // `..`: `S { a, }` gives `S {a, }`, and `S { d, .. }` gives `S {d, ..}`.
                if (p.fields.trailing_sep()) s += ", ";
                if (p.rest) s += (p.rest->attrs.empty() ? ".." : "#..");
                return s + "}";
            }
            // The comma decides between this and `PatParen`: `(a,)` is a tuple and `(a)` is
            // parenthesized. `(..)` is a tuple even without a comma.
            if constexpr (std::is_same_v<T, PatTuple>) return "tuple(" + list(p.elems) + ")";
            if constexpr (std::is_same_v<T, PatTupleStruct>) return shape(p.qself, p.path) + "(" + list(p.elems) + ")";
            if constexpr (std::is_same_v<T, PatParen>) return "paren(" + shape(p.pat) + ")";
            // A leading `|` makes an or-pattern even with a single case, so `| A` renders as `or(|
            // A)` and not as `A`.
            if constexpr (std::is_same_v<T, PatOr>)
                return std::string("or(") + (p.leading_vert ? "| " : "") + list(p.cases, " | ") + ")";
            // The macro's arguments are left out of the shape; it is the print-back check in
            // `pat_shape` that covers them.
            if constexpr (std::is_same_v<T, PatMacro>) return "mac " + shape(p.mac.path);
            if constexpr (std::is_same_v<T, PatGroup>) return "group(" + shape(p.pat) + ")";
            if constexpr (std::is_same_v<T, PatBox>) return "box " + shape(p.pat);
        },
        pat.kind);
}

// ---- helpers

::testing::AssertionResult rest_is(const Parser& p, const std::string& expected) {
    // Copies the tokens from the parser's position onward, which is what the pattern left for its
    // caller.
    TokenStream rest(p.stream().begin() + static_cast<std::ptrdiff_t>(p.position()), p.stream().end());
    // Spans are left out of this comparison: the expected tokens are lexed from a different
    // string, so their positions differ.
    if (tok::equal(rest, testing::lex_ok(expected), false)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "left `" << tok::to_string(rest) << "`, expected `" << expected << "`";
}

// Parses all of `src`, returning the shape or the error; a parsed pattern must print back as it
// was, spans included.
std::string pat_shape(const std::string& src, bool top_alt = true) {
    TokenStream tokens = testing::lex_ok(src);
    Parser p(tokens);
    Result<Pat> r = top_alt ? parse_pat(p) : parse_pat_no_top_alt(p);
    // Failures come back as text, so a table row can expect an error just as it expects a shape.
    if (!r.ok()) return "error: " + std::string(r.error().text());
    // Leftover tokens replace the shape, so a pattern that stops early cannot pass for a full
    // parse.
    if (!p.eof()) return "left: " + tok::to_string(TokenStream(tokens.begin() + p.position(), tokens.end()));
    TokenStream printed = to_tokens(*r);
    // An `EXPECT` is needed here, since gtest's fatal assertions only compile in functions
    // returning void. The shape is still returned after a mismatch.
    EXPECT_TRUE(tok::equal(printed, tokens, true)) << src << " printed as " << tok::to_string(printed);
    return shape(*r);
}

struct Case {
    const char* src;
    const char* shape;
};

// Each row goes through `pat_shape`, so it also checks printing. Expressions take the spacing of
// `tok::to_string`, as in `- 1` or `A :: MAX`, whereas paths in patterns are rendered without
// spaces.
TEST(ParsePat, Shapes) {
    const Case cases[] = {
        {"x", "x"},
        {"r#type", "type"},
        {"mut x", "mut x"},
        {"ref x", "ref x"},
        {"ref mut x", "ref mut x"},
        {"x @ Some(_)", "x @ Some(_)"},
        {"ref mut x @ 1..=5", "ref mut x @ range(1 ..= 5)"},
        {"rest @ ..", "rest @ .."},
        {"_", "_"},
        {"1", "lit 1"},
        {"-1", "lit - 1"},
        {"true", "lit true"},
        {"false", "lit false"},
        {"b'x'", "lit b'x'"},
        {"'c'", "lit 'c'"},
        {"\"s\"", "lit \"s\""},
        {"b\"bytes\"", "lit b\"bytes\""},
        {"1.5", "lit 1.5"},
        {"const { N }", "lit const {N}"},
        {"None", "None"},  // a lone name binds; resolution decides it is a variant
        {"Self", "path Self"},
        {"Self::A", "path Self::A"},
        {"self::A", "path self::A"},
        {"crate::A", "path crate::A"},
        {"super::A", "path super::A"},
        {"::std::A", "path ::std::A"},
        {"E::<u8>::A", "path E::<>::A"},
        {"<T as Tr>::C", "path <qself>::C"},
        {"<T>::C", "path <qself>::C"},
        {"0..=9", "range(0 ..= 9)"},
        {"'a'..='z'", "range('a' ..= 'z')"},
        {"0..9", "range(0 .. 9)"},
        {"0...9", "range(0 ... 9)"},
        {"5..", "range(5 .. )"},
        {"..=5", "range( ..= 5)"},
        {"..5", "range( .. 5)"},
        {"..-1", "range( .. - 1)"},
        {"..A::MAX", "range( .. A :: MAX)"},
        {"-10..=-1", "range(- 10 ..= - 1)"},
        {"A::MIN..=A::MAX", "range(A :: MIN ..= A :: MAX)"},
        {"MIN..MAX", "range(MIN .. MAX)"},
        {"<T as Tr>::MIN..", "range(< T as Tr >:: MIN .. )"},
        {"&x", "&x"},
        {"&mut x", "&mut x"},
        {"&&x", "&&x"},
        {"&&mut (a, b)", "&&mut tuple(a, b)"},
        {"..", ".."},
        {"[]", "[]"},
        {"[a, .., z]", "[a, .., z]"},
        {"[first, rest @ ..]", "[first, rest @ ..]"},
        {"[a, b,]", "[a, b, ]"},
        {"()", "tuple()"},
        {"(a,)", "tuple(a, )"},
        {"(a, b)", "tuple(a, b)"},
        {"(..)", "tuple(..)"},
        {"(a)", "paren(a)"},
        {"(A | B)", "paren(or(A | B))"},
        {"S(a, ..)", "S(a, ..)"},
        {"S()", "S()"},
        {"Some(A | B)", "Some(or(A | B))"},
        {"<T as Tr>::S(x)", "<qself>::S(x)"},
        {"S { a, b: p, ref mut c, 0: x, #[attr] d, .. }", "S {a, b: p, ref mut c, 0: x, #d, ..}"},
        {"S { a, }", "S {a, }"},
        {"S {}", "S {}"},
        {"S { #[cfg(x)] .. }", "S {#..}"},
        {"S { a: A | B }", "S {a: or(A | B)}"},
        {"Self { a }", "Self {a}"},
        {"A | B | C", "or(A | B | C)"},
        {"| A", "or(| A)"},
        {"| A | B", "or(| A | B)"},
        {"m!(a b)", "mac m"},
        {"a::m![x]", "mac a::m"},
        {"Some(&[x, y])", "Some(&[x, y])"},
        // Unstable `box` patterns, and the edition-2018 `...` range, under `&` too.
        {"box x", "box x"},
        {"box Some(box ref y)", "box Some(box ref y)"},
        {"&0...9", "&range(0 ... 9)"},
        {"&A...B", "&range(A ... B)"},
    };
    for (const Case& c : cases) EXPECT_EQ(pat_shape(c.src), c.shape) << c.src;
}

// Closure and fn parameters take one alternative: the `|` belongs to the caller.
TEST(ParsePat, NoTopAltStopsAtVert) {
    // `rest` is source text for the tokens that must remain; empty means the pattern took
    // everything. In `x @ A | B` the binding takes only `A`, so the alternatives form outside it.
    struct StopCase {
        const char* src;
        bool top_alt;
        const char* shape;
        const char* rest;
    };
    const StopCase cases[] = {
        {"x| x + 1", false, "x", "| x + 1"},
        {"(a, b)| a", false, "tuple(a, b)", "| a"},
        {"A | B", false, "A", "| B"},
        {"&x| x", false, "&x", "| x"},
        {"x @ A | B", true, "or(x @ A | B)", ""},
        {"x => 1", true, "x", "=> 1"},
        {"Some(x) if x", true, "Some(x)", "if x"},
        {"x = 1", true, "x", "= 1"},
        {"x: u8", true, "x", ": u8"},
        {"x in y", true, "x", "in y"},
        {"a.., b", true, "range(a .. )", ", b"},
        {"0.. =>", true, "range(0 .. )", "=>"},
    };
    for (const StopCase& c : cases) {
        TokenStream tokens = testing::lex_ok(c.src);
        Parser p(tokens);
        Result<Pat> r = c.top_alt ? parse_pat(p) : parse_pat_no_top_alt(p);
        // Stops the test at the first row that fails to parse, because the lines below dereference
        // the result.
        ASSERT_TRUE(r.ok()) << c.src << ": " << r.error().text();
        EXPECT_EQ(shape(*r), c.shape) << c.src;
        EXPECT_TRUE(rest_is(p, c.rest)) << c.src;
    }
    // The leading `|` is refused as well, though `parse_pat` reads the same source as `or(| A)`.
    EXPECT_EQ(pat_shape("| A", false), "error: expected pattern");
}

// `&a..=b` is ambiguous in Rust: the reference takes no range.
TEST(ParsePat, ReferenceTakesNoRange) {
    TokenStream tokens = testing::lex_ok("&0..=9");
    Parser p(tokens);
    Result<Pat> r = parse_pat(p);
    ASSERT_TRUE(r.ok());
    // The parse succeeds with the reference holding `0` alone, and `..=9` is left unread. The
    // older `...` differs: the table above expects `&0...9` to be `&range(0 ... 9)`.
    EXPECT_EQ(shape(*r), "&lit 0");
    EXPECT_TRUE(rest_is(p, "..=9"));
}

// A group with no delimiter cannot be written as source text, so the token is built by hand around
// lexed contents. The tree must keep it as a `PatGroup` instead of dissolving it into the inner
// pattern.
TEST(ParsePat, InvisibleGroup) {
    TokenStream inner = testing::lex_ok("Some(x)");
    TokenStream tokens = {TokenTree::group(tok::Delimiter::None, inner, Span::call_site(), Span::call_site())};
    Parser p(tokens);
    Result<Pat> r = parse_pat(p);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(shape(*r), "group(Some(x))");
    EXPECT_TRUE(p.eof());
}

TEST(ParsePat, Errors) {
    // `at` is the source text under the error's first span. It is empty when the input itself
    // ends, but is the whole group when the contents of a group end too soon.
    struct ErrorCase {
        const char* src;
        const char* message;
        const char* at;
    };
    const ErrorCase cases[] = {
        {"", "unexpected end of input, expected pattern", ""},
        {"=", "expected pattern", "="},
        {"fn", "expected pattern", "fn"},
        {"ref 1", "expected identifier", "1"},
        {"mut fn", "expected identifier", "fn"},
        {"x @", "unexpected end of input, expected pattern", ""},
        {"(a b)", "unexpected token", "b"},
        {"[a b]", "unexpected token", "b"},
        {"S(a b)", "unexpected token", "b"},
        {"S { a b }", "unexpected token", "b"},
        {"S { .., a }", "unexpected token", ","},
        // At the end of a group the error points at the whole group.
        {"S { a: }", "unexpected end of input, expected pattern", "{ a: }"},
        {"..=", "unexpected end of input, expected range end", ""},
        {"0..=", "unexpected end of input, expected range end", ""},
        {"A... ,", "expected range end", ","},
        {"A |", "unexpected end of input, expected pattern", ""},
        {"-x", "expected pattern", "-"},
        {"<T as Tr>", "unexpected end of input, expected `::`", ""},
    };
    for (const ErrorCase& c : cases) {
        // Lexing with the map records where each token lies in the source, which lets a span be
        // turned back into text below.
        tok::SourceMap map;
        TokenStream tokens = testing::lex_ok(c.src, map);
        Parser p(tokens);
        Result<Pat> r = parse_pat(p);
        // The streamed message is evaluated only when the assertion fails, that is when a pattern
        // was parsed, so dereferencing `r` there is valid.
        ASSERT_FALSE(r.ok()) << c.src << " parsed as " << shape(*r);
        EXPECT_EQ(r.error().text(), c.message) << c.src;
        auto [begin, end] = map.range(r.error().messages.front().start);
        EXPECT_EQ(map.text.substr(begin, end - begin), c.at) << c.src;
    }
}

// Deep nesting fails with an error instead of exhausting the stack.
TEST(ParsePat, NestingTooDeep) {
    // A run of `&` nests without any delimiters: the tokens are a flat list, yet each reference
    // holds the next one.
    std::string sources[] = {
        std::string(100000, '&') + "x",
        std::string(1000, '(') + "x" + std::string(1000, ')'),
        std::string(1000, '[') + "x" + std::string(1000, ']'),
    };
    std::string somes;
    for (int i = 0; i < 1000; ++i) somes += "Some(";
    sources[2] = somes + "x" + std::string(1000, ')');
    std::string ats;
    // Bindings nest to the right in the same way, since the pattern after each `@` is another
    // binding. This path has to count depth as well.
    for (int i = 0; i < 100000; ++i) ats += "x @ ";
    for (const std::string& src : {sources[0], sources[1], sources[2], ats + "x"}) {
        // Only the first 20 characters label a failure, as the sources can run to hundreds of
        // thousands.
        EXPECT_EQ(pat_shape(src), "error: nesting too deep") << src.substr(0, 20);
    }
    // Ordinary nesting must still parse: 60 parentheses are accepted where 1000 are refused.
    // Comparing 12 characters covers the two outermost `paren(` and would expose an error text.
    EXPECT_EQ(pat_shape(std::string(60, '(') + "x" + std::string(60, ')')).substr(0, 12), "paren(paren(");
}

}  // namespace
}  // namespace pinlift::syntax
