// Token equality, counting and plain-text rendering.
#include "tokens/token.hpp"

namespace pinlift::tok {

bool is_punct_char(char c) {
    switch (c) {
        case '=':
        case '<':
        case '>':
        case '!':
        case '~':
        case '+':
        case '-':
        case '*':
        case '/':
        case '%':
        case '^':
        case '&':
        case '|':
        case '@':
        case '.':
        case ',':
        case ';':
        case ':':
        case '#':
        case '$':
        case '?':
        case '\'': return true;
        default: return false;
    }
}

// Compares only the fields that matter for the kind, so a leftover value in another field makes no
// difference. Groups recurse through the stream overload, which calls back here for each tree.
bool equal(const TokenTree& a, const TokenTree& b, bool with_spans) {
    if (a.kind != b.kind) return false;
    if (with_spans && a.span != b.span) return false;
    switch (a.kind) {
        case TokenTree::Kind::Ident: return a.text == b.text && a.raw == b.raw;
        case TokenTree::Kind::Punct: return a.text == b.text && a.spacing == b.spacing;
        case TokenTree::Kind::Literal: return a.text == b.text;
        case TokenTree::Kind::Group:
            if (a.delimiter != b.delimiter) return false;
            if (with_spans && a.open_span != b.open_span) return false;
            return equal(a.stream, b.stream, with_spans);
    }
    return false;
}

bool equal(const TokenStream& a, const TokenStream& b, bool with_spans) {
    // Equal sizes also keep b[i] in range below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!equal(a[i], b[i], with_spans)) return false;
    }
    return true;
}

size_t count_tokens(const TokenStream& ts) {
    size_t n = 0;
    // For `f(a, b)` this gives 5: `f`, the group, and the three trees inside it.
    for (const TokenTree& t : ts) n += 1 + (t.is_group() ? count_tokens(t.stream) : 0);
    return n;
}

namespace {

// The escape of one byte of a string literal's text, or nothing for a byte that stands as it is.
Str escape_of(char c, char (&buffer)[8]) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '"': return "\\\"";
        case '\'': return "\\'";
        case '\\': return "\\\\";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        case '\0': return "\\0";
        default: break;
    }
    // Where char is signed, UTF-8 bytes are negative and would pass for control characters without
    // this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) return {};  // printable ASCII and UTF-8 bytes pass through
    size_t n = 0;
    for (char part : {'\\', 'u', '{'}) buffer[n++] = part;
    if (byte >= 0x10) buffer[n++] = kHex[byte >> 4];
    buffer[n++] = kHex[byte & 0xf];
    buffer[n++] = '}';
    // The view points into the caller's buffer, so it holds only until the next call with that
    // buffer.
    return {buffer, n};
}

}  // namespace

// Runs over the text twice, first to measure and then to write, so the block is allocated once at
// its exact size. Both passes must take the same escapes, or the writes would not match that size.
// For `a"b` the size is 2 + 1 + 2 + 1 = 6.
Text string_literal(Str text) {
    char buffer[8];
    size_t size = 2;
    for (char c : text) {
        const Str escape = escape_of(c, buffer);
        size += escape.empty() ? 1 : escape.size();
    }
    char* out = Text::allocate(size);
    size_t at = 0;
    out[at++] = '"';
    for (char c : text) {
        const Str escape = escape_of(c, buffer);
        if (escape.empty()) {
            out[at++] = c;
            continue;
        }
        for (char e : escape) out[at++] = e;
    }
    out[at++] = '"';
    // Takes over the block without copying; allocate has already refused sizes beyond 32 bits.
    return Text::adopt(out, size);
}

}  // namespace pinlift::tok
