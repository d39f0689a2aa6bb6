// Lexer tests: token kinds, texts and spacing of tricky inputs, errors and their locations, spans.
#include <chrono>
#include <string>

#include "test_util.hpp"
#include "tokens/lexer.hpp"

namespace pinlift {
namespace {

using tok::Delimiter;
using tok::SourceMap;
using tok::Spacing;
using tok::TokenStream;
using tok::TokenTree;

// One word per token: `id:x`, `raw:x`, `lit:1u8`, `p:+` (alone) or `p:+j` (joint); groups as
// their delimiters around their contents.
std::string render(const TokenStream& ts) {
    // Groups recurse, and the delimiters are glued to the contents while siblings are parted by
    // one space: `f(a, [b])` becomes `id:f (id:a p:, [id:b])` and an empty group becomes `()`. The
    // separator is added before a token and not after it, so a nested result has no stray space at
    // either end.
    std::string out;
    for (const TokenTree& t : ts) {
        if (!out.empty()) out += ' ';
        switch (t.kind) {
            case TokenTree::Kind::Ident: out += (t.raw ? "raw:" : "id:") + t.text; break;
            case TokenTree::Kind::Literal: out += "lit:" + t.text; break;
            case TokenTree::Kind::Punct: out += "p:" + t.text + (t.spacing == Spacing::Joint ? "j" : ""); break;
            case TokenTree::Kind::Group: {
                // Whatever is neither a parenthesis nor a bracket is drawn as braces, so a group
                // without visible delimiters would look like a braced one here.
                const char* d = t.delimiter == Delimiter::Parenthesis ? "()"
                                : t.delimiter == Delimiter::Bracket   ? "[]"
                                                                      : "{}";
                // `d[0]` is a char joined to a std::string, so the left operand makes this
                // concatenation and not pointer arithmetic.
                out += d[0] + render(t.stream) + d[1];
                break;
            }
        }
    }
    return out;
}

// Resolves a span to source text. range() gives a half-open pair of byte offsets into the map's
// own text, so the map must be the one that was filled when the token was lexed.
std::string text_of(const SourceMap& map, tok::Span span) {
    auto [b, e] = map.range(span);
    return map.text.substr(b, e - b);
}

// An input that must lex without error, and the render() form its tokens must have.
struct Case {
    const char* input;
    const char* tokens;
};

TEST(Lexer, TokenKindsTextsAndSpacing) {
    const Case cases[] = {
        // identifiers
        {"foo _ _x r#match r#loop", "id:foo id:_ id:_x raw:match raw:loop"},
        {"é变量 naïve", "id:é变量 id:naïve"},
        // lifetimes, labels and char literals
        {"'a 'static '_ 'r#a", "p:'j id:a p:'j id:static p:'j id:_ p:'j raw:a"},
        {"'a: loop {}", "p:'j id:a p:: id:loop {}"},
        {"'a' '\\n' '\\'' '\\\\' '\\u{1F600}' ' ' '😀'",
         "lit:'a' lit:'\\n' lit:'\\'' lit:'\\\\' lit:'\\u{1F600}' lit:' ' lit:'😀'"},
        {"&'a T", "p:& p:'j id:a id:T"},  // `&` is alone before a lifetime
        {"=='a'", "p:=j p:= lit:'a'"},
        // integers and floats
        {"0 1_000 0xff 0o17 0b1010 1u8 0xffu8 0x1f32 1i128",
         "lit:0 lit:1_000 lit:0xff lit:0o17 lit:0b1010 lit:1u8 lit:0xffu8 lit:0x1f32 lit:1i128"},
        {"1.0 1e10 2.5E-3f64 1e+5 1.0e-7 1f32 1_f64",
         "lit:1.0 lit:1e10 lit:2.5E-3f64 lit:1e+5 lit:1.0e-7 lit:1f32 lit:1_f64"},
        {"1. ", "lit:1."},
        {"1..2", "lit:1 p:.j p:. lit:2"},
        {"1.foo() 1._x 1.e5", "lit:1 p:. id:foo () lit:1 p:. id:_x lit:1 p:. id:e5"},
        {"x.0.1 t.0 .5", "id:x p:. lit:0.1 id:t p:. lit:0 p:. lit:5"},
        {"1.0.0", "lit:1.0 p:. lit:0"},
        // strings
        {R"("a\"b\\" "multi
line")",
         "lit:\"a\\\"b\\\\\" lit:\"multi\nline\""},
        {"\"a\\\n   b\\\r\n c\" \"\\u{1F_600}\\x7f\\0\\t\" b\"\\xff\" c\"\\u{e9}\" \"\r\n\"",
         "lit:\"a\\\n   b\\\n c\" lit:\"\\u{1F_600}\\x7f\\0\\t\" lit:b\"\\xff\" lit:c\"\\u{e9}\" lit:\"\n\""},
        {R"--(r"x" r#"a "q" b"# r##"a"#b"## b"\x00" br"b" br#"c"# c"z" cr"y" cr#"w"#)--",
         R"--(lit:r"x" lit:r#"a "q" b"# lit:r##"a"#b"## lit:b"\x00" lit:br"b" lit:br#"c"# lit:c"z" lit:cr"y" lit:cr#"w"#)--"},
        {"b'a' b'\\'' b'\\\\'", "lit:b'a' lit:b'\\'' lit:b'\\\\'"},
        {R"("s"suf 'a'x 1.0f32 b"b"_z)", R"(lit:"s"suf lit:'a'x lit:1.0f32 lit:b"b"_z)"},
        // punctuation spacing
        {"a+=b ->x :: < < .. ..= =>",
         "id:a p:+j p:= id:b p:-j p:> id:x p::j p:: p:< p:< p:.j p:. p:.j p:.j p:= p:=j p:>"},
        {"~!@$%^&|?,;", "p:~j p:!j p:@j p:$j p:%j p:^j p:&j p:|j p:?j p:,j p:;"},
        {"+/* c */+ -// c\n- +//", "p:+ p:+ p:- p:- p:+"},
        {"#[a] #![b]", "p:# [id:a] p:#j p:! [id:b]"},
        // groups
        {"f(a, [b]{c})", "id:f (id:a p:, [id:b] {id:c})"},
        {"()[]{}", "() [] {}"},
        // comments
        {"a // x\nb /* x /* y */ z */ c /**/ d /***/ e //// f\ng", "id:a id:b id:c id:d id:e id:g"},
        // doc comments become attributes
        {"/// text\nfn", "p:# [id:doc p:= lit:\" text\"] id:fn"},
        {"//! inner", "p:# p:! [id:doc p:= lit:\" inner\"]"},
        {"/** a \"q\" it's \\ */", "p:# [id:doc p:= lit:\" a \\\"q\\\" it\\'s \\\\ \"]"},
        {"/*! b */", "p:# p:! [id:doc p:= lit:\" b \"]"},
        {"///\"#\ttab", "p:# [id:doc p:= lit:\"\\\"#\\ttab\"]"},
        {"///", "p:# [id:doc p:= lit:\"\"]"},
        {";/// d", "p:; p:# [id:doc p:= lit:\" d\"]"},
        {"/// crlf\r\nx", "p:# [id:doc p:= lit:\" crlf\"] id:x"},
        {"/** a\r\n b */ \"c\r\nd\"", "p:# [id:doc p:= lit:\" a\\n b \"] lit:\"c\nd\""},  // read as `\n` line ends
        // byte order mark, shebang, Unicode whitespace
        {"\xEF\xBB\xBF"
         "fn",
         "id:fn"},
        {"#!/usr/bin/env run\nfn", "id:fn"},
        {"#![allow(x)]", "p:#j p:! [id:allow (id:x)]"},
        {"#! // c\n [x]", "p:#j p:! [id:x]"},
        {"a\u2028b\u200Ec\u0085d", "id:a id:b id:c id:d"},
    };
    for (const Case& c : cases) {
        // The whole stream is compared as one string, so a missing, extra, split or wrongly spaced
        // token fails the case as surely as a wrong text does.
        EXPECT_EQ(render(testing::lex_ok(c.input)), c.tokens) << c.input;
    }
}

// A rejected input with the message and place of its first error. Lines and columns start at 1 and
// columns count code points: in `é €` the bad character is at column 3, although three bytes come
// before it.
struct ErrorCase {
    const char* input;
    const char* message;
    size_t line;
    size_t column;
};

TEST(Lexer, ErrorsAreLocated) {
    const ErrorCase cases[] = {
        {"a \"open", "unterminated double quote string", 1, 3},
        {"b\"open", "unterminated double quote byte string", 1, 1},
        {"x r#\"a\"", "unterminated raw string", 1, 3},
        {"'\\n", "unterminated character literal", 1, 1},
        {"'ab'", "character literal may only contain one codepoint", 1, 1},
        {"''", "empty character literal", 1, 1},
        {"b'ab'", "unterminated byte constant", 1, 1},
        {"x\n  /* a /* b */", "unterminated block comment", 2, 3},
        {"/** doc", "unterminated block doc-comment", 1, 1},
        {"a \\ b", "unknown start of token: \\", 1, 3},
        {"é €", "unknown start of token: €", 1, 3},
        {"f(a]", "mismatched closing delimiter: `]`", 1, 4},
        {"a)", "unexpected closing delimiter: `)`", 1, 2},
        {"{\n ( [] ", "unclosed delimiter `(`", 2, 2},
        {"0x", "no valid digits found for number", 1, 1},
        {"0b102", "invalid digit for a base 2 literal", 1, 5},
        {"1e", "expected at least one digit in exponent", 1, 1},
        {"1em", "expected at least one digit in exponent", 1, 1},
        {"0b1.0", "binary float literal is not supported", 1, 1},
        {"r#self", "`self` cannot be a raw identifier", 1, 1},
        {"'1a", "lifetimes cannot start with a number", 1, 1},
        {"a\"b\"", "prefix `a` is unknown", 1, 1},
        {"r###x", "found invalid character; only `#` is allowed in raw string delimitation", 1, 5},
        // escapes and characters inside quoted literals
        {"\"a\\q\"", "unknown character escape: `q`", 1, 4},
        {"b'\\q'", "unknown byte escape: `q`", 1, 4},
        {"'\\\n'", "unknown character escape: `\\n`", 1, 3},
        {"\"\\x80\"", "out of range hex escape", 1, 2},
        {"\"\\x4\"", "numeric character escape is too short", 1, 2},
        {"\"\\xg0\"", "invalid character in numeric character escape: `g`", 1, 4},
        {"b\"\\u{41}\"", "unicode escape in byte string", 1, 3},
        {"\"\\u41\"", "incorrect unicode escape sequence", 1, 2},
        {"\"\\u{}\"", "empty unicode escape", 1, 2},
        {"\"\\u{1F600\"", "unterminated unicode escape", 1, 2},
        {"\"\\u{12g}\"", "invalid character in unicode escape: `g`", 1, 7},
        {"\"\\u{1234567}\"", "overlong unicode escape", 1, 2},
        {"'\\u{D800}'", "invalid unicode character escape", 1, 2},
        {"\"\\u{110000}\"", "invalid unicode character escape", 1, 2},
        {"'\\n\\n'", "character literal may only contain one codepoint", 1, 1},
        {"'\t'", "character constant must be escaped: `\\t`", 1, 2},
        {"\"a\rb\"", "bare CR not allowed in string, use `\\r` instead", 1, 3},
        {"b\"é\"", "non-ASCII character in byte string literal", 1, 3},
        {"br\"é\"", "non-ASCII character in raw byte string literal", 1, 4},
        {"b'é'", "non-ASCII character in byte literal", 1, 3},
        {"c\"\\0\"", "null characters in C string literals are not supported", 1, 3},
        {"c\"\\x00\"", "null characters in C string literals are not supported", 1, 3},
        {"x /// a\rb", "bare CR not allowed in doc-comment", 1, 8},
    };
    for (const ErrorCase& c : cases) {
        // Each case gets its own map, because the error's span is turned into a line and column
        // through the text that was lexed with it.
        SourceMap map;
        Result<TokenStream> r = tok::lex(c.input, map);
        if (r.ok()) {
            // A success has no error to look at, so the case is reported and skipped, and the
            // remaining cases still run.
            ADD_FAILURE() << "no error for: " << c.input;
            continue;
        }
        EXPECT_EQ(r.error().text(), c.message) << c.input;
        const auto at = map.start_of(r.error().messages.front().start);
        EXPECT_EQ(at.line, c.line) << c.input;
        EXPECT_EQ(at.column, c.column) << c.input;
    }
}

TEST(Lexer, SpansCoverTheirSourceText) {
    SourceMap map;
    const TokenStream ts = testing::lex_ok("fn f<'a>(x: &'a u8) { 1.5e3 }", map);
    // The eight tokens are `fn`, `f`, `<`, `'`, `a`, `>`, the parenthesised group and the braced
    // group. The indices below rely on this count, so a mismatch ends the test before any of them
    // is used.
    ASSERT_EQ(ts.size(), 8u);
    EXPECT_EQ(text_of(map, ts[0].span), "fn");
    // Both tokens of a lifetime carry the whole lifetime's span.
    const TokenTree& generics_quote = ts[3];
    EXPECT_EQ(text_of(map, generics_quote.span), "'a");
    EXPECT_EQ(text_of(map, ts[4].span), "'a");
    // A group: the whole group and its opening delimiter.
    const TokenTree& params = ts[6];
    // The checks that follow look inside the group's stream, which holds `x`, `:`, `&`, `'`, `a`
    // and `u8` at indices 0 to 5.
    ASSERT_TRUE(params.is_group(Delimiter::Parenthesis));
    EXPECT_EQ(text_of(map, params.span), "(x: &'a u8)");
    EXPECT_EQ(text_of(map, params.open_span), "(");
    EXPECT_EQ(text_of(map, params.span.closing()), ")");
    // Turning a span into a call-site one with call_site_at() keeps its location, so it still
    // resolves to the closing parenthesis.
    EXPECT_EQ(text_of(map, params.span.closing().call_site_at()), ")");
    EXPECT_EQ(text_of(map, params.stream[1].span), ":");
    EXPECT_EQ(text_of(map, params.stream[3].span), "'a");
    const TokenTree& body = ts[7];
    EXPECT_EQ(text_of(map, body.span), "{ 1.5e3 }");
    EXPECT_EQ(text_of(map, body.stream[0].span), "1.5e3");
}

TEST(Lexer, DocAttributeTokensShareTheCommentSpan) {
    SourceMap map;
    const TokenStream ts = testing::lex_ok("x\n  //! é doc\ny", map);
    // One comment yields three top-level tokens, `#`, `!` and the bracketed `doc = "..."`, which
    // stand between `x` and `y`.
    ASSERT_EQ(ts.size(), 5u);
    const tok::Span span = ts[1].span;
    EXPECT_EQ(text_of(map, span), "//! é doc");
    EXPECT_EQ(ts[2].span, span);
    EXPECT_EQ(ts[3].span, span);
    // A group has a second span for its opening delimiter. No bracket exists in the source, so
    // this one also has to point at the whole comment.
    EXPECT_EQ(ts[3].open_span, span);
    for (const TokenTree& t : ts[3].stream) EXPECT_EQ(t.span, span);
    EXPECT_EQ(map.start_of(span).line, 2u);
    // The two spaces of indentation put the comment at column 3. The two-byte `é` inside it must
    // not shift what follows, which the check on `y` covers for lines.
    EXPECT_EQ(map.start_of(span).column, 3u);
    EXPECT_EQ(map.start_of(ts[4].span).line, 3u);
}

TEST(Lexer, ColumnsCountCodePoints) {
    SourceMap map;
    const TokenStream ts = testing::lex_ok("éé x", map);
    // `x` starts at byte 5, since each `é` takes two bytes, but it is the fourth code point.
    EXPECT_EQ(map.start_of(ts[1].span).column, 4u);
    // Spans that stand for no text in this map resolve to the empty range at 0, so text_of() gives
    // an empty string for them.
    EXPECT_EQ(map.range(tok::Span::call_site()), (std::pair<uint32_t, uint32_t>{0, 0}));
    EXPECT_EQ(map.range(tok::Span::input(1000)), (std::pair<uint32_t, uint32_t>{0, 0}));
}

TEST(Lexer, NestingDepthIsBounded) {
    // The bound is inclusive: exactly kMaxGroupDepth nested groups still lex, and one more is an
    // error.
    const std::string ok_depth = std::string(tok::kMaxGroupDepth, '(') + std::string(tok::kMaxGroupDepth, ')');
    SourceMap map;
    EXPECT_TRUE(tok::lex(ok_depth, map).ok());

    // None of these parentheses is closed, yet the expected error is the depth one. The bound is
    // therefore tested while groups are being opened, before the missing closers can be noticed.
    const std::string deep(100000, '(');
    const auto start = std::chrono::steady_clock::now();
    Result<TokenStream> r = tok::lex(deep, map);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "nesting too deep");
    // The parentheses at offsets 0 to kMaxGroupDepth - 1 fit within the bound, so the first one
    // too deep is at offset kMaxGroupDepth. The map is used a second time here, and offsets count
    // from the start of the newer text.
    EXPECT_EQ(map.range(r.error().messages.front().start).first, tok::kMaxGroupDepth);
    EXPECT_LT(elapsed, std::chrono::milliseconds(500));
}

TEST(Lexer, LargeInputIsFast) {
    std::string text;
    // Whole copies are appended until the text reaches 1 MiB, so it ends after a complete item and
    // must lex without error. The sample mixes doc comments, lifetimes, nested groups and numbers.
    while (text.size() < (1u << 20)) {
        text += "/// doc\nimpl<'a> Tr for S<'a> { async fn f(&self, x: u8) -> u8 { self.v + x * 0x1f + 1.5e3 } }\n";
    }
    SourceMap map;
    const auto start = std::chrono::steady_clock::now();
    Result<TokenStream> r = tok::lex(text, map);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r.ok());
    EXPECT_LT(elapsed, std::chrono::seconds(3));  // generous for unoptimized builds; quadratic takes minutes
}

TEST(Lexer, ToStringAndEquality) {
    const TokenStream a = testing::lex_ok("r#x::f(a+=1) {'a}");
    // Printing depends on the spacing flags: joint punctuation is written against its successor,
    // as in `::` and `+=`, and other neighbours get one space, whatever the source had.
    EXPECT_EQ(tok::to_string(a), "r#x :: f (a += 1) {'a}");
    // The last argument says whether spans are compared. With false, differing blanks do not
    // matter as long as they leave the joint flags alone: `a+= 1` equals `a+=1`, but `a+ =1` below
    // does not.
    EXPECT_TRUE(tok::equal(a, testing::lex_ok("  r#x ::f( a+= 1 ){ 'a }"), false));
    EXPECT_TRUE(tok::equal(a, a, true));
    TokenStream moved = a;
    // Index 4 is the parenthesised group, after `r#x`, two colons and `f`. The change is one level
    // down, so this shows that the span comparison descends into groups.
    moved[4].stream[0].span = tok::Span::call_site();
    EXPECT_TRUE(tok::equal(a, moved, false));
    EXPECT_FALSE(tok::equal(a, moved, true));
    moved = a;
    // The group's own span stays as it was and its opening delimiter's span alone differs, which
    // must be enough to make the streams unequal.
    moved[5].open_span = tok::Span::call_site();
    EXPECT_FALSE(tok::equal(a, moved, true));
    EXPECT_FALSE(tok::equal(a, testing::lex_ok("x::f(a+=1) {'a}"), false));     // raw flag
    EXPECT_FALSE(tok::equal(a, testing::lex_ok("r#x::f(a+ =1) {'a}"), false));  // spacing
    EXPECT_FALSE(tok::equal(a, testing::lex_ok("r#x::f[a+=1] {'a}"), false));   // delimiter
}

}  // namespace
}  // namespace pinlift
