// Encoding and decoding of the byte format that carries token streams across the C ABI.
#include "tokens/wire.hpp"

#include "tokens/quote.hpp"
#include "tokens/source_text.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace pinlift::wire {

namespace {

using tok::TokenStream;
using tok::TokenTree;

enum Tag : uint8_t { kIdent = 0, kPunct = 1, kLiteral = 2, kGroup = 3, kInput = 4, kSource = 5 };

// The smallest encoding of one tree: a request's punct (tag, character, spacing) and a
// response's tree inside source text (one character). Counts larger than the remaining bytes
// allow are refused before anything is reserved.
constexpr size_t kMinRequestTreeBytes = 1 + 1 + 1;
constexpr size_t kMinResponseTreeBytes = 1;

// Runs of fewer trees are cheaper for the bridge to build one by one than to have lexed: each
// run costs the compiler a call and a source file, each tree built alone about three times what
// lexing it does. Measured over runs of at least 1, 2, 4, 8, 16 and 32 trees, 4 is cheapest.
constexpr size_t kMinSourceTrees = 4;

// Input spans are 29-bit locations; a request never needs more.
constexpr uint32_t kMaxInputSpans = tok::Span::kMaxLocation - 1;

// Input trees by the index of their span in the bridge's table; null where the entry is a
// group's opening delimiter or a tree that does not carry the span the bridge numbered it with.
using InputTable = std::vector<const TokenTree*>;

// Visits every tree in order, entering a group's trees when `visit` returns true for it.
// Iterative, so that a deeply nested stream cannot exhaust the stack.
template <class Visit>
void walk(const TokenStream& stream, Visit&& visit) {
    struct Frame {
        const TokenStream* stream;
        size_t next;
    };
    std::vector<Frame> stack{{&stream, 0}};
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
InputTable index_inputs(const Request& request) {
    InputTable inputs;
    auto add = [&inputs](const TokenTree& t) {
        const bool numbered = t.span == tok::Span::input(static_cast<uint32_t>(inputs.size()));
        inputs.push_back(numbered ? &t : nullptr);
        if (t.is_group()) inputs.push_back(nullptr);
        return t.is_group();
    };
    walk(request.args, add);
    walk(request.item, add);
    return inputs;
}

// The input tree `span` names, if any: only for an input tree's own span, never for the call
// site, a closing delimiter or a span resolved elsewhere.
const TokenTree* input_at(const InputTable& inputs, tok::Span span) {
    if (!span.is_input()) return nullptr;
    const uint32_t index = span.input_index();
    return index < inputs.size() ? inputs[index] : nullptr;
}

// ---- encoding

// Appends to a byte buffer. Each tree claims the room for its whole head at once, so the hot
// loop does one size check per tree instead of one per field.
class Writer {
public:
    explicit Writer(size_t expected = 0) : bytes_(expected) {}

    // Claims `n` bytes at the end, to be filled through the returned cursor.
    uint8_t* claim(size_t n) {
        if (bytes_.size() - used_ < n) bytes_.resize(std::max(bytes_.size() * 2, used_ + n + 256));
        uint8_t* at = bytes_.data() + used_;
        used_ += n;
        return at;
    }
    std::vector<uint8_t> finish() && {
        bytes_.resize(used_);
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    size_t used_ = 0;
};

uint8_t* store_u8(uint8_t* at, uint8_t v) {
    *at = v;
    return at + 1;
}

uint8_t* store_u32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
    return at + 4;
}

// A length-prefixed text: `prefix` then `text`, as one string.
uint8_t* store_text(uint8_t* at, std::string_view prefix, std::string_view text) {
    at = store_u32(at, static_cast<uint32_t>(prefix.size() + text.size()));
    if (!prefix.empty()) std::memcpy(at, prefix.data(), prefix.size());
    if (!text.empty()) std::memcpy(at + prefix.size(), text.data(), text.size());
    return at + prefix.size() + text.size();
}

void put_u32(Writer& out, uint32_t v) { store_u32(out.claim(4), v); }

// Writes one request tree; a group writes only its header, its trees follow through walk().
bool put_request_head(Writer& out, const TokenTree& t) {
    using Kind = TokenTree::Kind;
    switch (t.kind) {
        case Kind::Ident: {
            const std::string_view prefix = t.raw ? "r#" : "";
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

// Whether the compiler's `Ident::new` (`Ident::new_raw` when raw) takes this text without
// panicking, as far as ASCII goes: the bridge leaves every character to this check.
bool acceptable_ident(const TokenTree& t) {
    const std::string_view text = t.text;
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x80 && !tok::is_ascii_ident_continue(c)) return false;
    }
    return !t.raw || !(text == "self" || text == "Self" || text == "super" || text == "crate" || text == "_");
}

// Refuses a tree the bridge could not build: an engine fault, reported as one.
void check_buildable(const TokenTree& t) {
    const bool ok = t.is_ident() ? acceptable_ident(t) : !t.is_punct() || tok::is_punct_char(t.punct_char());
    if (!ok)
        throw std::invalid_argument("pinlift failed internally: unbuildable token `" + std::string(t.text.view()) +
                                    "`");
}

// Writes one response tree; a group writes only its header, its trees follow through walk().
void put_response_head(Writer& out, const TokenTree& t) {
    using Kind = TokenTree::Kind;
    check_buildable(t);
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

// ---- deciding reuse

// Whether an output tree (and all inside it) is the input tree its span names. `end` is the
// slot after the tree's own, in pre-order, so that a reused group's trees can be skipped.
struct Mark {
    bool reuse;
    size_t end;
};

// An output group whose trees are being compared with those of the input group it names.
struct GroupScan {
    const TokenStream* stream;
    size_t next;
    size_t slot;
    const TokenTree* input;  // null once the group cannot be the input group
};

bool same_leaf(const TokenTree& t, const TokenTree* in) {
    return in && !in->is_group() && tok::equal(t, *in, /*with_spans=*/true);
}

bool same_group_header(const TokenTree& t, const TokenTree* in) {
    return in && in->is_group() && in->span == t.span && in->open_span == t.open_span && in->delimiter == t.delimiter &&
           in->stream.size() == t.stream.size();
}

// A group repeats its input only if each tree inside repeats the input tree in its place.
void note_child(GroupScan& scan, const TokenTree& child, bool reused) {
    if (scan.input && !(reused && scan.input->stream[scan.next - 1].span == child.span)) {
        scan.input = nullptr;
    }
}

// One mark per output tree, in pre-order, in one pass: a group is decided once its trees are.
std::vector<Mark> mark_reused(const TokenStream& out, const InputTable& inputs) {
    std::vector<Mark> marks;
    std::vector<GroupScan> stack{{&out, 0, 0, nullptr}};
    while (true) {
        GroupScan& scan = stack.back();
        if (scan.next < scan.stream->size()) {
            const TokenTree& t = (*scan.stream)[scan.next++];
            const size_t slot = marks.size();
            const TokenTree* in = input_at(inputs, t.span);
            if (t.is_group()) {
                marks.push_back({false, 0});
                stack.push_back({&t.stream, 0, slot, same_group_header(t, in) ? in : nullptr});
                continue;
            }
            marks.push_back({same_leaf(t, in), slot + 1});
            note_child(scan, t, marks.back().reuse);
            continue;
        }
        if (stack.size() == 1) return marks;
        const GroupScan done = scan;
        stack.pop_back();
        marks[done.slot] = {done.input != nullptr, marks.size()};
        GroupScan& parent = stack.back();
        note_child(parent, (*parent.stream)[parent.next - 1], done.input != nullptr);
    }
}

// ---- decoding

// Bytes the bridge never sends: a fault of the engine's own making, reported as such.
MacroError malformed(const char* what) {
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
    bool text(std::string_view& s) {
        uint32_t n = 0;
        if (!u32(n) || remaining() < n) return false;
        s = std::string_view(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return true;
    }

private:
    const uint8_t* data_;
    size_t len_;
    size_t pos_ = 0;
};

// A stream count, refused when the remaining bytes could not hold that many trees.
bool read_count(Reader& r, size_t min_tree_bytes, uint32_t& count) {
    return r.u32(count) && count <= r.remaining() / min_tree_bytes;
}

// What reading one tree's head leaves to do: fail, or read `count` trees into its stream.
struct Head {
    const char* error = nullptr;
    bool opens = false;
    uint32_t count = 0;
    TokenStream more;  // trees after this one that the same record stands for
};

Head failed(const char* what) { return Head{what, false, 0, {}}; }

// The head of a tree with nothing inside: read, or failed when `error` is set.
Head leaf(const char* error) { return Head{error, false, 0, {}}; }

// The parts of a punct common to both directions.
const char* read_punct(Reader& r, TokenTree& t) {
    uint8_t ch = 0, spacing = 0;
    if (!r.u8(ch) || !r.u8(spacing)) return "truncated punctuation";
    if (ch <= 0x20 || ch >= 0x7f) return "bad punctuation character";
    if (spacing > 1) return "bad spacing";
    t.kind = TokenTree::Kind::Punct;
    t.text = tok::Text::of_char(static_cast<char>(ch));
    t.spacing = spacing == 1 ? tok::Spacing::Joint : tok::Spacing::Alone;
    return nullptr;
}

const char* read_delimiter(Reader& r, TokenTree& t) {
    uint8_t delimiter = 0;
    if (!r.u8(delimiter)) return "truncated group";
    if (delimiter > 3) return "bad delimiter";
    t.kind = TokenTree::Kind::Group;
    t.delimiter = static_cast<tok::Delimiter>(delimiter);
    return nullptr;
}

const char* read_literal(Reader& r, TokenTree& t) {
    std::string_view text;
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
            std::string_view text;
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

// A request numbers its spans in reading order; the identifier text is as the compiler prints
// it, `r#` marking a raw one.
struct RequestSide {
    static constexpr size_t kMinTreeBytes = kMinRequestTreeBytes;

    const char* read_ident(Reader& r, TokenTree& t, std::string_view& text) const {
        if (!r.text(text)) return "truncated identifier";
        t.raw = text.starts_with("r#");
        if (t.raw) text.remove_prefix(2);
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

bool holds_placeholder(const TokenStream& trees) {
    for (const TokenTree& t : trees) {
        if (tok::is_placeholder(t) || holds_placeholder(t.stream)) return true;
    }
    return false;
}

// How deeply delimiters nest in source text of the template reader's subset (no literals, no
// comments, so every bracket is one).
size_t bracket_depth(std::string_view text) {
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
    std::string_view text;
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

    const char* read_ident(Reader& r, TokenTree& t, std::string_view& text) const {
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
    std::vector<Frame> open{{&top, count}};  // open[0] is the top level, the rest are groups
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

}  // namespace

Result<Request> decode_request(const uint8_t* data, size_t len) {
    Reader r(data, len);
    uint32_t next_span = 0;
    auto head = [&next_span](Reader& reader, TokenTree& t, size_t /*open_groups*/) {
        return read_request_head(reader, t, next_span);
    };
    PL_TRY(TokenStream args, read_stream(r, kMinRequestTreeBytes, head));
    PL_TRY(TokenStream item, read_stream(r, kMinRequestTreeBytes, head));
    if (r.remaining() != 0) return malformed("trailing bytes");
    return Request{std::move(args), std::move(item)};
}

std::vector<uint8_t> encode_request(const Request& request) {
    Writer out;
    for (const TokenStream* stream : {&request.args, &request.item}) {
        put_u32(out, static_cast<uint32_t>(stream->size()));
        walk(*stream, [&out](const TokenTree& t) { return put_request_head(out, t); });
    }
    return std::move(out).finish();
}

// A run of trees as one record of source text.
void put_source(Writer& out, size_t count, const std::string& text) {
    uint8_t* at = store_u8(out.claim(1 + 4 + 4 + text.size()), kSource);
    store_text(store_u32(at, static_cast<uint32_t>(count)), "", text);
}

std::vector<uint8_t> encode_response(const TokenStream& out, const Request& request) {
    const std::vector<Mark> marks = mark_reused(out, index_inputs(request));
    const std::vector<uint8_t> as_text = source_text_trees(out);
    // Most trees take well under this many bytes, so the buffer seldom grows.
    constexpr size_t kExpectedTreeBytes = 16;
    Writer bytes(4 + marks.size() * kExpectedTreeBytes);
    put_u32(bytes, static_cast<uint32_t>(out.size()));
    struct Frame {
        const TokenStream* stream;
        size_t next;
    };
    std::vector<Frame> stack{{&out, 0}};
    std::string text;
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
        while (end < stream.size() && as_text[after]) {
            after = marks[after].end;
            ++end;
        }
        if (after - slot >= kMinSourceTrees) {
            text.clear();
            for (size_t i = top.next; i < end; ++i) append_source_text(stream[i], text);
            put_source(bytes, end - top.next, text);
            top.next = end;
            slot = after;
            continue;
        }
        const TokenTree& t = stream[top.next++];
        const Mark mark = marks[slot];
        if (mark.reuse) {
            store_u32(store_u8(bytes.claim(1 + 4), kInput), t.span.bits());
            slot = mark.end;
            continue;
        }
        put_response_head(bytes, t);
        ++slot;
        if (t.is_group()) stack.push_back({&t.stream, 0});
    }
    return std::move(bytes).finish();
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
