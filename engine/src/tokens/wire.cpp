// Encoding and decoding of the byte format that carries token streams across the C ABI.
#include "tokens/wire.hpp"

#include <string>
#include <utility>

namespace pinlift::wire {

namespace {

enum Tag : uint8_t { kIdent = 0, kPunct = 1, kLiteral = 2, kGroup = 3 };

// The smallest encoding of one tree (a punct: tag, span, character, spacing). Counts larger than
// the remaining bytes allow are refused before anything is reserved.
constexpr size_t kMinTreeBytes = 1 + 4 + 1 + 1;

// ---- encoding

void put_u8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_text(std::vector<uint8_t>& out, const std::string& text) {
    put_u32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Writes one tree; a group writes only its header, its stream follows through the caller's stack.
void put_tree_head(std::vector<uint8_t>& out, const tok::TokenTree& t) {
    using Kind = tok::TokenTree::Kind;
    switch (t.kind) {
        case Kind::Ident:
            put_u8(out, kIdent);
            put_u32(out, t.span.bits());
            put_u8(out, t.raw ? 1 : 0);
            put_text(out, t.text);
            break;
        case Kind::Punct:
            put_u8(out, kPunct);
            put_u32(out, t.span.bits());
            put_u8(out, static_cast<uint8_t>(t.punct_char()));
            put_u8(out, t.spacing == tok::Spacing::Joint ? 1 : 0);
            break;
        case Kind::Literal:
            put_u8(out, kLiteral);
            put_u32(out, t.span.bits());
            put_text(out, t.text);
            break;
        case Kind::Group:
            put_u8(out, kGroup);
            put_u32(out, t.span.bits());
            put_u32(out, t.open_span.bits());
            put_u8(out, static_cast<uint8_t>(t.delimiter));
            put_u32(out, static_cast<uint32_t>(t.stream.size()));
            break;
    }
}

// Iterative so that a deeply nested stream cannot exhaust the stack.
void put_stream(std::vector<uint8_t>& out, const tok::TokenStream& stream) {
    struct Frame {
        const tok::TokenStream* stream;
        size_t next;
    };
    put_u32(out, static_cast<uint32_t>(stream.size()));
    std::vector<Frame> stack{{&stream, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.stream->size()) {
            stack.pop_back();
            continue;
        }
        const tok::TokenTree& t = (*top.stream)[top.next++];
        put_tree_head(out, t);
        if (t.is_group()) stack.push_back({&t.stream, 0});
    }
}

// ---- decoding

// Bytes the bridge never sends: a fault of the engine's own making, reported as such.
MacroError malformed(const char* what) {
    return MacroError(std::string("pinlift failed internally: malformed token stream: ") + what,
                      tok::Span::call_site());
}

// A bounds-checked reader over the input bytes.
class Reader {
public:
    Reader(const uint8_t* data, size_t len) : data_(data), len_(len) {}

    size_t remaining() const { return len_ - pos_; }

    bool u8(uint8_t& v) {
        if (remaining() < 1) return false;
        v = data_[pos_++];
        return true;
    }

    bool u32(uint32_t& v) {
        if (remaining() < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return true;
    }

    bool text(std::string& s) {
        uint32_t n = 0;
        if (!u32(n) || remaining() < n) return false;
        s.assign(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return true;
    }

private:
    const uint8_t* data_;
    size_t len_;
    size_t pos_ = 0;
};

// A stream count, refused when the remaining bytes could not hold that many trees.
bool read_count(Reader& r, uint32_t& count) {
    return r.u32(count) && count <= r.remaining() / kMinTreeBytes;
}

// One group being filled while its trees are read.
struct OpenGroup {
    tok::TokenTree group;  // header fields set, stream filled as trees arrive
    uint32_t left;         // trees still to read into it
};

// Reads one tree. A group is returned with an empty stream and `group_count` set to its size.
Result<tok::TokenTree> read_tree_head(Reader& r, uint32_t& group_count) {
    uint8_t tag = 0;
    uint32_t span = 0;
    if (!r.u8(tag) || !r.u32(span)) return malformed("truncated token");
    tok::TokenTree t;
    t.span = tok::Span::from_bits(span);
    switch (tag) {
        case kIdent: {
            uint8_t raw = 0;
            if (!r.u8(raw) || !r.text(t.text)) return malformed("truncated identifier");
            if (raw > 1) return malformed("bad raw flag");
            if (t.text.empty()) return malformed("empty identifier");
            t.kind = tok::TokenTree::Kind::Ident;
            t.raw = raw == 1;
            return t;
        }
        case kPunct: {
            uint8_t ch = 0, spacing = 0;
            if (!r.u8(ch) || !r.u8(spacing)) return malformed("truncated punctuation");
            if (ch <= 0x20 || ch >= 0x7f) return malformed("bad punctuation character");
            if (spacing > 1) return malformed("bad spacing");
            t.kind = tok::TokenTree::Kind::Punct;
            t.text.assign(1, static_cast<char>(ch));
            t.spacing = spacing == 1 ? tok::Spacing::Joint : tok::Spacing::Alone;
            return t;
        }
        case kLiteral: {
            if (!r.text(t.text)) return malformed("truncated literal");
            if (t.text.empty()) return malformed("empty literal");
            t.kind = tok::TokenTree::Kind::Literal;
            return t;
        }
        case kGroup: {
            uint32_t open = 0;
            uint8_t delimiter = 0;
            if (!r.u32(open) || !r.u8(delimiter)) return malformed("truncated group");
            if (delimiter > 3) return malformed("bad delimiter");
            if (!read_count(r, group_count)) return malformed("bad group length");
            t.kind = tok::TokenTree::Kind::Group;
            t.open_span = tok::Span::from_bits(open);
            t.delimiter = static_cast<tok::Delimiter>(delimiter);
            return t;
        }
        default:
            return malformed("unknown token tag");
    }
}

// Reads one stream with an explicit stack of open groups, bounded by kMaxGroupDepth.
Result<tok::TokenStream> read_stream(Reader& r) {
    uint32_t count = 0;
    if (!read_count(r, count)) return malformed("bad stream length");
    tok::TokenStream top;
    std::vector<OpenGroup> open;
    uint32_t top_left = count;
    while (true) {
        uint32_t& left = open.empty() ? top_left : open.back().left;
        if (left == 0) {
            if (open.empty()) return top;
            tok::TokenTree done = std::move(open.back().group);
            open.pop_back();
            (open.empty() ? top : open.back().group.stream).push_back(std::move(done));
            continue;
        }
        --left;
        uint32_t group_count = 0;
        PL_TRY(tok::TokenTree t, read_tree_head(r, group_count));
        if (t.is_group()) {
            if (open.size() >= tok::kMaxGroupDepth) {
                return MacroError("nesting too deep", tok::Span::call_site());
            }
            open.push_back(OpenGroup{std::move(t), group_count});
            continue;
        }
        (open.empty() ? top : open.back().group.stream).push_back(std::move(t));
    }
}

}  // namespace

Result<Request> decode_request(const uint8_t* data, size_t len) {
    Reader r(data, len);
    PL_TRY(tok::TokenStream args, read_stream(r));
    PL_TRY(tok::TokenStream item, read_stream(r));
    if (r.remaining() != 0) return malformed("trailing bytes");
    return Request{std::move(args), std::move(item)};
}

Result<tok::TokenStream> decode_stream(const uint8_t* data, size_t len) {
    Reader r(data, len);
    PL_TRY(tok::TokenStream stream, read_stream(r));
    if (r.remaining() != 0) return malformed("trailing bytes");
    return stream;
}

std::vector<uint8_t> encode_request(const Request& request) {
    std::vector<uint8_t> out;
    put_stream(out, request.args);
    put_stream(out, request.item);
    return out;
}

std::vector<uint8_t> encode_stream(const tok::TokenStream& stream) {
    std::vector<uint8_t> out;
    put_stream(out, stream);
    return out;
}

}  // namespace pinlift::wire
