// Tests of the wire format: round trips of every token kind, reuse of input trees in a response,
// and refusal of bad bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "test_util.hpp"
#include "tokens/invariant.hpp"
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

const wire::Request kNoRequest;

std::vector<uint8_t> encode(const TokenStream& out, const wire::Request& request = kNoRequest) {
    const Bytes bytes = wire::encode_response(out, request);
    return {bytes.begin(), bytes.end()};
}

Result<TokenStream> decode(const std::vector<uint8_t>& bytes) {
    return wire::decode_response(bytes.data(), bytes.size(), kNoRequest);
}

// A request as the engine sees it after the bridge sent it: every tree numbered in order.
wire::Request sent(const char* args, const char* item) {
    const std::vector<uint8_t> bytes = wire::encode_request({lex_ok(args), lex_ok(item)});
    Result<wire::Request> request = wire::decode_request(bytes.data(), bytes.size());
    EXPECT_TRUE(request.ok()) << request.error().text();
    return request.ok() ? std::move(request).value() : wire::Request{};
}

// One of every kind: raw and plain identifiers, joint and alone punctuation, literals whose text
// must survive byte for byte, all four delimiters nested, and spans of every flavour.
TokenStream sample_stream() {
    TokenStream inner;
    inner.push_back(tok::Ident{"type_", false, Span::input(7)});
    inner.push_back(tok::Ident{"match", true, Span::input(8).mixed_site_at()});
    inner.push_back(tok::Literal{"r#\"a \"quoted\" \xc3\xa9\"#", Span::input(9)});
    TokenStream none_group;
    none_group.push_back(tok::Literal{"-1i64", Span::call_site()});
    inner.push_back(TokenTree::group(Delimiter::None, none_group, Span::input(10), Span::input(11)));

    TokenStream s;
    s.push_back(tok::Punct{':', Spacing::Joint, Span::call_site()});
    s.push_back(tok::Punct{':', Spacing::Alone, Span::call_site().mixed_site_at()});
    s.push_back(tok::Literal{"b'\\x7f'", Span::input(0)});
    s.push_back(tok::Literal{"c\"nul\"", Span::input(1)});
    s.push_back(TokenTree::group(Delimiter::Parenthesis, {}, Span::input(2), Span::input(3)));
    s.push_back(TokenTree::group(Delimiter::Bracket, inner, Span::input(4), Span::input(5)));
    s.push_back(TokenTree::group(Delimiter::Brace, {tok::Punct{'#', Spacing::Alone, Span::input(6)}},
                                 Span::from_bits(0x7fffffffu), Span::from_bits(0xffffffffu)));
    s.push_back(tok::Ident{"Pin", false, Span::input(12).call_site_at()});
    s.push_back(tok::Punct{'>', Spacing::Alone, Span::input(2).closing().call_site_at()});
    return s;
}

// Groups nested `depth` deep, innermost holding one identifier.
TokenStream nested(size_t depth) {
    TokenStream s{tok::Ident{"x", false, Span::call_site()}};
    for (size_t i = 0; i < depth; ++i) {
        TokenStream outer;
        outer.push_back(TokenTree::group(Delimiter::Parenthesis, std::move(s), Span(), Span()));
        s = std::move(outer);
    }
    return s;
}

TEST(Wire, ResponseRoundTripKeepsEveryField) {
    const TokenStream s = sample_stream();
    const std::vector<uint8_t> bytes = encode(s);
    Result<TokenStream> back = decode(bytes);
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_TRUE(tok::equal(s, *back, /*with_spans=*/true));

    // Fields the equality might not look at, checked directly.
    const TokenTree& bracket = (*back)[5];
    EXPECT_EQ(bracket.open_span, Span::input(5));
    EXPECT_FALSE(bracket.stream[0].raw);
    EXPECT_TRUE(bracket.stream[1].raw);
    EXPECT_TRUE(bracket.stream[1].span.is_mixed_site());
    EXPECT_EQ(bracket.stream[1].span.input_index(), 8u);
    EXPECT_EQ(bracket.stream[3].delimiter, Delimiter::None);
    EXPECT_EQ((*back)[0].spacing, Spacing::Joint);
    EXPECT_EQ((*back)[1].spacing, Spacing::Alone);
    EXPECT_EQ((*back)[6].span.bits(), 0x7fffffffu);
    EXPECT_EQ((*back)[6].open_span.bits(), 0xffffffffu);
    EXPECT_TRUE((*back)[7].span.is_call_site_resolution());
    EXPECT_EQ((*back)[7].span.input_index(), 12u);
    EXPECT_TRUE((*back)[8].span.is_closing() && (*back)[8].span.is_call_site_resolution());
    EXPECT_EQ((*back)[8].span.input_index(), 2u);
}

