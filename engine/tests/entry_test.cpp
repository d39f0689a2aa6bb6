// Tests of the macro entry: argument parse, annotated item parse, compile_error form and the C ABI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "args.hpp"
#include "lib.hpp"
#include "parse.hpp"
#include "pinlift/abi.h"
#include "test_util.hpp"
#include "tokens/wire.hpp"
#include "tokens/wire_host.hpp"

namespace pinlift {
namespace {

using testing::lex_ok;
using tok::Span;
using tok::TokenStream;
using tok::TokenTree;

// Drives the macro entry at several depths: the argument and item grammars called directly,
// expand_attribute where an error must stay a value that can be inspected, pinlift where the error
// has become compile_error! tokens, and the C functions over encoded bytes. A failure travels
// upward through these levels, from a MacroError with messages and spans, to eight tokens per
// message, to bytes that the ABI tests decode again. Spans are compared along with text, since
// they decide where the user sees the diagnostic. Items without an async method serve as the
// identity case: whatever goes in must come out.
constexpr const char* kArgsMessage = "expected #[pinlift] or #[pinlift(?Send)]";
constexpr const char* kExpectItem = "expected one of: `unsafe`, `pub`, `trait`, `impl`";
constexpr const char* kExpectAfterUnsafe = "expected one of: `pub`, `trait`, `impl`";
// Negative, so it cannot be mistaken for a token index in the `at` column of the tables below.
constexpr int kCallSite = -1;

// Runs the argument grammar alone. There is no end-of-input check here, so parse_args has to
// refuse leftover tokens itself, as the `?Send,` and `?Send ?Send` cases expect.
Result<Args> args_of(const char* text) {
    TokenStream tokens = lex_ok(text);
    syntax::Parser p(tokens);
    return parse_args(p);
}

// The span the parser reports for top-level token `index` (a group's opening delimiter).
Span span_at(const TokenStream& tokens, int index) {
    // Must come before the cast below, where -1 would turn into a huge unsigned index.
    if (index == kCallSite) return Span::call_site();
    const TokenTree& t = tokens[static_cast<size_t>(index)];
    return t.is_group() ? t.open_span : t.span;
}

// Runs the whole entry and turns an error back into its value for inspection.
Result<TokenStream> expand(const char* args, const TokenStream& item) { return expand_attribute(lex_ok(args), item); }

// Goes through groups recursively, so that a literal inside `{ .. }` is checked too. A group has
// two spans to check, the whole one and that of its opening delimiter.
void expect_all_call_site(const TokenStream& ts) {
    for (const TokenTree& t : ts) {
        EXPECT_EQ(t.span, Span::call_site()) << t.text;
        if (t.is_group()) {
            EXPECT_EQ(t.open_span, Span::call_site());
            expect_all_call_site(t.stream);
        }
    }
}

// The spaced form `? Send` is accepted as well, because the grammar works on tokens and the space
// is gone after lexing.
TEST(Args, AcceptsEmptyAndQuestionSend) {
    struct Case {
        const char* text;
        bool is_local;
    } cases[] = {{"", false}, {"?Send", true}, {"? Send", true}};
    for (const Case& c : cases) {
        Result<Args> args = args_of(c.text);
        ASSERT_TRUE(args.ok()) << c.text << ": " << args.error().text();
        EXPECT_EQ(args->is_local, c.is_local) << c.text;
    }
}

// The texts cover a missing `?`, a wrong name, wrong case, a missing name, trailing tokens, the
// `name = value` form and a parenthesised form. Whatever is wrong, the answer is the same text at
// the call site, with no pointer to the offending token.
TEST(Args, RejectsEverythingElseWithOneCallSiteMessage) {
    for (const char* text : {"Send", "?Sync", "?send", "?", "?Send,", "?Send ?Send", "Send = false", "(?Send)"}) {
        Result<Args> args = args_of(text);
        ASSERT_FALSE(args.ok()) << text;
        // Fatal on purpose: messages[0] is read on the next line.
        ASSERT_EQ(args.error().messages.size(), 1u) << text;
        const Message& m = args.error().messages[0];
        EXPECT_EQ(m.text, kArgsMessage) << text;
        EXPECT_EQ(m.start, Span::call_site()) << text;
        EXPECT_EQ(m.end, Span::call_site()) << text;
    }
}

// Calls the keyword parser directly, because through parse_args its message is not seen: the test
// above expects kArgsMessage for a bare `Send` and for `?Sync` alike.
TEST(Args, SendKeywordReportsWhatItWanted) {
    TokenStream tokens = lex_ok("Sync");
    syntax::Parser p(tokens);
    Result<kw::Send> at_token = kw::parse_send(p);
    ASSERT_FALSE(at_token.ok());
    EXPECT_EQ(at_token.error().text(), "expected `Send`");
    EXPECT_EQ(at_token.error().messages[0].start, tokens[0].span);

    // With no token left to point at, the error falls back to the call site and its text gains the
    // end-of-input prefix.
    TokenStream empty;
    syntax::Parser q(empty);
    Result<kw::Send> at_end = kw::parse_send(q);
    ASSERT_FALSE(at_end.ok());
    EXPECT_EQ(at_end.error().text(), "unexpected end of input, expected `Send`");
    EXPECT_EQ(at_end.error().messages[0].start, Span::call_site());
}

// Indices in `at` count top-level trees, and an outer attribute is two of them: in `#[doc = "x"]
// enum E {}` the `#` is 0, the bracket group 1 and `enum` 2. In `impl Tr for S {} x` the body is
// tree 4 and the stray `x` tree 5. After `unsafe` the list of expected words no longer offers
// `unsafe` itself.
TEST(ItemParse, RejectedItemsReportAtTheirSpans) {
    struct Case {
        const char* text;
        std::string message;
        int at;  // top-level token index, or kCallSite
    } cases[] = {
        {"struct S;", kExpectItem, 0},
        {"#[doc = \"x\"] enum E {}", kExpectItem, 2},
        {"async fn f() {}", kExpectItem, 0},
        {"m! {}", kExpectItem, 0},
        {"{}", kExpectItem, 0},
        {"unsafe fn f() {}", kExpectAfterUnsafe, 1},
        {"unsafe extern \"C\" {}", kExpectAfterUnsafe, 1},
        {"auto trait T {}", kExpectItem, 0},
        {"unsafe auto trait T {}", kExpectAfterUnsafe, 1},
        {"default impl Tr for S {}", kExpectItem, 0},
        {"", std::string("unexpected end of input, ") + kExpectItem, kCallSite},
        {"#[inline]", std::string("unexpected end of input, ") + kExpectItem, kCallSite},
        {"unsafe", std::string("unexpected end of input, ") + kExpectAfterUnsafe, kCallSite},
        {"impl S {}", "expected a trait impl", kCallSite},
        {"impl<T> S<T> { async fn f(&self) {} }", "expected a trait impl", kCallSite},
        {"unsafe impl S {}", "expected a trait impl", kCallSite},
        {"impl Tr for S {} x", "unexpected token", 5},
        {"trait T {} ;", "unexpected token", 3},
    };
    for (const Case& c : cases) {
        TokenStream tokens = lex_ok(c.text);
        // Goes through the whole entry and not just parse_item, as the last two cases have a
        // complete item followed by a leftover token.
        Result<TokenStream> out = expand("", tokens);
        ASSERT_FALSE(out.ok()) << c.text;
        ASSERT_EQ(out.error().messages.size(), 1u) << c.text;
        const Message& m = out.error().messages[0];
        EXPECT_EQ(m.text, c.message) << c.text;
        EXPECT_EQ(m.start, span_at(tokens, c.at)) << c.text;
        EXPECT_EQ(m.end, span_at(tokens, c.at)) << c.text;
    }
}

TEST(ItemParse, GrammarErrorsWinOverOwnMessages) {
    // `pub impl` goes to the trait grammar, which stops at `impl`; an inherent impl whose head is
    // broken is reported by the impl grammar before the missing trait is.
    TokenStream pub_impl = lex_ok("pub impl Tr for S {}");
    Result<TokenStream> a = expand("", pub_impl);
    ASSERT_FALSE(a.ok());
    // Tree 0 is `pub` and tree 1 is `impl`, so the error sits where the trait grammar stopped.
    EXPECT_EQ(a.error().messages[0].start, pub_impl[1].span);

    Result<TokenStream> b = expand("", lex_ok("impl &'a {}"));
    ASSERT_FALSE(b.ok());
    // The message for a missing trait is placed at the call site, so a different text and a span
    // away from the call site together show that the error came from the grammar.
    EXPECT_NE(b.error().text(), "expected a trait impl");
    EXPECT_NE(b.error().messages[0].start, Span::call_site());
}

// None of these items has an async method, so the expansion has nothing to rewrite and must return
// its input. `pub auto trait` is accepted here although a leading `auto` is refused in the table
// above: there the first word is outside the expected list, here `pub` has already led into the
// trait grammar.
TEST(ItemParse, AcceptedItemsPrintBackTokenForToken) {
    struct Case {
        const char* text;
        bool is_trait;
    } cases[] = {
        {"trait T {}", true},
        {"pub trait T {}", true},
        {"#[doc = \"x\"] pub(crate) unsafe trait T: Send + 'static { const N: usize; "
         "fn f(&self) -> u8 { self.g() + 1 } type A: Clone; m!(); }",
         true},
        {"pub unsafe trait T {}", true},
        {"pub auto trait T {}", true},
        {"pub unsafe auto trait T {}", true},
        {"impl Tr for S {}", false},
        {"#[cfg(x)] #[inline] impl<'a, T: Clone> Tr<T> for S<'a> where T: 'a { fn f(&self) {} }", false},
        {"unsafe impl Tr for S {}", false},
        {"impl !Tr for S {}", false},
    };
    for (const Case& c : cases) {
        TokenStream tokens = lex_ok(c.text);
        // The item is parsed once directly, to see which kind was chosen, and a second time inside
        // expand, to compare what is printed.
        syntax::Parser p(tokens);
        Result<Item> item = parse_item(p);
        ASSERT_TRUE(item.ok()) << c.text << ": " << item.error().text();
        EXPECT_EQ(item->is_trait(), c.is_trait) << c.text;
        Result<TokenStream> out = expand("", tokens);
        ASSERT_TRUE(out.ok()) << c.text;
        EXPECT_TRUE(tok::equal(out.value(), tokens, true)) << c.text << "\n  printed: " << tok::to_string(out.value());
    }
}

// Guards the optional `auto` keyword in the parsed trait. It is tree 2 after `pub` and `unsafe`,
// and its span must be the one from the input.
TEST(ItemParse, AutoIsKept) {
    TokenStream tokens = lex_ok("pub unsafe auto trait T {}");
    syntax::Parser p(tokens);
    Result<Item> item = parse_item(p);
    ASSERT_TRUE(item.ok());
    const syntax::ItemTrait& t = item->kind.get<syntax::ItemTrait>();
    ASSERT_TRUE(t.auto_kw.has_value());
    EXPECT_EQ(t.auto_kw->span, tokens[2].span);
}

// The input with the first three tokens (`#`, `!`, `[...]`) of its last group removed.
TokenStream without_inner_attribute(TokenStream tokens) {
    // The parameter is a copy, so the caller's stream keeps its inner attribute. The last tree
    // must be a body that starts with such an attribute, or the erase would remove other tokens.
    TokenStream& body = tokens.back().stream;
    body.erase(body.begin(), body.begin() + 3);
    return tokens;
}

// The outer `#[a]` and `#[b]` stand in front of the body group, so removing three trees inside
// that group gives the exact expected output.
TEST(ItemParse, InnerAttributesAreDroppedOuterKept) {
    for (const char* text : {"#[a] impl Tr for S { #![allow(unused)] fn f() {} }",
                             "#[a] #[b] pub trait T { #![allow(unused)] fn f(); }"}) {
        TokenStream tokens = lex_ok(text);
        Result<TokenStream> out = expand("", tokens);
        ASSERT_TRUE(out.ok()) << text;
        EXPECT_TRUE(tok::equal(out.value(), without_inner_attribute(tokens), true))
            << text << "\n  printed: " << tok::to_string(out.value());
    }
}

// The item is not repeated beside the error. The count of 8 is `:`, `:`, `core`, `:`, `:`,
// `compile_error`, `!` and the brace group, which makes the group tree 7.
TEST(Entry, BadArgumentsGiveOnlyTheCompileError) {
    TokenStream out = pinlift(lex_ok("Send"), lex_ok("trait T { fn f(&self); }"));
    EXPECT_EQ(tok::to_string(out), tok::to_string(to_compile_error(args::error())));
    ASSERT_EQ(out.size(), 8u);
    expect_all_call_site(out);

    TokenStream inherent = pinlift({}, lex_ok("impl Foo { async fn f(&self) {} }"));
    ASSERT_EQ(inherent.size(), 8u);
    // The text of a literal token includes its quotes.
    EXPECT_EQ(inherent[7].stream[0].text, "\"expected a trait impl\"");
    expect_all_call_site(inherent);
}

// Start and end are given different spans to tell apart which tokens take which: the seven up to
// `!` take the start, the group and the literal in it take the end.
TEST(CompileError, TokenForm) {
    const Span start = Span::input(3);
    const Span end = Span::input(9);
    TokenStream out = to_compile_error(MacroError("bad", start, end));
    struct Expected {
        TokenTree::Kind kind;
        const char* text;
        tok::Spacing spacing;
    } expected[] = {
        {TokenTree::Kind::Punct, ":", tok::Spacing::Joint},
        {TokenTree::Kind::Punct, ":", tok::Spacing::Alone},
        {TokenTree::Kind::Ident, "core", tok::Spacing::Alone},
        {TokenTree::Kind::Punct, ":", tok::Spacing::Joint},
        {TokenTree::Kind::Punct, ":", tok::Spacing::Alone},
        {TokenTree::Kind::Ident, "compile_error", tok::Spacing::Alone},
        {TokenTree::Kind::Punct, "!", tok::Spacing::Alone},
    };
    ASSERT_EQ(out.size(), 8u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(out[i].kind, expected[i].kind) << i;
        EXPECT_EQ(out[i].text, expected[i].text) << i;
        // Spacing has a meaning for punctuation alone, so the Alone in the identifier rows above
        // is filler and is not compared.
        if (out[i].is_punct()) {
            EXPECT_EQ(out[i].spacing, expected[i].spacing) << i;
        } else {
            EXPECT_FALSE(out[i].raw) << i;
        }
        EXPECT_EQ(out[i].span, start) << i;
    }
    const TokenTree& group = out[7];
    ASSERT_TRUE(group.is_group(tok::Delimiter::Brace));
    EXPECT_EQ(group.span, end);
    EXPECT_EQ(group.open_span, end);
    ASSERT_EQ(group.stream.size(), 1u);
    EXPECT_TRUE(group.stream[0].is_literal());
    EXPECT_EQ(group.stream[0].text, "\"bad\"");
    EXPECT_EQ(group.stream[0].span, end);
}

// Each message yields eight trees, so the second invocation occupies 8 to 15: tree 8 is its first
// colon and carries the start span, tree 15 is its group and carries the end span.
TEST(CompileError, OneInvocationPerMessageInOrder) {
    MacroError error("first", Span::input(1));
    error.messages.push_back(Message{"second", Span::input(2), Span::input(4)});
    TokenStream out = to_compile_error(error);
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(out[7].stream[0].text, "\"first\"");
    EXPECT_EQ(out[8].span, Span::input(2));
    EXPECT_EQ(out[15].stream[0].text, "\"second\"");
    EXPECT_EQ(out[15].span, Span::input(4));
}

TEST(CompileError, MessageTextIsEscaped) {
    struct Case {
        // A std::string because one case contains a NUL byte: `nul\0x` is built with the explicit
        // length 5, where a plain C string would end after `nul`.
        std::string text;
        const char* literal;
    } cases[] = {
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\b", R"("a\\b")"},
        {"line\nnext\ttab\rret", R"("line\nnext\ttab\rret")"},
        {std::string("nul\0x", 5), R"("nul\0x")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"caf\xc3\xa9 `x`", "\"caf\xc3\xa9 `x`\""},
    };
    for (const Case& c : cases) {
        const std::string literal = tok::str(tok::string_literal(c.text));
        EXPECT_EQ(literal, c.literal);
        // The result must also be one valid Rust literal token.
        TokenStream lexed = lex_ok(literal);
        ASSERT_EQ(lexed.size(), 1u) << literal;
        EXPECT_TRUE(lexed[0].is_literal()) << literal;
    }
}

// Calls the C ABI with `request` and decodes its response, resolving reused trees against the
// request as the bridge numbers it (an undecodable request has no trees to reuse).
TokenStream call_abi(const std::vector<uint8_t>& request) {
    // The library allocates the response. It goes back through pinlift_free, and not before
    // decode_response has read the bytes.
    uint8_t* out = nullptr;
    size_t out_len = 0;
    EXPECT_EQ(pinlift_expand(request.data(), request.size(), &out, &out_len), 0);
    EXPECT_NE(out, nullptr);
    // Decoding the same bytes a second time gives the trees the numbers that references in the
    // response use.
    Result<wire::Request> sent = wire::decode_request(request.data(), request.size());
    Result<TokenStream> decoded = wire::decode_response(out, out_len, sent.ok() ? *sent : wire::Request{});
    pinlift_free(out, out_len);
    EXPECT_TRUE(decoded.ok());
    return decoded.ok() ? std::move(decoded).value() : TokenStream{};
}

TEST(Abi, ExpandsAWireEncodedRequest) {
    wire::Request request{lex_ok("?Send"), lex_ok("#[doc = \"d\"] trait T { fn f(&self) -> u8; }")};
    const std::vector<uint8_t> bytes = wire::encode_request(request);
    // The comparison uses the decoded request and not the one built above, since the decoded trees
    // are what the library works on.
    Result<wire::Request> sent = wire::decode_request(bytes.data(), bytes.size());
    ASSERT_TRUE(sent.ok()) << sent.error().text();
    TokenStream response = call_abi(bytes);
    EXPECT_TRUE(tok::equal(response, pinlift(sent->args, sent->item), true));
    // The trait has no async method, so the response must also equal the item itself.
    EXPECT_TRUE(tok::equal(response, sent->item, true));

    wire::Request bad_args{lex_ok("Send"), request.item};
    EXPECT_TRUE(tok::equal(call_abi(wire::encode_request(bad_args)), to_compile_error(args::error()), true));
}

TEST(Abi, UnchangedItemComesBackAsReferencesToItsInputTrees) {
    const TokenStream item = lex_ok("pub trait T: Send { fn f(&self) -> u8 { 1 } }");
    const std::vector<uint8_t> request = wire::encode_request(wire::Request{{}, item});
    uint8_t* out = nullptr;
    size_t out_len = 0;
    ASSERT_EQ(pinlift_expand(request.data(), request.size(), &out, &out_len), 0);
    // The count, then one five-byte reference per top-level tree: `{ .. }` goes back whole.
    EXPECT_EQ(out_len, 4 + 5 * item.size());
    pinlift_free(out, out_len);
}

// The one message of a compile_error! response, checked to be a single invocation at the call site.
std::string only_message(const TokenStream& response) {
    EXPECT_EQ(response.size(), 8u);
    // The expectation above does not stop the function, so this guard protects the index 7 below.
    // The empty string returned then fails the caller's comparison.
    if (response.size() != 8u || !response[7].is_group() || response[7].stream.size() != 1) return "";
    for (const tok::TokenTree& t : response) EXPECT_EQ(t.span, Span::call_site());
    return tok::str(response[7].stream[0].text);
}

TEST(Abi, NullOutPointersAreRefusedWithoutWriting) {
    const std::vector<uint8_t> request = wire::encode_request(wire::Request{{}, lex_ok("trait T {}")});
    // The value 7 is a mark: if the refused call wrote a length, it would change.
    size_t out_len = 7;
    EXPECT_NE(pinlift_expand(request.data(), request.size(), nullptr, &out_len), 0);
    EXPECT_EQ(out_len, 7u);
    uint8_t* out = nullptr;
    EXPECT_NE(pinlift_expand(request.data(), request.size(), &out, nullptr), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(Abi, UndecodableRequestBecomesInternalFailure) {
    // call_abi still expects status 0 here, because a request that cannot be decoded is answered
    // with tokens and not with an error code. Comparing rfind(text, 0) with 0 tests for a prefix.
    const std::vector<uint8_t> garbage = {1, 0, 0, 0, 9, 9, 9};
    EXPECT_EQ(only_message(call_abi(garbage)).rfind("\"pinlift failed internally", 0), 0u);
}

// A broken invariant ends as a diagnostic at the call site naming the check, never as an abort,
// and the next expansion is whole again.
TEST(Abi, BrokenInvariantBecomesInternalFailureNamingTheCheck) {
    const wire::Request sent{{}, lex_ok("trait T { async fn f(&self); }")};
    const std::vector<uint8_t> request = wire::encode_request(sent);
    // Arms one failure, which the next expansion consumes. No other expansion may run between this
    // line and the call below.
    force_internal_failure_for_testing();
    const std::string message = only_message(call_abi(request));
    // Compared as a prefix, which leaves the line number after `lib.cpp:` free to change.
    EXPECT_EQ(message.rfind("\"pinlift failed internally: check `!take_forced_failure()` failed at lib.cpp:", 0), 0u)
        << message;
    // The same bytes are sent again, so a difference could come only from state left behind by the
    // failed run.
    EXPECT_TRUE(tok::equal(call_abi(request), pinlift(sent.args, sent.item), true));
}

TEST(Abi, RequestNestedTooDeeplyIsRefusedWithItsOwnMessage) {
    TokenStream item = lex_ok("trait T {}");
    // Runs kMaxGroupDepth + 1 times, so the brackets alone already go past the limit, without
    // counting the trait's own braces.
    for (size_t i = 0; i <= tok::kMaxGroupDepth; ++i) {
        TokenStream inner;
        // The swap empties item, so that the new group becomes its single tree.
        inner.swap(item);
        item.push_back(tok::TokenTree::group(tok::Delimiter::Bracket, std::move(inner), Span(), Span()));
    }
    EXPECT_EQ(only_message(call_abi(wire::encode_request(wire::Request{{}, item}))), "\"nesting too deep\"");
}

}  // namespace
}  // namespace pinlift
