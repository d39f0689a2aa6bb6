// Tests of the spans and token structure the expansion gives every token it writes or moves.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "expand.hpp"
#include "parse.hpp"
#include "syntax/parse.hpp"
#include "test_util.hpp"

namespace pinlift {
namespace {

using testing::lex_ok;
using tok::Delimiter;
using tok::Spacing;
using tok::Span;
using tok::TokenStream;
using tok::TokenTree;

using Path = std::vector<std::string>;

// One entry of a stream walked in source order. A group gives an opening entry ("(", "{", "[")
// and a closing one (")", "}", "]"), both carrying the group's spans, its contents between them.
struct Entry {
    // For a group this is the delimiter and not the contents, which lets a path step onto `(` or
    // `}` as it does onto a name.
    std::string text;
    TokenTree::Kind kind;
    // For a group this covers the whole group, in its opening and its closing entry alike.
    Span span;
    Span open;  // groups only
    Spacing spacing;
    // Both entries of a group have the depth of the group itself, and its contents are one deeper.
    // region_end relies on this to pass over nested groups.
    int depth;
    // Has a default, so the initializers for tokens and opening entries can leave it out.
    bool closing = false;
};

// Appends to `out` recursively, which keeps source order: the opening entry, the contents, then
// the closing entry.
void flatten(const TokenStream& ts, int depth, std::vector<Entry>& out) {
    for (const TokenTree& t : ts) {
        if (!t.is_group()) {
            // A token that is not a group has no opening delimiter, so its own span fills that
            // field too.
            out.push_back({tok::str(t.text), t.kind, t.span, t.span, t.spacing, depth});
            continue;
        }
        // Indexed by the value of the Delimiter enum, so both tables must stay in its order. The
        // last slot is for groups without visible delimiters, whose entries have an empty text.
        static const char* const kOpen[] = {"(", "{", "[", ""};
        static const char* const kClose[] = {")", "}", "]", ""};
        const auto d = static_cast<size_t>(t.delimiter);
        out.push_back({kOpen[d], t.kind, t.span, t.open_span, Spacing::Alone, depth});
        flatten(t.stream, depth + 1, out);
        out.push_back({kClose[d], t.kind, t.span, t.open_span, Spacing::Alone, depth, true});
    }
}

std::vector<Entry> flat(const TokenStream& ts) {
    std::vector<Entry> out;
    flatten(ts, 0, out);
    return out;
}

// Each text of `path` is looked for after the one before; the last one found is the answer.
Opt<size_t> locate(const std::vector<Entry>& entries, const Path& path) {
    // The search is greedy and never goes back: `from` moves just past each match. A path must
    // therefore name enough steps that the first match after each one is the token meant. In `fn
    // get<'life0, 'pinlift>`, the path `<`, `life0`, `,`, `'` reaches the second apostrophe, where
    // `<`, `'` would stop at the first.
    size_t from = 0;
    Opt<size_t> found;
    for (const std::string& text : path) {
        // Without the reset, a text that is not there would be answered with the position of the
        // one before it.
        found.reset();
        for (size_t i = from; i < entries.size(); ++i) {
            if (entries[i].text == text) {
                found = i;
                break;
            }
        }
        if (!found) return pinlift::none;
        from = *found + 1;
    }
    // An empty path gives none, since the loop has not run.
    return found;
}

// Prints a path for failure messages, for example `[fn get <]`.
std::string join(const Path& path) {
    std::string out;
    for (const std::string& text : path) out += (out.empty() ? "" : " ") + text;
    return "[" + out + "]";
}

// An item lexed, parsed and expanded; both streams kept for locating tokens by text.
struct Expansion {
    // Calls expand directly, without the attribute entry, so no argument parsing or error
    // conversion is involved. A source that does not parse is recorded as a failure and leaves the
    // output empty; ADD_FAILURE is used because the fatal ASSERT macros cannot stand in a
    // constructor.
    Expansion(const char* src, bool is_local = false) : src(src) {
        input_tokens = lex_ok(src, map);
        syntax::Parser p(input_tokens);
        Result<Item> item = parse_item(p);
        // The end-of-input check refuses a source with tokens after its item, which would
        // otherwise be left out of the test unnoticed.
        if (!item.ok() || !p.eof()) {
            ADD_FAILURE() << "does not parse: " << src;
            return;
        }
        output_tokens = expand(item.value(), is_local);
        input = flat(input_tokens);
        output = flat(output_tokens);
    }

    // Turns a span into the source text it covers and its offset, followed by its kind of
    // resolution, so that a failing case can be read without counting offsets.
    std::string describe(Span span) const {
        // Handled first, because a call-site location is not a range of the source and has no text
        // to cut out of the map.
        if (span.is_call_site_location()) return span.is_mixed_site() ? "call site (mixed)" : "call site";
        auto [begin, end] = map.range(span);
        const char* resolution = span.is_mixed_site() ? " (mixed)" : span.is_call_site_resolution() ? " (located)" : "";
        return "`" + map.text.substr(begin, end - begin) + "`@" + std::to_string(begin) + resolution;
    }