// The bits the bridge reads (pinlift/abi.h): location, closing delimiter, and one resolution.
TEST(Wire, SpanBitsAreTheDocumentedOnes) {
    const Span input = Span::input(4);
    EXPECT_EQ(input.bits(), 5u);
    EXPECT_EQ(input.closing().bits(), 0x20000005u);
    EXPECT_EQ(input.call_site_at().bits(), 0x40000005u);
    EXPECT_EQ(input.mixed_site_at().bits(), 0x80000005u);
    EXPECT_EQ(input.closing().call_site_at().bits(), 0x60000005u);
    // One resolution at a time: the later choice replaces the earlier.
    EXPECT_EQ(input.call_site_at().mixed_site_at().bits(), 0x80000005u);
    EXPECT_EQ(input.mixed_site_at().call_site_at().bits(), 0x40000005u);
    // The call site is already resolved there, and has no delimiter; only an input span has one.
    EXPECT_EQ(Span::call_site().call_site_at(), Span::call_site());
    EXPECT_EQ(Span::call_site().closing(), Span::call_site());
    EXPECT_EQ(input.call_site_at().closing(), input.call_site_at());
    EXPECT_TRUE(input.is_input());
    EXPECT_FALSE(input.closing().is_input() || input.call_site_at().is_input() || Span::call_site().is_input());
}

TEST(Wire, RequestRoundTripKeepsTheStreamsApartAndNumbersTheirSpans) {
    wire::Request request{
        {tok::Punct{'?', Spacing::Joint, Span::call_site()}, tok::Ident{"Send", false, Span::call_site()}},
        sample_stream(),
        {tok::Ident{"pl", false, Span::call_site()}, tok::Punct{':', Spacing::Joint, Span::call_site()}}};
    const std::vector<uint8_t> bytes = wire::encode_request(request);
    Result<wire::Request> back = wire::decode_request(bytes.data(), bytes.size());
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_TRUE(tok::equal(request.args, back->args, /*with_spans=*/false));
    EXPECT_TRUE(tok::equal(request.item, back->item, /*with_spans=*/false));
    EXPECT_TRUE(tok::equal(request.invoked_as, back->invoked_as, /*with_spans=*/false));
    EXPECT_TRUE(back->item[5].stream[1].raw);
    EXPECT_EQ(back->item[5].stream[1].text, "match");

    // In order across the streams; a group takes itself, then its opening delimiter.
    EXPECT_EQ(back->args[0].span, Span::input(0));
    EXPECT_EQ(back->args[1].span, Span::input(1));
    EXPECT_EQ(back->item[0].span, Span::input(2));
    EXPECT_EQ(back->item[4].span, Span::input(6));  // `()`
    EXPECT_EQ(back->item[4].open_span, Span::input(7));
    EXPECT_EQ(back->item[5].span, Span::input(8));  // `[..]`
    EXPECT_EQ(back->item[5].open_span, Span::input(9));
    EXPECT_EQ(back->item[5].stream[0].span, Span::input(10));
    EXPECT_EQ(back->item[6].span, Span::input(16));  // after the six entries inside the bracket
    // The attribute's path after everything of the item.
    EXPECT_GT(back->invoked_as[0].span.input_index(), back->item.back().span.input_index());
    EXPECT_EQ(back->invoked_as[1].span.input_index(), back->invoked_as[0].span.input_index() + 1);

    wire::Request empty;
    const std::vector<uint8_t> empty_bytes = wire::encode_request(empty);
    EXPECT_EQ(empty_bytes, (std::vector<uint8_t>(12, 0)));
    Result<wire::Request> empty_back = wire::decode_request(empty_bytes.data(), empty_bytes.size());
    ASSERT_TRUE(empty_back.ok());
    EXPECT_TRUE(empty_back->args.empty() && empty_back->item.empty() && empty_back->invoked_as.empty());
}

