// The other end of the wire format, for the tools and tests: encoding a request as the bridge
// does, and reading a response.
#include "tokens/wire_host.hpp"

#include <algorithm>

#include "tokens/quote.hpp"
#include "tokens/wire_format.hpp"

namespace pinlift::wire {

using namespace format;

namespace {

// Writes one request tree; a group writes only its header, its trees follow through walk().
bool put_request_head(Bytes& out, const TokenTree& t) {
    using Kind = TokenTree::Kind;
    switch (t.kind) {
        case Kind::Ident: {
            const Str prefix = t.raw ? "r#" : "";
            store_text(store_u8(out.claim(1 + 4 + prefix.size() + t.text.size()), kIdent), prefix, t.text);
            return false;
        }
        case Kind::Punct: {
            uint8_t* at = store_u8(out.claim(3), kPunct);
            at = store_u8(at, static_cast<uint8_t>(t.punct_char()));
            store_u8(at, t.spacing == tok::Spacing::Joint ? 1 : 0);
            return false;
        }
        case Kind::Literal: store_text(store_u8(out.claim(1 + 4 + t.text.size()), kLiteral), "", t.text); return false;
        case Kind::Group: {
            uint8_t* at = store_u8(out.claim(1 + 1 + 4), kGroup);
            at = store_u8(at, static_cast<uint8_t>(t.delimiter));
            store_u32(at, static_cast<uint32_t>(t.stream.size()));
            return true;
        }
    }
    return false;
}

bool holds_placeholder(const TokenStream& trees) {
    for (const TokenTree& t : trees) {
        if (tok::is_placeholder(t) || holds_placeholder(t.stream)) return true;
    }
    return false;
}

// How deeply delimiters nest in source text of the template reader's subset (no literals, no
// comments, so every bracket is one).
size_t bracket_depth(Str text) {
    size_t depth = 0, deepest = 0;
    for (const char c : text) {
        if (c == '(' || c == '[' || c == '{') deepest = std::max(deepest, ++depth);
        if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    }
    return deepest;
}

// Source text standing for `count` trees at the call site, inside `open_groups` groups. It is
// read as the bridge's compiler lexes it: the encoder sends only text in the subset that the
// template reader reads alike.
Head read_source(Reader& r, TokenTree& t, uint32_t count, size_t open_groups) {
    Str text;
    if (!r.text(text)) return failed("truncated source text");
    if (open_groups + bracket_depth(text) > tok::kMaxGroupDepth) return failed("source text nested too deep");
    TokenStream trees;
    if (!tok::read_template(text, trees) || holds_placeholder(trees)) return failed("bad source text");
    if (count == 0 || trees.size() != count) return failed("source text of another count");
    t = trees[0];
    Head head;
    head.more.assign(trees.begin() + 1, trees.end());
    return head;
}

// A response writes every span, and an identifier's raw mark as a flag of its own.
struct ResponseSide {
    static constexpr size_t kMinTreeBytes = kMinResponseTreeBytes;

    const char* read_ident(Reader& r, TokenTree& t, Str& text) const {
        uint8_t raw = 0;
        if (!r.u8(raw) || !r.text(text)) return "truncated identifier";
        if (raw > 1) return "bad raw flag";
        t.raw = raw == 1;
        return nullptr;
    }
    const char* read_open_span(Reader& r, TokenTree& t) const {
        uint32_t open = 0;
        if (!r.u32(open)) return "truncated group";
        t.open_span = tok::Span::from_bits(open);
        return nullptr;
    }
};

// One response tree; an input reference becomes a copy of the tree it names, source text the
// trees it reads as.
Head read_response_head(Reader& r, TokenTree& t, const InputTable& inputs, size_t open_groups) {
    uint8_t tag = 0;
    uint32_t span = 0;
    if (!r.u8(tag) || !r.u32(span)) return failed("truncated token");
    if (tag == kSource) return read_source(r, t, span, open_groups);  // the field holds the count
    if (tag == kInput) {
        const TokenTree* in = input_at(inputs, tok::Span::from_bits(span));
        if (!in) return failed("bad input reference");
        t = *in;
        return {};
    }
    t.span = tok::Span::from_bits(span);
    ResponseSide side;
    return read_tree(r, tag, t, side);
}

}  // namespace

std::vector<uint8_t> encode_request(const Request& request) {
    Bytes out;
    for (const TokenStream* stream : {&request.args, &request.item, &request.invoked_as}) {
        put_u32(out, static_cast<uint32_t>(stream->size()));
        walk(*stream, [&out](const TokenTree& t) { return put_request_head(out, t); });
    }
    return std::vector<uint8_t>(out.begin(), out.end());
}

Result<TokenStream> decode_response(const uint8_t* data, size_t len, const Request& request) {
    const InputTable inputs = index_inputs(request);
    Reader r(data, len);
    auto head = [&inputs](Reader& reader, TokenTree& t, size_t open_groups) {
        return read_response_head(reader, t, inputs, open_groups);
    };
    PL_TRY(TokenStream stream, read_stream(r, kMinResponseTreeBytes, head));
    if (r.remaining() != 0) return malformed("trailing bytes");
    return stream;
}

}  // namespace pinlift::wire
