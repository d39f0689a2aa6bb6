// The wire format's pieces that both of its ends use: tags, the stores of fields into claimed
// bytes, the byte reader, and the reading of one tree and of a whole stream. The engine's end is wire.cpp; the other end, for the
// tools and tests, is engine/lexer/tokens/wire_host.cpp.
#pragma once

#include <cstring>
#include <utility>

#include "tokens/bytes.hpp"
#include "tokens/list.hpp"
#include "tokens/str.hpp"
#include "tokens/wire.hpp"

namespace pinlift::wire::format {

using tok::TokenStream;
using tok::TokenTree;

enum Tag : uint8_t { kIdent = 0, kPunct = 1, kLiteral = 2, kGroup = 3, kInput = 4, kSource = 5 };

// The smallest encoding of one tree: a request's punct (tag, character, spacing) and a
// response's tree inside source text (one character). Counts larger than the remaining bytes
// allow are refused before anything is reserved.
inline constexpr size_t kMinRequestTreeBytes = 1 + 1 + 1;
inline constexpr size_t kMinResponseTreeBytes = 1;

// Input trees by the index of their span in the bridge's table; null where the entry is a
// group's opening delimiter or a tree that does not carry the span the bridge numbered it with.
using InputTable = List<const TokenTree*>;

// Visits every tree in order, entering a group's trees when `visit` returns true for it.
// Iterative, so that a deeply nested stream cannot exhaust the stack.
template <class Visit>
void walk(const TokenStream& stream, Visit&& visit) {
    struct Frame {
        const TokenStream* stream;
        size_t next;
    };
    List<Frame> stack;
    stack.push_back({&stream, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.stream->size()) {
            stack.pop_back();
            continue;
        }
        const TokenTree& t = (*top.stream)[top.next++];
        if (visit(t)) stack.push_back({&t.stream, 0});
    }
}

// Numbers the request's trees the way the bridge does (a group takes a second entry, its
// opening delimiter, before its trees).
inline InputTable index_inputs(const Request& request) {
    InputTable inputs;
    auto add = [&inputs](const TokenTree& t) {
        const bool numbered = t.span == tok::Span::input(static_cast<uint32_t>(inputs.size()));
        inputs.push_back(numbered ? &t : nullptr);
        if (t.is_group()) inputs.push_back(nullptr);
        return t.is_group();
    };
    walk(request.args, add);
    walk(request.item, add);
    walk(request.invoked_as, add);
    return inputs;
}

// The input tree `span` names, if any: only for an input tree's own span, never for the call
// site, a closing delimiter or a span resolved elsewhere.
inline const TokenTree* input_at(const InputTable& inputs, tok::Span span) {
    if (!span.is_input()) return nullptr;
    const uint32_t index = span.input_index();
    return index < inputs.size() ? inputs[index] : nullptr;
}

// ---- encoding (records are claimed whole from a Bytes and filled through a cursor)

inline uint8_t* store_u8(uint8_t* at, uint8_t v) {
    *at = v;
    return at + 1;
}

inline uint8_t* store_u32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
    return at + 4;
}

// A length-prefixed text: `prefix` then `text`, as one string.
inline uint8_t* store_text(uint8_t* at, Str prefix, Str text) {
    at = store_u32(at, static_cast<uint32_t>(prefix.size() + text.size()));
    if (!prefix.empty()) std::memcpy(at, prefix.data(), prefix.size());
    if (!text.empty()) std::memcpy(at + prefix.size(), text.data(), text.size());
    return at + prefix.size() + text.size();
}

inline void put_u32(Bytes& out, uint32_t v) { store_u32(out.claim(4), v); }
// ---- decoding