TEST(Wire, ByteLayoutIsLittleEndianAsDocumented) {
    TokenStream s{tok::Ident{"ab", true, Span::from_bits(0x80000102u)},
                  tok::Punct{'+', Spacing::Joint, Span::input(0)}};
    const std::vector<uint8_t> response{
        2, 0,    0,    0,                                   // count
        0, 0x02, 0x01, 0, 0x80, 1,   2, 0, 0, 0, 'a', 'b',  // ident: span, raw, len, text
        1, 1,    0,    0, 0,    '+', 1,                     // punct: span 1 (input 0), char, joint
    };
    EXPECT_EQ(encode(s), response);

    TokenStream group{TokenTree::group(Delimiter::Bracket, s, Span(), Span())};
    const std::vector<uint8_t> request{
        0, 0,   0, 0,                         // no args
        1, 0,   0, 0,                         // one item tree
        3, 2,   2, 0, 0, 0,                   // group: bracket, count
        0, 4,   0, 0, 0, 'r', '#', 'a', 'b',  // ident: len, text as the compiler prints it
        1, '+', 1,                            // punct: char, joint
        0, 0,   0, 0,                         // the path the attribute was written with: unknown
    };
    EXPECT_EQ(wire::encode_request({{}, group}), request);

    // The item as it came, sent back: one reference to location 1 (the group, input 0).
    const wire::Request numbered = wire::decode_request(request.data(), request.size()).value();
    EXPECT_EQ(encode(numbered.item, numbered), (std::vector<uint8_t>{1, 0, 0, 0, 4, 1, 0, 0, 0}));
}

// Every proper prefix of `bytes` fails to decode; each is a copy of exactly that length, so that
// a read past the end is caught by sanitizers.
void expect_truncations_refused(const std::vector<uint8_t>& bytes,
                                const std::function<bool(const std::vector<uint8_t>&)>& decodes) {
    for (size_t len = 0; len < bytes.size(); ++len) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(len));
        EXPECT_FALSE(decodes(cut)) << "length " << len << " of " << bytes.size();
    }
}

TEST(Wire, EveryTruncationIsRefused) {
    expect_truncations_refused(wire::encode_request({sample_stream(), sample_stream()}),
                               [](const auto& cut) { return wire::decode_request(cut.data(), cut.size()).ok(); });
    const wire::Request request = sent("?Send", "trait T { fn f(r#x: u8) -> [u8; 2]; }");
    TokenStream out = request.item;
    out.back().stream.push_back(tok::Literal{"1", Span::call_site()});  // new trees beside reused ones
    for (const std::vector<uint8_t>& bytes : {encode(out, request), encode(sample_stream())}) {
        expect_truncations_refused(
            bytes, [&request](const auto& cut) { return wire::decode_response(cut.data(), cut.size(), request).ok(); });
    }
}

