// Tests of the wire format: round trips of every token kind, and refusal of bad bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tokens/token.hpp"
#include "tokens/wire.hpp"

namespace pinlift {
namespace {

using tok::Delimiter;
using tok::Span;
using tok::Spacing;
using tok::TokenStream;
using tok::TokenTree;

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

TEST(Wire, StreamRoundTripKeepsEveryField) {
    const TokenStream s = sample_stream();
    const std::vector<uint8_t> bytes = wire::encode_stream(s);
    Result<TokenStream> back = wire::decode_stream(bytes.data(), bytes.size());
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
}

TEST(Wire, RequestRoundTripKeepsBothStreamsApart) {
    wire::Request request{{tok::Punct{'?', Spacing::Joint, Span::input(0)},
                           tok::Ident{"Send", false, Span::input(1)}},
                          sample_stream()};
    const std::vector<uint8_t> bytes = wire::encode_request(request);
    Result<wire::Request> back = wire::decode_request(bytes.data(), bytes.size());
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_TRUE(tok::equal(request.args, back->args));
    EXPECT_TRUE(tok::equal(request.item, back->item));

    wire::Request empty;
    const std::vector<uint8_t> empty_bytes = wire::encode_request(empty);
    EXPECT_EQ(empty_bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
    Result<wire::Request> empty_back = wire::decode_request(empty_bytes.data(), empty_bytes.size());
    ASSERT_TRUE(empty_back.ok());
    EXPECT_TRUE(empty_back->args.empty() && empty_back->item.empty());
}

TEST(Wire, ByteLayoutIsLittleEndianAsDocumented) {
    TokenStream s{tok::Ident{"ab", true, Span::from_bits(0x80000102u)},
                  tok::Punct{'+', Spacing::Joint, Span::input(0)}};
    const std::vector<uint8_t> expected{
        2, 0, 0, 0,                          // count
        0, 0x02, 0x01, 0, 0x80, 1, 2, 0, 0, 0, 'a', 'b',  // ident: span, raw, len, text
        1, 1, 0, 0, 0, '+', 1,               // punct: span 1 (input 0), char, joint
    };
    EXPECT_EQ(wire::encode_stream(s), expected);
}

TEST(Wire, EveryTruncationIsRefused) {
    const std::vector<uint8_t> bytes = wire::encode_request({sample_stream(), sample_stream()});
    for (size_t len = 0; len < bytes.size(); ++len) {
        // A copy of exactly `len` bytes, so a read past the end is caught by sanitizers.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(len));
        EXPECT_FALSE(wire::decode_request(cut.data(), cut.size()).ok()) << "length " << len;
    }
}

TEST(Wire, MalformedBytesAreRefused) {
    // Each case is a stream of one tree, broken in one field.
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
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(wire::decode_stream(c.bytes.data(), c.bytes.size()).ok()) << c.what;
    }
    // A request is exactly two streams: one alone is truncated.
    const std::vector<uint8_t> one = wire::encode_stream(sample_stream());
    EXPECT_FALSE(wire::decode_request(one.data(), one.size()).ok());
}

TEST(Wire, GroupDepthIsBounded) {
    const std::vector<uint8_t> at_limit = wire::encode_stream(nested(tok::kMaxGroupDepth));
    Result<TokenStream> ok = wire::decode_stream(at_limit.data(), at_limit.size());
    ASSERT_TRUE(ok.ok()) << ok.error().text();
    EXPECT_TRUE(tok::equal(*ok, nested(tok::kMaxGroupDepth)));

    const std::vector<uint8_t> over = wire::encode_stream(nested(tok::kMaxGroupDepth + 1));
    EXPECT_FALSE(wire::decode_stream(over.data(), over.size()).ok());
}

TEST(Wire, HostileDepthFailsWithoutBuildingIt) {
    // A million nested group headers, each claiming one tree: refused at the limit, not by the stack.
    std::vector<uint8_t> bytes{1, 0, 0, 0};
    for (int i = 0; i < 1000000; ++i) {
        bytes.insert(bytes.end(), {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    }
    EXPECT_FALSE(wire::decode_stream(bytes.data(), bytes.size()).ok());
}

}  // namespace
}  // namespace pinlift