// Bytes the bridge never sends: a fault of the engine's own making, reported as such.
inline MacroError malformed(const char* what) {
    return MacroError(tok::Text::concat({"pinlift failed internally: malformed token stream: ", what}),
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
        const uint8_t* p = data_ + pos_;
        v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
            static_cast<uint32_t>(p[3]) << 24;
        pos_ += 4;
        return true;
    }

    // Length-prefixed bytes, viewed in place.
    bool text(Str& s) {
        uint32_t n = 0;
        if (!u32(n) || remaining() < n) return false;
        s = Str(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return true;
    }

private:
    const uint8_t* data_;
    size_t len_;
    size_t pos_ = 0;
};

// A stream count, refused when the remaining bytes could not hold that many trees.
inline bool read_count(Reader& r, size_t min_tree_bytes, uint32_t& count) {
    return r.u32(count) && count <= r.remaining() / min_tree_bytes;
}

// What reading one tree's head leaves to do: fail, or read `count` trees into its stream.
struct Head {
    const char* error = nullptr;
    bool opens = false;
    uint32_t count = 0;
    TokenStream more;  // trees after this one that the same record stands for
};

inline Head failed(const char* what) { return Head{what, false, 0, {}}; }

// The head of a tree with nothing inside: read, or failed when `error` is set.
inline Head leaf(const char* error) { return Head{error, false, 0, {}}; }

// The parts of a punct common to both directions.
inline const char* read_punct(Reader& r, TokenTree& t) {
    uint8_t ch = 0, spacing = 0;
    if (!r.u8(ch) || !r.u8(spacing)) return "truncated punctuation";
    if (ch <= 0x20 || ch >= 0x7f) return "bad punctuation character";
    if (spacing > 1) return "bad spacing";
    t.kind = TokenTree::Kind::Punct;
    t.text = tok::Text::of_char(static_cast<char>(ch));
    t.spacing = spacing == 1 ? tok::Spacing::Joint : tok::Spacing::Alone;
    return nullptr;
}

inline const char* read_delimiter(Reader& r, TokenTree& t) {
    uint8_t delimiter = 0;
    if (!r.u8(delimiter)) return "truncated group";
    if (delimiter > 3) return "bad delimiter";
    t.kind = TokenTree::Kind::Group;
    t.delimiter = static_cast<tok::Delimiter>(delimiter);
    return nullptr;
}

inline const char* read_literal(Reader& r, TokenTree& t) {
    Str text;
    if (!r.text(text)) return "truncated literal";
    if (text.empty()) return "empty literal";
    t.kind = TokenTree::Kind::Literal;
    t.text = tok::Text(text);
    return nullptr;
}

// The rest of a tree after its tag and span, as both directions write it. `side` reads what
// they write differently: how an identifier is marked raw, where a group's opening span comes
// from, and how few bytes a tree may take.
template <class Side>
Head read_tree(Reader& r, uint8_t tag, TokenTree& t, Side& side) {
    switch (tag) {
        case kIdent: {
            Str text;
            if (const char* error = side.read_ident(r, t, text)) return failed(error);
            if (text.empty()) return failed("empty identifier");
            t.kind = TokenTree::Kind::Ident;
            t.text = tok::Text(text);
            return {};
        }
        case kPunct: return leaf(read_punct(r, t));
        case kLiteral: return leaf(read_literal(r, t));
        case kGroup: {
            Head head;
            if (const char* error = side.read_open_span(r, t)) return failed(error);
            if (const char* error = read_delimiter(r, t)) return failed(error);
            if (!read_count(r, Side::kMinTreeBytes, head.count)) return failed("bad group length");
            head.opens = true;
            return head;
        }
        default: return failed("unknown token tag");
    }
}

// Reads one stream with an explicit stack of open groups, bounded by kMaxGroupDepth. Trees are
// built in place: every stream is reserved to its exact count first, so no tree moves while a
// frame points into it.
template <class ReadHead>
Result<TokenStream> read_stream(Reader& r, size_t min_tree_bytes, ReadHead&& read_head) {
    struct Frame {
        TokenStream* stream;
        uint32_t left;
    };
    uint32_t count = 0;
    if (!read_count(r, min_tree_bytes, count)) return malformed("bad stream length");
    TokenStream top;
    top.reserve(count);
    List<Frame> open;  // open[0] is the top level, the rest are groups
    open.push_back({&top, count});
    while (!open.empty()) {
        Frame& frame = open.back();
        if (frame.left == 0) {
            open.pop_back();
            continue;
        }
        --frame.left;
        TokenTree& t = frame.stream->emplace_back();
        const Head head = read_head(r, t, open.size() - 1);
        if (head.error) return malformed(head.error);
        if (!head.more.empty()) {
            // Reserved already: the stream's count includes every tree the record stands for.
            if (head.more.size() > frame.left) return malformed("source text past its stream");
            frame.left -= static_cast<uint32_t>(head.more.size());
            for (const TokenTree& more : head.more) frame.stream->push_back(more);
            continue;
        }
        if (!head.opens) continue;
        if (open.size() > tok::kMaxGroupDepth) {
            return MacroError("nesting too deep", tok::Span::call_site());
        }
        t.stream.reserve(head.count);
        open.push_back({&t.stream, head.count});
    }
    return top;
}

}  // namespace pinlift::wire::format