TEST(Wire, MalformedResponsesAreRefused) {
    // Each case is a stream of one tree, broken in one field. References are resolved against a
    // request of `a (b)`: location 1 is `a`, 2 the group, 3 its opening delimiter, 4 `b`.
    const wire::Request request = sent("", "a (b)");
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"unknown tag", {1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"raw flag 2", {1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 'x'}},
        {"empty ident", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"spacing 2", {1, 0, 0, 0, 1, 0, 0, 0, 0, '+', 2}},
        {"punct space", {1, 0, 0, 0, 1, 0, 0, 0, 0, ' ', 0}},
        {"punct non-ascii", {1, 0, 0, 0, 1, 0, 0, 0, 0, 0xc3, 0}},
        {"literal longer than input", {1, 0, 0, 0, 2, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, '1'}},
        {"delimiter 4", {1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0}},
        {"group count too large", {1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f}},
        {"stream count too large", {0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 0, '+', 0}},
        {"trailing byte", {1, 0, 0, 0, 1, 0, 0, 0, 0, '+', 0, 0}},
        {"reference to the call site", {1, 0, 0, 0, 4, 0, 0, 0, 0}},
        {"reference to an opening delimiter", {1, 0, 0, 0, 4, 3, 0, 0, 0}},
        {"reference past the inputs", {1, 0, 0, 0, 4, 5, 0, 0, 0}},
        {"reference with mixed-site bit", {1, 0, 0, 0, 4, 1, 0, 0, 0x80}},
        {"reference with call-site bit", {1, 0, 0, 0, 4, 1, 0, 0, 0x40}},
        {"reference to a closing delimiter", {1, 0, 0, 0, 4, 2, 0, 0, 0x20}},
        {"reference cut short", {1, 0, 0, 0, 4, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(wire::decode_response(c.bytes.data(), c.bytes.size(), request).ok()) << c.what;
    }
    const std::vector<uint8_t> good{2, 0, 0, 0, 4, 1, 0, 0, 0, 4, 2, 0, 0, 0};
    Result<TokenStream> reused = wire::decode_response(good.data(), good.size(), request);
    ASSERT_TRUE(reused.ok()) << reused.error().text();
    EXPECT_TRUE(tok::equal(*reused, request.item, /*with_spans=*/true));
}

// The bridge builds every identifier and punctuation the engine sends without looking at its
// characters, so the engine refuses to send one the compiler would panic on.
TEST(Wire, TokensTheCompilerCannotBuildAreNotSent) {
    const auto ident = [](const char* text, bool raw) {
        TokenTree t = tok::Ident{text, raw, Span::call_site()};
        return TokenStream{t};
    };
    const auto punct = [](char c) { return TokenStream{TokenTree(tok::Punct{c, Spacing::Alone, Span::call_site()})}; };
    const struct {
        const char* what;
        TokenStream out;
    } refused[] = {
        {"empty identifier", ident("", false)},
        {"identifier starting with a digit", ident("1x", false)},
        {"identifier with a space", ident("a b", false)},
        {"identifier with punctuation", ident("a-b", false)},
        {"raw self", ident("self", true)},
        {"raw Self", ident("Self", true)},
        {"raw underscore", ident("_", true)},
        {"parenthesis as punctuation", punct('(')},
        {"backslash as punctuation", punct('\\')},
    };
    for (const auto& c : refused) EXPECT_THROW(encode(c.out), InternalError) << c.what;

    // Nested inside a group, and beside good trees.
    TokenStream inside = ident("ok", false);
    inside.push_back(ident("a.b", false)[0]);
    const TokenStream grouped{TokenTree::group(Delimiter::Brace, inside, Span::call_site(), Span::call_site())};
    EXPECT_THROW(encode(grouped), InternalError);

    for (const TokenStream& ok :
         {ident("_", false), ident("x", true), ident("type", true), ident("\xc3\xa9t\xc3\xa9", false),
          ident("__self", false), ident("a1", false), punct('$'), punct('\'')}) {
        EXPECT_NO_THROW(encode(ok)) << tok::to_string(ok);
    }
}

TEST(Wire, MalformedRequestsAreRefused) {
    // Each case is empty args and an item of one tree, broken in one field.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"unknown tag", {0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0, 0}},
        {"empty ident", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"raw ident without a name", {0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 'r', '#'}},
        {"empty literal", {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0}},
        {"spacing 2", {0, 0, 0, 0, 1, 0, 0, 0, 1, '+', 2}},
        {"punct space", {0, 0, 0, 0, 1, 0, 0, 0, 1, ' ', 0}},
        {"text longer than input", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 'x'}},
        {"delimiter 4", {0, 0, 0, 0, 1, 0, 0, 0, 3, 4, 0, 0, 0, 0}},
        {"group count too large", {0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0xff, 0xff, 0xff, 0x7f}},
        {"item count too large", {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1, '+', 0}},
        {"only one stream", {1, 0, 0, 0, 1, '+', 0}},
        {"trailing byte", {0, 0, 0, 0, 1, 0, 0, 0, 1, '+', 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(wire::decode_request(c.bytes.data(), c.bytes.size()).ok()) << c.what;
    }
}

// Renders a response the way its bytes say: a reference as `@location`, source text in
// backquotes, any other tree as its text. Test input is well formed, so this reads without checks.
std::string describe(const std::vector<uint8_t>& bytes) {
    size_t pos = 0;
    auto u32 = [&] {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[pos++]) << (8 * i);
        return v;
    };
    auto text = [&] {
        const uint32_t n = u32();
        pos += n;
        return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(pos - n),
                           bytes.begin() + static_cast<std::ptrdiff_t>(pos));
    };
    std::function<std::string(uint32_t)> stream = [&](uint32_t count) {
        std::string out;
        for (uint32_t i = 0; i < count; ++i) {
            if (!out.empty()) out += ' ';
            const uint8_t tag = bytes[pos++];
            const uint32_t span = u32();
            switch (tag) {
                case 0:
                    ++pos;
                    out += text();
                    break;
                case 1:
                    out += static_cast<char>(bytes[pos]);
                    pos += 2;
                    break;
                case 2: out += text(); break;
                case 3: {
                    pos += 5;  // opening span, delimiter
                    const uint32_t n = u32();
                    out += "{" + stream(n) + "}";
                    break;
                }
                case 4: out += "@" + std::to_string(span); break;
                case 5:
                    out += "`" + text() + "`";
                    i += span - 1;
                    break;  // `span` holds the count
            }
        }
        return out;
    };
    return stream(u32());
}