    // Just the pointer is kept, so a source built at run time must outlive the Expansion.
    const char* src;
    // Filled while lexing, and used later by describe to get from spans back to text.
    tok::SourceMap map;
    TokenStream input_tokens;
    TokenStream output_tokens;
    std::vector<Entry> input;
    std::vector<Entry> output;
};

// Where a generated token must point. `located`: at an input token with call-site resolution;
// `located_closing`: so at the closing delimiter of an input group.
struct At {
    // Closing: an input group rebuilt, at its closing delimiter's span and its own opening one.
    enum Kind { CallSite, MixedCallSite, Input, Closing, Mixed, Located, LocatedClosing } kind;
    Path path;  // into the input
};
// These helpers keep the tables short. The two without a path refer to no input token, and
// expect_spans takes the empty path as the sign to skip the input lookup.
At call_site() { return {At::CallSite, {}}; }
At mixed_call_site() { return {At::MixedCallSite, {}}; }
At input(Path path) { return {At::Input, std::move(path)}; }
At closing(Path path) { return {At::Closing, std::move(path)}; }
At mixed(Path path) { return {At::Mixed, std::move(path)}; }
At located(Path path) { return {At::Located, std::move(path)}; }
// Combines two changes, the move to the closing delimiter and the switch to call-site resolution.
// It is the place for tokens that a method without a written return type gets at its `)`.
At located_closing(Path path) { return {At::LocatedClosing, std::move(path)}; }

// The span a token at `at` has, found in the input by `find`.
Span wanted(const At& at, Span input_span) {
    // Covers each kind of At. The input span is ignored for the two call-site kinds, so a caller
    // without an input token can pass anything.
    switch (at.kind) {
        case At::CallSite: return Span::call_site();
        case At::MixedCallSite: return Span::call_site().mixed_site_at();
        case At::Input: return input_span;
        case At::Closing: return input_span.closing();
        case At::Mixed: return input_span.mixed_site_at();
        case At::Located: return input_span.call_site_at();
        case At::LocatedClosing: return input_span.closing().call_site_at();
    }
    return Span::call_site();
}

struct SpanCase {
    // A path into the output, while the path inside `at` leads into the input. The two often
    // differ, as generated names are not found in the input.
    Path out;
    At at;
};

// Checks the output token at each case's path against the span it must have. A group is
// checked at both of its spans.
void expect_spans(const char* src, bool is_local, std::initializer_list<SpanCase> cases) {
    // One expansion serves all the cases. A case that cannot be located is recorded and skipped,
    // so that the others still report.
    Expansion e(src, is_local);
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(std::string(src) + "\n  output " + join(c.out));
        Opt<size_t> out = locate(e.output, c.out);
        if (!out) {
            ADD_FAILURE() << "no output token at " << join(c.out) << " in `" << tok::to_string(e.output_tokens) << "`";
            continue;
        }
        const Entry& got = e.output[*out];
        // The right value for a case without an input path. With a path, it is replaced once the
        // input token has been found.
        Span want = wanted(c.at, Span::call_site());
        Span want_open = want;
        if (!c.at.path.empty()) {
            Opt<size_t> in = locate(e.input, c.at.path);
            if (!in) {
                ADD_FAILURE() << "no input token at " << join(c.at.path);
                continue;
            }
            want = wanted(c.at, e.input[*in].span);
            // An input group that is kept or rebuilt must still open where it did in the source. A
            // generated group has the same span on both sides, so there the one expected value is
            // used twice.
            want_open = c.at.kind == At::Input || c.at.kind == At::Closing ? e.input[*in].open : want;
        }
        EXPECT_EQ(got.span, want) << "`" << got.text << "` is at " << e.describe(got.span) << ", want "
                                  << e.describe(want);
        // Mixed-site expectations are compared by the main span alone; for other kinds the opening
        // delimiter has to match as well.
        if (got.kind == TokenTree::Kind::Group && c.at.kind != At::Mixed) {
            EXPECT_EQ(got.open, want_open)
                << "opening `" << got.text << "` is at " << e.describe(got.open) << ", want " << e.describe(want_open);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Signature

TEST(ExpandSpans, SignatureOfAnImplMethod) {
    // The expected head reads `fn get<'life0, 'pinlift>(&'life0 self, x: u8)`. Parts that name the
    // elided lifetime point at the `&` that left it out, and parts added to the parameter list
    // point at the method's name. The first `u8` in both streams is the type of `x`, which is why
    // paths to the arrow begin there.
    expect_spans("impl Tr for S { async fn get(&self, x: u8) -> u8 { self.v + x } }", false,
                 {
                     {{"fn"}, input({"async"})},
                     // `<`, `>` and `'pinlift` added at the name; `'life0` named at the `&` of `&self`, in the
                     // parameters and the reference.
                     {{"fn", "get", "<"}, located({"get"})},
                     {{"fn", "get", "<", "pinlift", ">"}, located({"get"})},
                     {{"fn", "get", "<", "'"}, input({"&"})},
                     {{"fn", "get", "<", "life0"}, input({"&"})},
                     {{"fn", "get", "<", "life0", ","}, call_site()},
                     {{"fn", "get", "<", "life0", ",", "'"}, located({"get"})},
                     {{"fn", "get", "<", "life0", ",", "pinlift"}, located({"get"})},
                     {{"fn", "get", ">", "(", "&"}, input({"&"})},
                     {{"fn", "get", ">", "(", "&", "'"}, input({"&"})},
                     {{"fn", "get", ">", "(", "&", "life0"}, input({"&"})},
                     {{"fn", "get", ">", "(", "self"}, input({"self"})},
                     // The written arrow is kept; the future type stands for the written `u8`.
                     {{"u8", "-"}, input({"u8", "-"})},
                     {{"u8", "-", ">"}, input({"u8", "-", ">"})},
                     {{"u8", "-", ">", ":"}, located({"-", ">", "u8"})},
                     {{"Output", "=", "u8"}, input({"-", ">", "u8"})},
                     // where 'life0: 'pinlift, Self: 'pinlift
                     {{"where"}, located({"-", ">", "u8"})},
                     {{"where", "'"}, input({"&"})},
                     {{"where", "life0"}, input({"&"})},
                     {{"where", "life0", ":"}, input({"&"})},
                     {{"where", "life0", ":", "'"}, input({"&"})},
                     {{"where", "life0", ":", "pinlift"}, input({"&"})},
                     {{"where", "pinlift", ","}, located({"-", ">", "u8"})},
                     {{"where", "Self"}, located({"-", ">", "u8"})},
                     {{"where", "Self", ":"}, located({"-", ">", "u8"})},
                     {{"where", "Self", ":", "'"}, located({"-", ">", "u8"})},
                     {{"where", "Self", ":", "pinlift"}, located({"-", ">", "u8"})},
                 });
}

TEST(ExpandSpans, SignatureWithoutArrowOrGenerics) {
    expect_spans("trait Tr { async fn f(&self); }", false,
                 {
                     {{"fn"}, input({"async"})},
                     {{"fn", "f", "<"}, located({"f"})},
                     {{"fn", "f", "<", "pinlift", ">"}, located({"f"})},
                     // With no return type written, the arrow and the future type stand at the arguments' `)`.
                     {{"fn", "f", ">", "(", ")", "-"}, located_closing({"f", "("})},
                     {{"fn", "f", ">", "(", ")", "-", ">"}, located_closing({"f", "("})},
                     {{"fn", "f", ">", "(", ")", "-", ">", ":"}, located_closing({"f", "("})},
                     {{"Output", "=", "("}, call_site()},
                     {{"Output", "=", "(", ")", ">"}, located_closing({"f", "("})},
                     {{"where"}, located_closing({"f", "("})},
                 });
}

// The clause becomes `where Self: Sized, 'life0: 'pinlift, Self: 'pinlift`. The first two `Self`
// cases tell the halves apart: a path straight from `where` finds the written one, a path through
// `life0` and its comma the added one.
TEST(ExpandSpans, WrittenWhereClauseIsExtended) {
    expect_spans("trait Tr { async fn f(&self) where Self: Sized; }", false,
                 {
                     {{"where"}, input({"where"})},
                     {{"where", "Self"}, input({"where", "Self"})},
                     {{"where", "Sized"}, input({"Sized"})},
                     // Added predicates and their commas follow the written clause, at its last token.
                     {{"where", "Sized", ","}, located({"where", "Sized"})},
                     {{"where", "Sized", ",", "'"}, input({"&"})},
                     {{"where", "Sized", ",", "life0", ":", "pinlift", ","}, located({"where", "Sized"})},
                     {{"where", "Sized", ",", "life0", ":", "pinlift", ",", "Self"}, located({"where", "Sized"})},
                 });
}

// The predicates come in declaration order, `'a`, `'b`, `T`, `U`, and then the trait's own `'t`.
// The name `b` appears first as a bound of `'a`, so paths to the predicate of `'b` must pass `b`
// once before they reach it. A parameter without bounds keeps a trailing plus, as in `U: 'pinlift
// +`, which Rust's grammar allows.
TEST(ExpandSpans, OwnGenericParametersBoundAtTheirAnchor) {
    // 'a and T have a colon (the anchor); 'b and U have none (their own span is).
    expect_spans(
        "trait Tr<'t> { async fn g<'a: 'b, 'b, T: Clone, U>(x: &'t str, y: &'_ u8) -> R; }", false,
        {
            // Written brackets kept.
            {{"fn", "g", "<"}, input({"g", "<"})},
            {{"fn", "g", "<", "U", ">"}, input({"g", "<", "U", ">"})},
            // 'a: 'pinlift + 'b
            {{"where", "'"}, input({"g", "<", "'"})},
            {{"where", "a"}, input({"g", "<", "a"})},
            {{"where", "a", ":"}, input({"g", "<", "a", ":"})},
            {{"where", "a", ":", "'"}, input({"g", "<", "a", ":"})},
            {{"where", "a", ":", "pinlift"}, input({"g", "<", "a", ":"})},
            {{"where", "a", ":", "pinlift", "+"}, input({"g", "<", "a", ":"})},
            {{"where", "a", ":", "pinlift", "+", "'"}, input({"g", "<", "a", ":", "'"})},
            {{"where", "a", ":", "pinlift", "+", "b"}, input({"g", "<", "a", ":", "b"})},
            // 'b: 'pinlift +
            {{"where", "a", ":", "pinlift", "+", "b", ","}, located({"-", ">", "R"})},
            {{"where", "a", ":", "pinlift", "+", "b", ",", "'"}, input({"g", "<", "b", ",", "'"})},
            {{"where", "a", ":", "pinlift", "+", "b", ",", "b", ":"}, input({"g", "<", "b", ",", "'"})},
            {{"where", "a", ":", "pinlift", "+", "b", ",", "b", ":", "'"}, input({"g", "<", "b", ",", "'"})},
            {{"where", "a", ":", "pinlift", "+", "b", ",", "b", ":", "pinlift"}, input({"g", "<", "b", ",", "'"})},
            {{"where", "a", ":", "pinlift", "+", "b", ",", "b", ":", "pinlift", "+"}, input({"g", "<", "b", ",", "'"})},
            // T: 'pinlift + Clone
            {{"where", "T"}, input({"g", "<", "T"})},
            {{"where", "T", ":"}, input({"g", "<", "T", ":"})},
            {{"where", "T", ":", "'"}, input({"g", "<", "T", ":"})},
            {{"where", "T", ":", "pinlift"}, input({"g", "<", "T", ":"})},
            {{"where", "T", ":", "pinlift", "+"}, input({"g", "<", "T", ":"})},
            {{"where", "T", ":", "pinlift", "+", "Clone"}, input({"g", "<", "T", ":", "Clone"})},
            // U: 'pinlift +
            {{"where", "U"}, input({"g", "<", "U"})},
            {{"where", "U", ":"}, input({"g", "<", "U"})},
            {{"where", "U", ":", "'"}, input({"g", "<", "U"})},
            {{"where", "U", ":", "pinlift"}, input({"g", "<", "U"})},
            {{"where", "U", ":", "pinlift", "+"}, input({"g", "<", "U"})},
            // 't of the trait, named by `x`: 't: 'pinlift, all at the declared 't.
            {{"where", "U", ":", "pinlift", "+", ",", "'"}, input({"Tr", "<", "'"})},
            {{"where", "t"}, input({"Tr", "<", "t"})},
            {{"where", "t", ":"}, input({"Tr", "<", "'"})},
            {{"where", "t", ":", "'"}, input({"Tr", "<", "'"})},
            {{"where", "t", ":", "pinlift"}, input({"Tr", "<", "'"})},
            {{"where", "t", ":", "pinlift", ","}, located({"-", ">", "R"})},
            // '_ named 'life0 in place, in the parameters and in its predicate.
            {{"fn", "g", "<", "'", "life0"}, input({"y", ":", "&", "'"})},
            {{"fn", "g", "<", "life0", ","}, call_site()},
            {{"fn", "g", "<", "b", ",", "'"}, located({"g"})},
            {{"fn", "g", "<", "b", ",", "pinlift"}, located({"g"})},
            {{"y", ":", "&"}, input({"y", ":", "&"})},
            {{"y", ":", "&", "'"}, input({"y", ":", "&", "'"})},
            {{"y", ":", "&", "life0"}, input({"y", ":", "&", "'"})},
            {{"where", "life0"}, input({"y", ":", "&", "'"})},
            {{"where", "life0", ":"}, input({"y", ":", "&", "'"})},
            {{"where", "life0", ":", "'"}, input({"y", ":", "&", "'"})},
            {{"where", "life0", ":", "pinlift"}, input({"y", ":", "&", "'"})},
        });
}

// Here the new bound is added in the parameter list, giving `T: Clone + 'pinlift`, and not in the
// where-clause. A predicate there would still name `T` where its cfg had removed the parameter.
// The colon and the plus are made anew at the call site, while the written bound keeps its span.
TEST(ExpandSpans, ParametersWithAttributesKeepTheirBounds) {
    expect_spans("trait Tr { async fn c<#[cfg(y)] 'a: 'static, #[cfg(x)] T: Clone>(x: T, y: &'a u8); }", false,
                 {
                     {{"T"}, input({"T"})},
                     {{"T", ":"}, call_site()},
                     {{"T", ":", "Clone"}, input({"T", ":", "Clone"})},
                     {{"T", ":", "Clone", "+"}, call_site()},
                     {{"T", ":", "Clone", "+", "'"}, call_site()},
                     {{"T", ":", "Clone", "+", "pinlift"}, call_site()},
                     {{"cfg", "(", "y", ")", "]", "'"}, input({"cfg", "(", "y", ")", "]", "'"})},
                     {{"cfg", "(", "y", ")", "]", "a", ":"}, call_site()},
                     {{"cfg", "(", "y", ")", "]", "a", ":", "'"}, input({"a", ":", "'"})},
                     {{"cfg", "(", "y", ")", "]", "a", ":", "static", "+"}, call_site()},
                     {{"cfg", "(", "y", ")", "]", "a", ":", "static", "+", "'"}, call_site()},
                     {{"cfg", "(", "y", ")", "]", "a", ":", "static", "+", "pinlift"}, call_site()},
                 });
}

// The receiver counts as argument 0, so the patterns are 1 to 4. Numbers 1 and 2 leave part of the
// value unbound and become `__arg1` and `__arg2`; number 3 binds all of its parts and keeps its
// pattern, so there is no `__arg3`; number 4 is a bare `_` and becomes `__arg4`. Inside the
// future, the first two are bound to their own name again and then taken apart.
TEST(ExpandSpans, PositionalArgumentsInSignatureAndRebinding) {
    expect_spans(
        "impl Tr for S { async fn f(&self, (a, _): (u8, u8), (mut c, ..): (u8, u8), [mut e, mut g]: [u8; 2], _: u8) {} "
        "}",
        false,
        {
            // Signature: `__argI` at the pattern's first token, resolved at the mixed site.
            {{"fn", "__arg1"}, mixed({"self", ",", "("})},
            {{"fn", "__arg2"}, mixed({"self", ",", "(", "(", "("})},
            {{"fn", "__arg1", "mut"}, input({"(", "mut"})},
            {{"fn", "__arg4"}, mixed({"[", "]", "_"})},
            // A pattern that binds every part stays as written, without its `mut`s.
            {{"fn", "__arg2", "["}, input({"["})},
            {{"fn", "__arg2", "[", "e"}, input({"[", "mut", "e"})},
            {{"fn", "__arg2", "[", "e", ",", "g"}, input({"[", "mut", "e", "mut", "g"})},
            // let __arg1 = __arg1; let (a, _) = __arg1;
            {{"move", "{", "let", "_", "=", "&", "self"}, input({"self"})},
            {{"move", "self", ";", "let"}, call_site()},
            {{"move", "self", ";", "let", "__arg1"}, mixed({"self", ",", "("})},
            {{"move", "self", ";", "let", "__arg1", "="}, call_site()},
            {{"move", "self", ";", "let", "__arg1", "=", "__arg1"}, mixed({"self", ",", "("})},
            {{"move", "self", ";", "let", "__arg1", "=", "__arg1", ";"}, call_site()},
            {{"move", "__arg1", ";", "let", "("}, input({"self", ",", "("})},
            {{"move", "__arg1", ";", "let", "(", "a"}, input({"(", "a"})},
            {{"move", "a", "_", ")", "="}, call_site()},
            {{"move", "a", "_", ")", "=", "__arg1"}, mixed({"self", ",", "("})},
            // let __arg2 = __arg2; let (mut c, ..) = __arg2;
            {{"move", "__arg1", "__arg1", "__arg2"}, mixed({"self", ",", "(", "(", "("})},
            {{"move", "__arg1", "__arg1", "__arg2", "let", "(", "mut"}, input({"(", "mut"})},
            {{"move", "c", ")", "=", "__arg2"}, mixed({"self", ",", "(", "(", "("})},
            // let (mut e, mut g,) = (e, g,);
            {{"move", "c", ")", "=", "__arg2", ";", "let"}, call_site()},
            {{"move", "c", ")", "=", "__arg2", ";", "let", "("}, call_site()},
            {{"move", "c", ")", "=", "__arg2", ";", "let", "(", "mut"}, input({"[", "mut"})},
            {{"move", "c", ")", "=", "__arg2", ";", "let", "(", "mut", "e"}, input({"[", "mut", "e"})},
            {{"move", "c", ")", "=", "__arg2", ";", "let", "(", "mut", "e", ","}, call_site()},
            {{"move", "mut", "g", ",", ")", "=", "(", "e"}, input({"[", "mut", "e"})},
            {{"move", "mut", "g", ",", ")", "=", "(", "e", ",", "g"}, input({"[", "mut", "e", "mut", "g"})},
            // let __arg4 = __arg4;
            {{"move", "mut", "g", "g", ";", "let", "__arg4"}, mixed({"[", "]", "_"})},
            {{"move", "mut", "g", "g", ";", "let", "__arg4", "=", "__arg4"}, mixed({"[", "]", "_"})},
        });
}

// The patterns start with different kinds of token: a group, a punctuation mark, an underscore and
// a name. The number 7 is arbitrary and shows up just in the generated name.
TEST(ExpandSpans, PositionalNameIsTheFirstTokenOfAnyPattern) {
    struct Case {
        const char* pat;
        const char* first;  // text of the pattern's first input token
    } cases[] = {
        {"(a, b)", "("}, {"&x", "&"}, {"_", "_"}, {"S { a, .. }", "S"}, {"[a, ..]", "["}, {"x @ 1..=2", "x"},
    };
    for (const Case& c : cases) {
        tok::SourceMap map;
        TokenStream tokens = lex_ok(c.pat, map);
        syntax::Parser p(tokens);
        Result<syntax::Pat> pat = syntax::parse_pat(p);
        ASSERT_TRUE(pat.ok()) << c.pat;
        // Checks the table itself, so that a wrong idea of the first token fails here and not in
        // the span comparison.
        ASSERT_EQ(flat(tokens).front().text, c.first) << c.pat;
        tok::Ident name = positional_arg(7, pat.value());
        EXPECT_EQ(name.text, "__arg7") << c.pat;
        EXPECT_FALSE(name.raw) << c.pat;
        // For a pattern that starts with a group, such as `(a, b)`, the span taken is that of the
        // whole group. Mixed-site resolution keeps a local called `__arg7` in the user's code
        // apart from the generated one.
        EXPECT_EQ(name.span, tokens.front().span.mixed_site_at()) << c.pat;
    }
}

// ---------------------------------------------------------------------------------------------
// Body

TEST(ExpandSpans, TypedBodyOfAnImplMethod) {
    // The future's block has four parts in order: an `if let` on a `None`, the rebinding of the
    // receiver and the arguments, the user's body stored in `__ret`, and `__ret` as the tail. The
    // first part never runs, since its value is `None`, but its `return` tells the compiler the
    // output type before the body is checked. Later paths start from `return`, which takes them
    // past the `let` of that `if let`.
    expect_spans(
        "impl Tr for S { async fn get(&self, x: u8) -> u8 { self.v + x } }", false,
        {
            // The method body keeps its braces; the wrapper is at the `async` keyword.
            {{"where", "pinlift", "{"}, input({"-", ">", "u8", "{"})},
            {{"where", "{", "Box"}, input({"async"})},
            {{"where", "{", "Box", ":"}, input({"async"})},
            {{"where", "{", "Box", ":", ":"}, input({"async"})},
            {{"where", "{", "pin"}, input({"async"})},
            {{"where", "{", "pin", "("}, input({"async"})},
            {{"where", "{", "pin", "(", "async"}, input({"async"})},
            {{"where", "{", "move"}, input({"async"})},
            {{"where", "{", "move", "{"}, input({"async"})},
            // if let Some(__ret) = None::<u8> { #[allow(unreachable_code)] return __ret; }: the
            // written return type, but the lint attribute.
            {{"move", "{", "if"}, located({"-", ">", "u8"})},
            {{"move", "{", "if", "let"}, located({"-", ">", "u8"})},
            {{"move", "{", "if", "let", ":"}, located({"-", ">", "u8"})},
            {{"move", "{", "if", "let", "core"}, located({"-", ">", "u8"})},
            {{"move", "{", "if", "let", "option"}, located({"-", ">", "u8"})},
            {{"move", "{", "if", "let", "Option"}, located({"-", ">", "u8"})},
            {{"move", "{", "Some"}, located({"-", ">", "u8"})},
            {{"move", "{", "Some", "("}, located({"-", ">", "u8"})},
            {{"move", "{", "Some", "(", "__ret"}, mixed({"-", ">", "u8"})},
            {{"move", "{", "Some", "(", ")", "="}, located({"-", ">", "u8"})},
            {{"move", "{", "None"}, located({"-", ">", "u8"})},
            {{"move", "{", "None", ":"}, located({"-", ">", "u8"})},
            {{"move", "{", "None", "<"}, located({"-", ">", "u8"})},
            {{"move", "{", "None", "<", "u8"}, input({"-", ">", "u8"})},
            {{"move", "{", "None", "<", "u8", ">"}, located({"-", ">", "u8"})},
            {{"move", "{", "None", "{"}, located({"-", ">", "u8"})},
            {{"move", "{", "None", "{", "#"}, call_site()},
            {{"move", "{", "None", "{", "#", "["}, call_site()},
            {{"move", "{", "None", "{", "#", "[", "allow"}, call_site()},
            {{"move", "{", "None", "{", "#", "[", "allow", "("}, call_site()},
            {{"move", "{", "None", "{", "#", "[", "allow", "(", "unreachable_code"}, call_site()},
            {{"move", "{", "return"}, located({"-", ">", "u8"})},
            {{"move", "{", "return", "__ret"}, mixed({"-", ">", "u8"})},
            {{"move", "{", "return", "__ret", ";"}, located({"-", ">", "u8"})},
            // let _ = &self;
            {{"return", "let"}, call_site()},
            {{"return", "let", "_"}, call_site()},
            {{"return", "let", "_", "=", "&"}, call_site()},
            {{"return", "let", "_", "=", "&", "self"}, input({"self"})},
            {{"return", "let", "_", "=", "&", "self", ";"}, call_site()},
            // let x = x;
            {{"return", "self", "let", "x"}, input({"x"})},
            {{"return", "self", "let", "x", "=", "x"}, input({"x"})},
            // let __ret: u8 = { self.v + x };
            {{"return", "let", "x", "let"}, call_site()},
            {{"return", "let", "x", "let", "__ret"}, mixed_call_site()},
            {{"return", "let", "x", "let", "__ret", ":"}, call_site()},
            {{"return", "let", "x", "let", "__ret", ":", "u8"}, input({"-", ">", "u8"})},
            {{"return", "let", "x", "let", "__ret", ":", "u8", "="}, call_site()},
            {{"return", "let", "x", "let", "__ret", ":", "u8", "=", "{"}, closing({"-", ">", "u8", "{"})},
            {{"return", "let", "x", "let", "__ret", ":", "u8", "=", "{", "self"}, input({"u8", "{", "self"})},
            {{"return", "let", "x", "let", "__ret", ":", "u8", "=", "{", "self", "."}, input({"u8", "{", "self", "."})},
            {{"return", "let", "x", "let", "__ret", ":", "u8", "=", "{", "v", "+", "x"}, input({"+", "x"})},
            {{"v", "+", "x", "}", ";"}, call_site()},
            // #[allow(unreachable_code)] __ret
            {{"v", "+", "x", "}", ";", "#"}, call_site()},
            {{"v", "+", "x", "}", ";", "#", "["}, call_site()},
            {{"v", "+", "x", "}", ";", "#", "[", "allow", "(", "unreachable_code"}, call_site()},
            {{"v", "+", "x", "}", ";", "#", "[", "allow", "(", "unreachable_code", ")", "]", "__ret"},
             mixed_call_site()},
        });
}

// The braces rebuilt around a body's statements: at the body's `}` when the statements end
// unfinished (the compiler's syntax error there is then the one it reported on the item), else
// at the whole body (where it reports a missing tail).
TEST(ExpandSpans, BodyBracesAtTheClosingBraceWhenTheStatementsEndUnfinished) {
    struct Case {
        const char* body;
        // A final `;`, an item or an `if`/`else` block counts as finished, and so does an empty
        // body. A plain tail such as `self.0` counts as unfinished, and so does `let v = { 1 }`:
        // its last token is a brace group, but the `let` still lacks its semicolon.
        bool at_closing;
    };
    const Case cases[] = {
        {"{}", false},
        {"{ let n = self.0; }", false},
        {"{ if c { 1 } else { 2 } }", false},
        {"{ fn inner() {} }", false},
        {"{ self.0 }", true},
        {"{ let n = self.0.len(). }", true},
        {"{ self. }", true},
        {"{ let v = }", true},
        {"{ let v = self.0 }", true},
        {"{ let v = { 1 } }", true},
        {"{ Self:: }", true},
    };
    for (const Case& c : cases) {
        // Held in a named string, because Expansion stores the pointer and reads the source
        // through it later.
        const std::string src = std::string("impl Tr for S { async fn f(&self) -> u8 ") + c.body + " }";
        Expansion e(src.c_str());
        Opt<size_t> in = locate(e.input, {"u8", "{"});
        // The greedy search starts at the `__ret` in `Some(__ret)` and the `u8` in `None::<u8>`,
        // then takes the `=` of `let _ = &self`. The next opening brace after that is the rebuilt
        // body, so the path still ends at the right entry.
        Opt<size_t> out = locate(e.output, {"__ret", ":", "u8", "=", "{"});
        ASSERT_TRUE(in && out) << src;
        const Span whole = e.input[*in].span;
        EXPECT_EQ(e.output[*out].span, c.at_closing ? whole.closing() : whole) << src;
        // The opening brace stays where it was written in both cases; what varies is the span of
        // the whole group.
        EXPECT_EQ(e.output[*out].open, e.input[*in].open) << src;
    }
}

// A unit method gets a shorter block: there is no `if let` in front and no `__ret` at the end, and
// the body is bound as `let _: () = {};`. The first token in the block is therefore the `#` copied
// from the parameter. That copy matters, because where cfg removes `y` from the signature, a `let
// y = y;` left behind would not compile. The words `mut` and `ref` move into the rebinding with
// their own spans.
TEST(ExpandSpans, UnitBodyAndArgumentRebindings) {
    expect_spans("impl Tr for S { async fn f(#[cfg(x)] y: u8, mut z: u8, ref w: u8) {} }", false,
                 {
                     // #[cfg(x)] let y = y;
                     {{"move", "{", "#"}, input({"#"})},
                     {{"move", "{", "#", "["}, input({"#", "["})},
                     {{"move", "{", "cfg"}, input({"cfg"})},
                     {{"move", "{", "cfg", "("}, input({"cfg", "("})},
                     {{"move", "{", "cfg", "(", "x"}, input({"cfg", "(", "x"})},
                     {{"move", "{", "]", "let"}, call_site()},
                     {{"move", "{", "]", "let", "y"}, input({"y"})},
                     {{"move", "{", "]", "let", "y", "="}, call_site()},
                     {{"move", "{", "]", "let", "y", "=", "y"}, input({"y"})},
                     {{"move", "{", "]", "let", "y", "=", "y", ";"}, call_site()},
                     // let mut z = z; let ref w = w;
                     {{"move", "{", "mut"}, input({"mut"})},
                     {{"move", "{", "mut", "z"}, input({"z"})},
                     {{"move", "{", "mut", "z", "=", "z"}, input({"z"})},
                     {{"move", "{", "ref"}, input({"ref"})},
                     {{"move", "{", "ref", "w"}, input({"w"})},
                     {{"move", "{", "ref", "w", "=", "w"}, input({"w"})},
                     // let _: () = {};
                     {{"move", "{", "ref", "w", ";", "let"}, call_site()},
                     {{"move", "{", "ref", "w", ";", "let", "_"}, call_site()},
                     {{"move", "{", "ref", "w", ";", "let", "_", ":"}, call_site()},
                     {{"move", "{", "ref", "w", ";", "let", "_", ":", "("}, call_site()},
                     {{"move", "{", "ref", "w", ";", "let", "_", ":", "(", ")", "="}, call_site()},
                     {{"move", "{", "ref", "w", ";", "let", "_", ":", "(", ")", "=", "{"}, input({")", "{"})},
                     {{"move", "{", "ref", "w", ";", "let", "_", ":", "(", ")", "=", "{", "}", ";"}, call_site()},
                 });
}

// The future takes the receiver as written, `mut` included, and the body keeps every `self`.
TEST(ExpandSpans, TheFutureOwnsTheReceiverAsWritten) {
    // The receivers are by value, by reference, boxed and shared. Each body uses `self` once as an
    // expression and once inside a macro call, whose contents are mere tokens that a rewrite of
    // expressions would not reach.
    const char* const cases[] = {
        "trait Tr { async fn f(mut self) { self.g(); m!(self); } }",
        "impl Tr for S { async fn f(&mut self) { self.g(); m!(self); } }",
        "impl Tr for S { async fn f(mut self: Box<Self>) { self.g(); m!(self); } }",
        "impl Tr for S { async fn f(&self) { self.g(); m!(self); } }",
        "trait Tr { async fn f(self: Arc<Self>) { self.g(); m!(self); } }",
    };
    for (const char* src : cases) {
        expect_spans(
            src, false,
            {
                {{"fn", "f", "self"}, input({"self"})},
                {{"move", "{", "let", "_", "=", "&"}, call_site()},
                {{"move", "{", "let", "_", "=", "&", "self"}, input({"self"})},
                {{"let", "_", ":", "(", ")", "=", "{", "self"}, input({")", "{", "self"})},
                {{"let", "_", ":", "(", ")", "=", "{", "self", "m", "!", "(", "self"}, input({"m", "!", "(", "self"})},
            });
        // Two of the sources have no `mut`, and a path that leads nowhere counts as a failure, so
        // this case is added just where the word is written.
        if (std::string_view(src).find("mut") != std::string_view::npos) {
            expect_spans(src, false, {{{"fn", "f", "mut"}, input({"mut"})}});
        }
    }
}

// Rust does not accept `impl Display` in the type of a `let` or in `None::<..>`, so both places in
// the body use `_` and leave the type to inference. The associated type in the signature may keep
// the written form. The underscore sits at the word `impl`, and the rest of the type keeps its
// spans.
TEST(ExpandSpans, ImplTraitInTheReturnTypeBecomesInferAtItsImpl) {
    expect_spans("impl Tr for S { async fn f(&self) -> Vec<impl Display> { vec![] } }", false,
                 {
                     // The signature's copy is the written type.
                     {{"Output", "=", "Vec"}, input({"-", ">", "Vec"})},
                     {{"Output", "=", "Vec", "<", "impl"}, input({"<", "impl"})},
                     {{"Output", "=", "Vec", "<", "impl", "Display"}, input({"Display"})},
                     // In the body `impl Display` is `_` at the `impl`.
                     {{"None", "<", "Vec"}, input({"-", ">", "Vec"})},
                     {{"None", "<", "Vec", "<"}, input({"-", ">", "Vec", "<"})},
                     {{"None", "<", "Vec", "<", "_"}, input({"<", "impl"})},
                     {{"None", "<", "Vec", "<", "_", ">"}, input({"Display", ">"})},
                     {{"return", "__ret", "let", "__ret", ":", "Vec"}, input({"-", ">", "Vec"})},
                     {{"return", "__ret", "let", "__ret", ":", "Vec", "<", "_"}, input({"<", "impl"})},
                     {{"return", "__ret", "let", "__ret", ":", "Vec", "<", "_", ">"}, input({"Display", ">"})},
                 });
}

// ---------------------------------------------------------------------------------------------
// Whole regions at the call site

// The index just past the end of the region starting at `begin`: the first entry at the same
// depth that `stop` accepts.
template <class Stop>
size_t region_end(const std::vector<Entry>& entries, size_t begin, Stop stop) {
    // The depth is taken from the starting entry, so a `{` or `where` inside a nested group does
    // not end the region. If nothing matches, the result is the end of the list; if the first
    // entry matches, the region is empty.
    const int depth = entries[begin].depth;
    size_t i = begin;
    while (i < entries.size() && !(entries[i].depth == depth && stop(entries[i]))) ++i;
    return i;
}

// What can follow a return type: a where-clause, the semicolon of a declaration or the opening
// brace of a body.
bool ends_signature(const Entry& e) { return e.text == "where" || e.text == ";" || (e.text == "{" && !e.closing); }

// The span a diagnostic about a flattened entry points at: a group's closing entry is its
// closing delimiter.
Span entry_location(const Entry& entry) { return entry.closing ? entry.span.closing() : entry.span; }

// Looks at the complete type after the arrow and not at picked tokens. The written type in the
// middle keeps its own spans, the generated tokens before it take the span of its first token, and
// those after it take the span of its last. With no type written, both ends are the closing
// parenthesis of the arguments.
TEST(ExpandSpans, FutureTypeStandsForTheWrittenReturnType) {
    struct Case {
        const char* src;
        bool is_local;
        // Counted in flattened entries, where a group gives two: `Vec<impl Display>` is 5, `&'t
        // str` is 4 because the apostrophe is a token of its own, and `Result<(), E>` is 7 with
        // both parentheses counted.
        size_t ret_tokens;  // entries of the written return type; 0 when none is written
    } cases[] = {
        {"impl Tr for S { async fn get(&self) -> u8 { 1 } }", false, 1},
        {"trait Tr { async fn f(&self); }", false, 0},
        {"impl Tr for S { async fn f(&self) -> Vec<impl Display> { vec![] } }", false, 5},
        {"trait Tr<'t> { async fn f(&self) -> &'t str; }", true, 4},
        {"trait Tr { async fn f(&self) -> Result<(), E> where Self: Sized; }", false, 7},
        {"trait Tr { async fn f(&self) -> (u8, String); }", false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        Expansion e(c.src, c.is_local);
        // The arrow: the written one, else one at the arguments' closing parenthesis, `-` joint to `>`.
        Opt<size_t> arrow_out = locate(e.output, {")", "-"});
        ASSERT_TRUE(arrow_out);
        // Not found when no return type is written, so it may be dereferenced only where
        // ret_tokens is not 0.
        Opt<size_t> arrow_in = locate(e.input, {")", "-"});
        // The methods are called `f` or `get`, so the second name is tried when the first is not
        // found.
        Opt<size_t> args_close = locate(e.input, {"f", "(", ")"});
        if (!args_close) args_close = locate(e.input, {"get", "(", ")"});
        ASSERT_TRUE(args_close);
        const Span no_type = entry_location(e.input[*args_close]).call_site_at();
        // Tokens before the written type stand for its first token, those after it for its last.
        const Span lead = c.ret_tokens ? e.input[*arrow_in + 2].span.call_site_at() : no_type;
        // The last entry of the type is at arrow + 1 + ret_tokens: for `Vec<impl Display>` that is
        // arrow + 6, its `>`. For `(u8, String)` it is the closing parenthesis, for which
        // entry_location gives the closing delimiter and not the whole group.
        const Span trail =
            c.ret_tokens ? entry_location(e.input[*arrow_in + 1 + c.ret_tokens]).call_site_at() : no_type;
        EXPECT_EQ(e.output[*arrow_out].span, c.ret_tokens ? e.input[*arrow_in].span : no_type);
        EXPECT_EQ(e.output[*arrow_out].spacing, Spacing::Joint);
        EXPECT_EQ(e.output[*arrow_out + 1].text, ">");
        EXPECT_EQ(e.output[*arrow_out + 1].span, c.ret_tokens ? e.input[*arrow_in + 1].span : no_type);

        // Starts after both halves of the arrow, which have been checked above.
        const size_t begin = *arrow_out + 2;
        const size_t end = region_end(e.output, begin, ends_signature);
        Opt<size_t> eq = locate(e.output, {"Output", "="});
        ASSERT_TRUE(eq);
        const size_t ret_begin = *eq + 1;
        const size_t ret_end = ret_begin + (c.ret_tokens ? c.ret_tokens : 2);  // `()` made anew: two entries
        for (size_t i = begin; i < end; ++i) {
            const Entry& got = e.output[i];
            if (i >= ret_begin && i < ret_end) {
                // The written type as it is; `()` made anew at the call site.
                const Span want = c.ret_tokens ? e.input[*arrow_in + 2 + (i - ret_begin)].span : Span::call_site();
                const Span want_open = c.ret_tokens ? e.input[*arrow_in + 2 + (i - ret_begin)].open : Span::call_site();
                EXPECT_EQ(got.span, want) << "return type token `" << got.text << "` at " << e.describe(got.span);
                EXPECT_EQ(got.open, want_open) << got.text;
                continue;
            }
            // What remains is generated, and its position relative to the written type decides
            // which end it points at.
            const Span want = i < ret_begin ? lead : trail;
            EXPECT_EQ(got.span, want) << "`" << got.text << "` at " << e.describe(got.span) << ", want "
                                      << e.describe(want);
        }
        EXPECT_EQ(e.output[end - 1].text, ">");
        EXPECT_EQ(e.output[ret_end].text, ">");  // closes `Future<`
        // A plus after the closing bracket shows that further bounds follow the Future bound, with
        // is_local set as well as without.
        EXPECT_EQ(e.output[ret_end + 1].text, "+");
    }
}

TEST(ExpandSpans, SelfPredicateStandsWhereTheWhereClauseEnds) {
    // The bound on `Self` depends on how the future holds it. A default body that borrows `self`
    // needs `Sync`, one that owns it needs `Send`, and `Arc<Self>` needs both, because an Arc is
    // Send only when its content is both. Nothing but the lifetime is asked for when the trait
    // already has `Sync` as a supertrait, when the method has no body, or in an impl.
    struct Case {
        const char* src;
        const char* predicate;
        At at;  // the last token of the return type or written where-clause, else the arguments' `)`
    } cases[] = {
        {"trait Tr { async fn f(&self) {} }", "Self : : : core : : marker : : Sync + ' pinlift",
         located_closing({"f", "("})},
        {"trait Tr { async fn f(self) {} }", "Self : : : core : : marker : : Send + ' pinlift",
         located_closing({"f", "("})},
        {"trait Tr { async fn f(self: Arc<Self>) -> Vec<u8> {} }",
         "Self : : : core : : marker : : Sync + : : core : : marker : : Send + ' pinlift",
         located({"Vec", "<", "u8", ">"})},
        {"trait Tr: Sync { async fn f(&self) -> u8 {} }", "Self : ' pinlift", located({"-", ">", "u8"})},
        {"trait Tr { async fn f(&self) -> u8 where Self: Sized; }", "Self : ' pinlift", located({"Sized"})},
        {"impl Tr for S { async fn f(&self) {} }", "Self : ' pinlift", located_closing({"f", "("})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        Expansion e(c.src);
        // Tries first for a `Self` that follows another added predicate, which takes it past a
        // written `Self: Sized`. A method that takes `self` by value has no `'life0` predicate, so
        // there `Self` comes directly after `where`.
        Opt<size_t> begin = locate(e.output, {"where", "pinlift", ",", "Self"});
        if (!begin) begin = locate(e.output, {"where", "Self"});
        Opt<size_t> at = locate(e.input, c.at.path);
        ASSERT_TRUE(begin && at);
        const Span want = wanted(c.at, e.input[*at].span);
        const size_t end = region_end(e.output, *begin, ends_signature);
        std::string text;
        // Checks the span of each token in the region and joins the texts with spaces, which is
        // why the expected strings show `Self: ::core` as `Self : : : core`.
        for (size_t i = *begin; i < end; ++i) {
            text += (text.empty() ? "" : " ") + e.output[i].text;
            EXPECT_EQ(e.output[i].span, want) << "`" << e.output[i].text << "` at " << e.describe(e.output[i].span);
        }
        EXPECT_EQ(text, c.predicate);
        // When the predicate is the first one, the entry before it is the `where` keyword, which
        // has to be at the same place.
        EXPECT_EQ(e.output[*begin - 1].span, want) << "the comma before the predicate";
    }
}

// ---------------------------------------------------------------------------------------------
// Attributes

const std::set<std::string> kLintsWithBody = {
    "elided_named_lifetimes",
    "clippy::async_yields_async",
    "clippy::diverging_sub_expression",
    "clippy::let_unit_value",
    "clippy::needless_arbitrary_self_type",
    "clippy::no_effect_underscore_binding",
    "clippy::shadow_same",
    "clippy::type_complexity",
    "clippy::type_repetition_in_bounds",
    "clippy::used_underscore_binding",
};
// These three are also in the list above. A declaration has no generated statements, so a lint
// such as `clippy::shadow_same`, which a rebinding like `let x = x;` would set off, is not needed
// here.
const std::set<std::string> kLintsWithoutBody = {"elided_named_lifetimes", "clippy::type_complexity",
                                                 "clippy::type_repetition_in_bounds"};

// Lives in the unnamed namespace, so it does not clash with the function of the same name in the
// entry tests.
void expect_all_call_site(const TokenStream& ts) {
    for (const TokenTree& t : ts) {
        EXPECT_EQ(t.span, Span::call_site()) << t.text;
        if (!t.is_group()) continue;
        EXPECT_EQ(t.open_span, Span::call_site());
        expect_all_call_site(t.stream);
    }
}

// `#[allow(a, clippy::b, ...)]` exactly: the lints it names, each once, in a well-formed list.
std::vector<std::string> allowed_lints(const TokenStream& attr) {
    // A small strict parser for the one form the expansion may write. On a malformed attribute it
    // records a failure and returns the lints read so far, so callers can go on and compare.
    std::vector<std::string> lints;
    if (attr.size() != 2 || !attr[0].is_punct('#') || attr[0].spacing != Spacing::Alone ||
        !attr[1].is_group(Delimiter::Bracket)) {
        ADD_FAILURE() << "not `#[...]`: " << tok::to_string(attr);
        return lints;
    }
    // By now the attribute is known to be exactly `#` and one bracket group, so both indices
    // exist.
    const TokenStream& inner = attr[1].stream;
    if (inner.size() != 2 || !inner[0].is_ident("allow") || !inner[1].is_group(Delimiter::Parenthesis)) {
        ADD_FAILURE() << "not `allow(...)`: " << tok::to_string(attr);
        return lints;
    }
    const TokenStream& list = inner[1].stream;
    size_t i = 0;
    while (i < list.size()) {
        if (!list[i].is_ident()) {
            ADD_FAILURE() << "expected a lint at " << i << ": " << tok::to_string(list);
            return lints;
        }
        std::string lint = tok::str(list[i].text);
        ++i;
        // A colon after the name starts a path. At `clippy::shadow_same`, `i` stands on the first
        // colon, the second is at `i + 1` and the name at `i + 2`, so adding 3 moves past the
        // path.
        if (i < list.size() && list[i].is_punct(':')) {
            // A list that ends inside a path is refused before `i + 2` is read.
            if (i + 2 >= list.size()) {
                ADD_FAILURE() << "a path cut short: " << tok::to_string(list);
                return lints;
            }
            EXPECT_EQ(lint, "clippy");
            EXPECT_EQ(list[i].spacing, Spacing::Joint) << lint;
            EXPECT_TRUE(list[i + 1].is_punct(':')) << lint;
            EXPECT_EQ(list[i + 1].spacing, Spacing::Alone) << lint;
            EXPECT_TRUE(list[i + 2].is_ident()) << lint;
            lint += "::" + list[i + 2].text;
            i += 3;
        }
        lints.push_back(lint);
        // A list may end after a lint, and the check after the comma refuses one that ends there
        // instead. An empty list does not enter the loop and gives no lints.
        if (i == list.size()) break;
        EXPECT_TRUE(list[i].is_punct(',')) << "after " << lint;
        EXPECT_EQ(list[i].spacing, Spacing::Alone) << "after " << lint;
        ++i;
        EXPECT_LT(i, list.size()) << "trailing comma after " << lint;
    }
    return lints;
}

TEST(ExpandAttributes, LintSuppressionIsExactAndAtTheCallSite) {
    struct Case {
        syntax::Attribute attr;
        const std::set<std::string>* lints;
    } cases[] = {{lint_suppress_with_body(), &kLintsWithBody}, {lint_suppress_without_body(), &kLintsWithoutBody}};
    for (const Case& c : cases) {
        const TokenStream tokens = syntax::to_tokens(c.attr);
        expect_all_call_site(tokens);
        std::vector<std::string> lints = allowed_lints(tokens);
        EXPECT_EQ(std::set<std::string>(lints.begin(), lints.end()), *c.lints);
        // Sets hide repeats, so the sizes are compared as well: a lint listed twice would pass the
        // line above and fail here.
        EXPECT_EQ(lints.size(), c.lints->size()) << "a lint named twice";
    }
}

// The `#[...]` run just before `fn NAME` in a trait or impl body.
TokenStream attributes_before(const TokenStream& body, const std::string& name) {
    TokenStream attrs;
    // Written as `i + 1 < size` so that an empty body ends the loop at once; `size - 1` would wrap
    // around.
    for (size_t i = 0; i + 1 < body.size(); ++i) {
        if (!body[i].is_ident("fn") || !body[i + 1].is_ident(name)) continue;
        // Steps back two trees at a time over `#` and its bracket group. With two attributes in
        // front, `fn` is at 4 and begin goes to 2 and then 0. A qualifier between the attributes
        // and `fn` would end the walk immediately, so this works for plain methods. If the name
        // occurs twice, the last one wins.
        size_t begin = i;
        while (begin >= 2 && body[begin - 2].is_punct('#') && body[begin - 1].is_group(Delimiter::Bracket)) begin -= 2;
        attrs.assign(body.begin() + static_cast<std::ptrdiff_t>(begin), body.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return attrs;
}

// None of the sources has attributes of its own, so whatever stands before the method was
// generated and must be at the call site throughout. The three cases are a trait declaration, a
// trait method with a body and an impl method.
TEST(ExpandAttributes, EachRewrittenMethodGainsItsAttributesAtTheCallSite) {
    struct Case {
        const char* src;
        const char* method;
        bool in_trait;
        const std::set<std::string>* lints;
    } cases[] = {
        {"trait Tr { async fn a(&self); }", "a", true, &kLintsWithoutBody},
        {"trait Tr { async fn b(&self) {} }", "b", true, &kLintsWithBody},
        {"impl Tr for S { async fn c(&self) {} }", "c", false, &kLintsWithBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        Expansion e(c.src);
        ASSERT_FALSE(e.output_tokens.empty());
        // The item's body is its last top-level tree, which is why an empty output is ruled out
        // first.
        const TokenTree& body = e.output_tokens.back();
        ASSERT_TRUE(body.is_group(Delimiter::Brace));
        TokenStream attrs = attributes_before(body.stream, c.method);
        expect_all_call_site(attrs);
        // Where the compiler does not warn of an unused future, the trait's methods do.
        const bool must_use = c.in_trait && !kCompilerWarnsOfUnusedFutures;
        // An attribute is two trees, so 4 means `must_use` and `allow`, and 2 means `allow` alone.
        ASSERT_EQ(attrs.size(), must_use ? 4u : 2u) << tok::to_string(attrs);
        if (must_use) {
            EXPECT_TRUE(attrs[0].is_punct('#') && attrs[0].spacing == Spacing::Alone);
            ASSERT_TRUE(attrs[1].is_group(Delimiter::Bracket));
            EXPECT_EQ(tok::to_string(attrs[1].stream),
                      "must_use = \"futures do nothing unless you `.await` or poll them\"");
            // Removes the `must_use` attribute, because allowed_lints accepts exactly one
            // attribute.
            attrs.erase(attrs.begin(), attrs.begin() + 2);
        }
        std::vector<std::string> lints = allowed_lints(attrs);
        EXPECT_EQ(std::set<std::string>(lints.begin(), lints.end()), *c.lints);
    }
}

// A lint the user expects on the method or its item, in `#[expect]` or through `#[cfg_attr]`,
// is left out of the method's `allow`, which is left out whole when nothing remains; a receiver
// the future owns and may assign to adds `unused_assignments`.
TEST(ExpandAttributes, TheAllowLeavesOutWhatTheUserExpects) {
    struct Case {
        const char* src;
        bool body;             // the list of a method with a body, else of a declaration
        const char* left_out;  // lints of that list not allowed, separated by spaces
        const char* added;     // allowed besides
    } cases[] = {
        {"impl Tr for S { #[expect(clippy::type_complexity, reason = \"r\")] async fn c(&self) {} }", true,
         "clippy::type_complexity", ""},
        {"#[expect(clippy::shadow_same)] impl Tr for S { async fn c(&self) {} }", true, "clippy::shadow_same", ""},
        {"#[cfg_attr(x, allow(clippy::let_unit_value), expect(clippy::let_unit_value))] trait Tr { async fn c(&self) {} }",
         true, "clippy::let_unit_value", ""},
        {"trait Tr { #[cfg_attr(x, expect(clippy::type_complexity))] async fn c(&self); }", false,
         "clippy::type_complexity", ""},
        {"#[expect(elided_named_lifetimes, clippy::type_complexity)] trait Tr { "
         "#[expect(clippy::type_repetition_in_bounds)] async fn c(&self); }",
         false, "elided_named_lifetimes clippy::type_complexity clippy::type_repetition_in_bounds", ""},
        {"impl Tr for S { #[allow(clippy::type_complexity)] async fn c(&self) {} }", true, "", ""},
        {"impl Tr for S { async fn c(mut self) {} }", true, "", "unused_assignments"},
        {"trait Tr { async fn c(mut self: Box<Self>) {} }", true, "", "unused_assignments"},
        {"impl Tr for S { #[expect(unused_assignments)] async fn c(mut self) {} }", true, "", ""},
        {"impl Tr for S { async fn c(&mut self) {} }", true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        // Works on a copy of the full list, then takes out and adds what the case names. An empty
        // string yields no words, so that column changes nothing.
        std::set<std::string> want = c.body ? kLintsWithBody : kLintsWithoutBody;
        std::istringstream left_out(c.left_out);
        for (std::string lint; left_out >> lint;) want.erase(lint);
        std::istringstream added(c.added);
        for (std::string lint; added >> lint;) want.insert(lint);

        Expansion e(c.src);
        ASSERT_FALSE(e.output_tokens.empty());
        const TokenStream attrs = attributes_before(e.output_tokens.back().stream, "c");
        std::set<std::string> allowed;
        // Goes through the attributes in pairs of `#` and group. The user's own attributes are in
        // this run as well, so the pairs have to be told apart.
        for (size_t i = 0; i + 1 < attrs.size(); i += 2) {
            const TokenStream attr(attrs.begin() + static_cast<std::ptrdiff_t>(i),
                                   attrs.begin() + static_cast<std::ptrdiff_t>(i + 2));
            // The span of the `#` separates a generated attribute from a written one, so a user's
            // `#[allow(clippy::type_complexity)]` is not counted. A generated `must_use` is passed
            // over by its name.
            if (attr[0].span != Span::call_site() || !attr[1].stream[0].is_ident("allow")) continue;
            expect_all_call_site(attr);
            // The insertion reports whether the lint was new, so one allowed twice is caught, even
            // across two attributes.
            for (const std::string& lint : allowed_lints(attr)) EXPECT_TRUE(allowed.insert(lint).second) << lint;
        }
        // Also covers the case where the attribute is left out whole: when all three lints of a
        // declaration are expected by the user, both sets are empty.
        EXPECT_EQ(allowed, want);
    }
}

// ---------------------------------------------------------------------------------------------
// Spacing

TEST(ExpandSpacing, PathSeparatorsAndLifetimesAreJoint) {
    // The sources bring together what the expansion generates most punctuation for: typed and
    // elided lifetimes, own generic parameters, a shared receiver with a pattern argument, and
    // parameters with attributes.
    for (const char* src : {
             "impl Tr for S { async fn get(&self, x: u8) -> u8 { self.v + x } }",
             "trait Tr<'t> { async fn g<'a: 'b, 'b, T: Clone, U>(x: &'t str, y: &'_ u8) -> R; }",
             "trait Tr { async fn f(self: Arc<Self>, (a, b): (u8, u8)) -> Vec<impl Display> { vec![] } }",
             "trait Tr { async fn c<#[cfg(y)] 'a: 'static, #[cfg(x)] T: Clone>(x: T, y: &'a u8); }",
         }) {
        SCOPED_TRACE(src);
        Expansion e(src);
        // Looks at each punctuation mark together with the entry after it. The last entry has no
        // successor and is not examined.
        for (size_t i = 0; i + 1 < e.output.size(); ++i) {
            const Entry& a = e.output[i];
            const Entry& b = e.output[i + 1];
            if (a.kind != TokenTree::Kind::Punct) continue;
            // Spacing can only join neighbours in the same stream. The entry after the last token
            // of a group is the closing delimiter, which is one level up and so does not count.
            const bool same_level = b.depth == a.depth && !b.closing;
            if (a.text == "'") {
                // In Rust's token model a lifetime is a joint apostrophe followed by an
                // identifier; with any other spacing the compiler would not read the two as one
                // lifetime.
                EXPECT_EQ(a.spacing, Spacing::Joint) << "apostrophe before `" << b.text << "` at " << i;
                EXPECT_TRUE(same_level && b.kind == TokenTree::Kind::Ident) << "apostrophe at " << i;
            } else if (a.text == ":" && same_level && b.text == ":") {
                // A run of colons reads as pairs from its end (`Self: ::core`): the first of each
                // pair is joint, a colon left over in front is alone.
                size_t end = i;
                while (end < e.output.size() && e.output[end].text == ":" && e.output[end].depth == a.depth) ++end;
                // In a run of three, as in `Self: ::core`, k = i is the lone colon and must be
                // Alone, k = i + 1 starts the pair and must be Joint, and k = i + 2 is left to the
                // check after the loop. In a run of two, k = i starts the pair.
                for (size_t k = i; k < end; ++k) {
                    const bool lone = (end - i) % 2 == 1 && k == i;
                    const bool first_of_pair = !lone && (k - i) % 2 == ((end - i) % 2 == 1 ? 1 : 0);
                    if (lone) {
                        EXPECT_EQ(e.output[k].spacing, Spacing::Alone) << "lone `:` at " << k;
                    } else if (first_of_pair) {
                        EXPECT_EQ(e.output[k].spacing, Spacing::Joint) << "`::` at " << k;
                    }
                }
                // The second colon of a pair may be joint as well, but then it has to be followed
                // by more punctuation.
                const Entry& last = e.output[end - 1];
                if (last.spacing == Spacing::Joint) {
                    EXPECT_EQ(e.output[end].kind, TokenTree::Kind::Punct)
                        << "`::` joint before `" << e.output[end].text << "`";
                }
                // Continues at the last colon of the run, and the loop's increment moves past it.
                // Starting again inside the run would pair the colons wrongly.
                i = end - 1;
            } else if (a.spacing == Spacing::Joint) {
                // A joint punct glues to the punct after it and to nothing else.
                EXPECT_TRUE(same_level && b.kind == TokenTree::Kind::Punct)
                    << "`" << a.text << "` joint before `" << b.text << "` at " << i;
            }
        }
    }
}

}  // namespace
}  // namespace pinlift
