// Encoding and decoding of the byte format that carries token streams across the C ABI.
#include "tokens/wire.hpp"

#include "tokens/source_text.hpp"
#include "tokens/wire_format.hpp"

#include <cstring>
#include <utility>

#include "tokens/invariant.hpp"
#include "tokens/list.hpp"
#include "tokens/str.hpp"

namespace pinlift::wire {

using namespace format;

namespace {

// Runs of fewer trees are cheaper for the bridge to build one by one than to have lexed: each
// run costs the compiler a call and a source file, each tree built alone about three times what
// lexing it does. Measured over runs of at least 1, 2, 4, 8, 16 and 32 trees, 4 is cheapest.
constexpr size_t kMinSourceTrees = 4;

// Input spans are 29-bit locations; a request never needs more.
constexpr uint32_t kMaxInputSpans = tok::Span::kMaxLocation - 1;

// Whether the compiler's `Ident::new` (`Ident::new_raw` when raw) takes this text without
// panicking, as far as ASCII goes: the bridge leaves every character to this check.
bool acceptable_ident(const TokenTree& t) {
    const Str text = t.text;
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x80 && !tok::is_ascii_ident_continue(c)) return false;
    }
    return !t.raw || !(text == "self" || text == "Self" || text == "super" || text == "crate" || text == "_");
}

// Whether the bridge can build the tree: one it could not is an engine fault, reported as one.
bool buildable(const TokenTree& t) {
    return t.is_ident() ? acceptable_ident(t) : !t.is_punct() || tok::is_punct_char(t.punct_char());
}

// Writes one response tree; a group writes only its header, its trees follow through walk().
void put_response_head(Bytes& out, const TokenTree& t) {
    using Kind = TokenTree::Kind;
    PL_INVARIANT(buildable(t));
    switch (t.kind) {
        case Kind::Ident: {
            uint8_t* at = store_u8(out.claim(1 + 4 + 1 + 4 + t.text.size()), kIdent);
            at = store_u32(at, t.span.bits());
            at = store_u8(at, t.raw ? 1 : 0);
            store_text(at, "", t.text);
            break;
        }
        case Kind::Punct: {
            uint8_t* at = store_u8(out.claim(1 + 4 + 1 + 1), kPunct);
            at = store_u32(at, t.span.bits());
            at = store_u8(at, static_cast<uint8_t>(t.punct_char()));
            store_u8(at, t.spacing == tok::Spacing::Joint ? 1 : 0);
            break;
        }
        case Kind::Literal: {
            uint8_t* at = store_u8(out.claim(1 + 4 + 4 + t.text.size()), kLiteral);
            at = store_u32(at, t.span.bits());
            store_text(at, "", t.text);
            break;
        }
        case Kind::Group: {
            uint8_t* at = store_u8(out.claim(1 + 4 + 4 + 1 + 4), kGroup);
            at = store_u32(at, t.span.bits());
            at = store_u32(at, t.open_span.bits());
            at = store_u8(at, static_cast<uint8_t>(t.delimiter));
            store_u32(at, static_cast<uint32_t>(t.stream.size()));
            break;
        }
    }
}

// A request numbers its spans in reading order; the identifier text is as the compiler prints
// it, `r#` marking a raw one.
struct RequestSide {
    static constexpr size_t kMinTreeBytes = kMinRequestTreeBytes;

    const char* read_ident(Reader& r, TokenTree& t, Str& text) const {
        if (!r.text(text)) return "truncated identifier";
        t.raw = text.size() >= 2 && text[0] == 'r' && text[1] == '#';
        if (t.raw) text = text.substr(2);
        return nullptr;
    }
    const char* read_open_span(Reader&, TokenTree& t) const {
        t.open_span = tok::Span::input(next_span++);
        return nullptr;
    }

    uint32_t& next_span;
};

// One request tree, given the next input span (and for a group the one after, its opening
// delimiter).
Head read_request_head(Reader& r, TokenTree& t, uint32_t& next_span) {
    uint8_t tag = 0;
    if (!r.u8(tag)) return failed("truncated token");
    if (next_span >= kMaxInputSpans) return failed("too many tokens");
    t.span = tok::Span::input(next_span++);
    RequestSide side{next_span};
    return read_tree(r, tag, t, side);
}

}  // namespace

Result<Request> decode_request(const uint8_t* data, size_t len) {
    Reader r(data, len);
    uint32_t next_span = 0;
    auto head = [&next_span](Reader& reader, TokenTree& t, size_t /*open_groups*/) {
        return read_request_head(reader, t, next_span);
    };
    PL_TRY(TokenStream args, read_stream(r, kMinRequestTreeBytes, head));
    PL_TRY(TokenStream item, read_stream(r, kMinRequestTreeBytes, head));
    PL_TRY(TokenStream invoked_as, read_stream(r, kMinRequestTreeBytes, head));
    if (r.remaining() != 0) return malformed("trailing bytes");
    return Request{std::move(args), std::move(item), std::move(invoked_as)};
}

// The trees `first` to `end` of `stream` as one record of source text, written in place: the
// text's length is filled in once it is known.
void put_source(Bytes& out, const TokenStream& stream, size_t first, size_t end) {
    const size_t record = out.size();
    store_u32(store_u8(out.claim(1 + 4 + 4), kSource), static_cast<uint32_t>(end - first));
    for (size_t i = first; i < end; ++i) append_source_text(stream[i], out);
    const size_t text_start = record + 1 + 4 + 4;
    store_u32(out.data() + record + 1 + 4, static_cast<uint32_t>(out.size() - text_start));
}

Bytes encode_response(const TokenStream& out, const Request& request) {
    const List<Mark> marks = mark_trees(out, index_inputs(request));
    // Most trees take well under this many bytes, so the buffer seldom grows.
    constexpr size_t kExpectedTreeBytes = 16;
    Bytes bytes(4 + marks.size() * kExpectedTreeBytes);
    put_u32(bytes, static_cast<uint32_t>(out.size()));
    struct Frame {
        const TokenStream* stream;
        size_t next;
    };
    List<Frame> stack;
    stack.push_back({&out, 0});
    size_t slot = 0;  // pre-order position of the next tree
    while (!stack.empty()) {
        Frame& top = stack.back();
        const TokenStream& stream = *top.stream;
        if (top.next == stream.size()) {
            stack.pop_back();
            continue;
        }
        // The run of text trees starting here, and the slot after its last tree.
        size_t end = top.next, after = slot;
        while (end < stream.size() && marks[after].text) {
            after = marks[after].end;
            ++end;
        }
        if (after - slot >= kMinSourceTrees) {
            put_source(bytes, stream, top.next, end);
            top.next = end;
            slot = after;
            continue;
        }
        const TokenTree& t = stream[top.next++];
        const Mark mark = marks[slot];
        if (mark.reuse) {
            // The input's own location: a group may carry its closing delimiter's span.
            store_u32(store_u8(bytes.claim(1 + 4), kInput), tok::Span::input(t.span.input_index()).bits());
            slot = mark.end;
            continue;
        }
        put_response_head(bytes, t);
        ++slot;
        if (t.is_group()) stack.push_back({&t.stream, 0});
    }
    return bytes;
}

}  // namespace pinlift::wire