TEST(Wire, ResponseReusesExactlyTheTreesThatAreUnchanged) {
    // Locations: fn 1, f 2, (..) 3 (opening 4), a 5, : 6, u8 7, {..} 8 (opening 9), a 10.
    const wire::Request request = sent("", "fn f(a: u8) { a }");
    auto group = [](TokenStream& out, size_t i) -> TokenTree& { return out[i]; };
    const struct {
        const char* what;
        std::function<void(TokenStream&)> change;
        const char* expected;
        bool comes_back_as_input = false;  // the bridge sees the input tree, not the output's spans
    } cases[] = {
        {"nothing changed", [](TokenStream&) {}, "@1 @2 @3 @8"},
        {"identifier renamed", [&](TokenStream& o) { o[1].text = "g"; }, "@1 g @3 @8"},
        {"identifier made raw", [&](TokenStream& o) { o[1].raw = true; }, "@1 f @3 @8"},
        {"punct made joint", [&](TokenStream& o) { group(o, 2).stream[1].spacing = Spacing::Joint; },
         "@1 @2 {@5 : @7} @8"},
        {"punct changed", [&](TokenStream& o) { group(o, 2).stream[1].text = ";"; }, "@1 @2 {@5 ; @7} @8"},
        {"mixed-site span", [&](TokenStream& o) { o[0].span = o[0].span.mixed_site_at(); }, "fn @2 @3 @8"},
        {"call-site span", [&](TokenStream& o) { o[0].span = Span::call_site(); }, "fn @2 @3 @8"},
        {"located call-site span", [&](TokenStream& o) { o[0].span = o[0].span.call_site_at(); }, "fn @2 @3 @8"},
        {"span of a closing delimiter", [&](TokenStream& o) { o[1].span = o[2].span.closing(); }, "@1 f @3 @8"},
        {"span of another input tree", [&](TokenStream& o) { o[0].span = o[1].span; }, "fn @2 @3 @8"},
        {"span of an opening delimiter", [&](TokenStream& o) { o[1].span = o[2].open_span; }, "@1 f @3 @8"},
        {"ident became a literal", [&](TokenStream& o) { o[1].kind = TokenTree::Kind::Literal; }, "@1 f @3 @8"},
        {"input tree moved elsewhere", [&](TokenStream& o) { std::swap(o[0], o[1]); }, "@2 @1 @3 @8"},
        {"delimiter changed", [&](TokenStream& o) { group(o, 3).delimiter = Delimiter::Bracket; }, "@1 @2 @3 {@10}"},
        {"group span changed", [&](TokenStream& o) { group(o, 3).span = Span::call_site(); }, "@1 @2 @3 {@10}"},
        {"opening span changed", [&](TokenStream& o) { group(o, 3).open_span = o[3].span; }, "@1 @2 @3 {@10}"},
        // A group the engine rebuilt carries its closing delimiter's span; unchanged, it is the input.
        {"group at its closing delimiter's span", [&](TokenStream& o) { group(o, 3).span = o[3].span.closing(); },
         "@1 @2 @3 @8", true},
        {"group at its closing delimiter's span, a tree inside changed",
         [&](TokenStream& o) {
             group(o, 3).span = o[3].span.closing();
             group(o, 3).stream[0].text = "b";
         },
         "@1 @2 @3 {b}"},
        {"group at another group's closing delimiter's span",
         [&](TokenStream& o) { group(o, 3).span = o[2].span.closing(); }, "@1 @2 @3 {@10}"},
        {"tree added inside", [&](TokenStream& o) { group(o, 3).stream.push_back(o[0]); }, "@1 @2 @3 {@10 @1}"},
        {"tree removed inside", [&](TokenStream& o) { group(o, 2).stream.pop_back(); }, "@1 @2 {@5 @6} @8"},
        {"trees inside reordered", [&](TokenStream& o) { std::swap(group(o, 2).stream[0], group(o, 2).stream[2]); },
         "@1 @2 {@7 @6 @5} @8"},
        {"tree inside replaced by its copy from elsewhere",
         [&](TokenStream& o) { group(o, 3).stream[0] = group(o, 2).stream[0]; }, "@1 @2 @3 {@5}"},
        {"input group wrapped in a new one",
         [&](TokenStream& o) {
             o[3] = TokenTree::group(Delimiter::Brace, {o[3]}, Span::call_site(), Span::call_site());
         },
         "@1 @2 @3 {@8}"},
    };
    for (const auto& c : cases) {
        TokenStream out = request.item;
        c.change(out);
        const std::vector<uint8_t> bytes = encode(out, request);
        EXPECT_EQ(describe(bytes), c.expected) << c.what;
        // Whatever was reused, the bridge's view of the response is the output itself.
        Result<TokenStream> back = wire::decode_response(bytes.data(), bytes.size(), request);
        ASSERT_TRUE(back.ok()) << c.what << ": " << back.error().text();
        EXPECT_TRUE(tok::equal(*back, c.comes_back_as_input ? request.item : out, /*with_spans=*/true)) << c.what;
    }
}

TEST(Wire, OnlyTreesCarryingTheirBridgeNumberAreReused) {
    // A request built in the engine with spans of its own (as the lexer makes them) is not the
    // bridge's numbering: nothing in it may be sent back as a reference.
    const wire::Request lexed{lex_ok("?Send"), lex_ok("trait T {}")};
    EXPECT_EQ(describe(encode(lexed.item, lexed)), "trait T {}");
    const wire::Request numbered = sent("?Send", "trait T {}");
    EXPECT_EQ(describe(encode(numbered.item, numbered)), "@3 @4 @5");
    EXPECT_EQ(describe(encode(numbered.args, numbered)), "@1 @2");
}

TEST(Wire, GroupDepthIsBounded) {
    const std::vector<uint8_t> at_limit = encode(nested(tok::kMaxGroupDepth));
    Result<TokenStream> ok = decode(at_limit);
    ASSERT_TRUE(ok.ok()) << ok.error().text();
    EXPECT_TRUE(tok::equal(*ok, nested(tok::kMaxGroupDepth)));
    EXPECT_FALSE(decode(encode(nested(tok::kMaxGroupDepth + 1))).ok());

    const std::vector<uint8_t> request_at_limit = wire::encode_request({{}, nested(tok::kMaxGroupDepth)});
    Result<wire::Request> request = wire::decode_request(request_at_limit.data(), request_at_limit.size());
    ASSERT_TRUE(request.ok()) << request.error().text();
    const std::vector<uint8_t> over = wire::encode_request({{}, nested(tok::kMaxGroupDepth + 1)});
    EXPECT_FALSE(wire::decode_request(over.data(), over.size()).ok());

    // Deciding reuse over the deepest request walks it without recursion, and sends it back whole.
    EXPECT_EQ(describe(encode(request->item, *request)), "@1");
    TokenStream changed = request->item;
    TokenTree* innermost = &changed[0];
    while (innermost->stream[0].is_group()) innermost = &innermost->stream[0];
    innermost->stream[0].text = "y";
    const std::vector<uint8_t> bytes = encode(changed, *request);
    Result<TokenStream> back = wire::decode_response(bytes.data(), bytes.size(), *request);
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_TRUE(tok::equal(*back, changed));
}

TEST(Wire, HostileDepthFailsWithoutBuildingIt) {
    // A million nested group headers, each claiming one tree: refused at the limit, not by the stack.
    std::vector<uint8_t> response{1, 0, 0, 0};
    std::vector<uint8_t> request{0, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 1000000; ++i) {
        response.insert(response.end(), {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
        request.insert(request.end(), {3, 0, 1, 0, 0, 0});
    }
    EXPECT_FALSE(decode(response).ok());
    EXPECT_FALSE(wire::decode_request(request.data(), request.size()).ok());
}

}  // namespace
}  // namespace pinlift
