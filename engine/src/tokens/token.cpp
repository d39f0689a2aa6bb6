// Token equality, counting and plain-text rendering.
#include "tokens/token.hpp"

namespace pinlift::tok {

// An empty text reads as '\0' through punct_char(), which falls to the default, so punctuation
// without a character is refused too.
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

// Compares only the fields that the kind gives meaning to, so a stray `raw` on punctuation, for
// example, makes no difference. A group recurses through the stream overload with the same
// `with_spans`.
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
    // Checking the sizes first keeps `b[i]` in range below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!equal(a[i], b[i], with_spans)) return false;
    }
    return true;
}

namespace {

const char* open_text(Delimiter d) {
    switch (d) {
        case Delimiter::Parenthesis: return "(";
        case Delimiter::Brace: return "{";
        case Delimiter::Bracket: return "[";
        case Delimiter::None: return "";
    }
    return "";
}

const char* close_text(Delimiter d) {
    switch (d) {
        case Delimiter::Parenthesis: return ")";
        case Delimiter::Brace: return "}";
        case Delimiter::Bracket: return "]";
        case Delimiter::None: return "";
    }
    return "";
}

// An identifier `a`, a joint `:`, an alone `:` and an identifier `b` come out as `a :: b`: the
// joint one sets `glue`, which drops the space before the second colon.
void append(const TokenStream& ts, std::string& out) {
    bool glue = true;  // no space before the first token, nor after joint punctuation
    for (const TokenTree& t : ts) {
        if (!glue) out += ' ';
        glue = false;
        switch (t.kind) {
            case TokenTree::Kind::Ident:
                if (t.raw) out += "r#";
                out += t.text;
                break;
            case TokenTree::Kind::Punct:
                out += t.text;
                glue = t.spacing == Spacing::Joint;
                break;
            case TokenTree::Kind::Literal: out += t.text; break;
            case TokenTree::Kind::Group:
                out += open_text(t.delimiter);
                // The nested call starts with its own `glue`, so no space follows the opening
                // delimiter. An undelimited group adds only its contents, so the text does not
                // show where it began or ended.
                append(t.stream, out);
                out += close_text(t.delimiter);
                break;
        }
    }
}

}  // namespace

std::string to_string(const TokenStream& ts) {
    std::string out;
    append(ts, out);
    return out;
}

size_t count_tokens(const TokenStream& ts) {
    size_t n = 0;
    // For `f(a, b)` this gives 1 for `f`, 1 for the group and 3 inside it, 5 in all.
    // source_text_trees() sizes its flags by this count, so it must match a pre-order walk that
    // gives each tree one slot.
    for (const TokenTree& t : ts) n += 1 + (t.is_group() ? count_tokens(t.stream) : 0);
    return n;
}

std::string string_literal(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        // The range test needs the unsigned value: where char is signed, a UTF-8 byte such as 0xc3
        // would be negative and pass for a control character.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\'': out += "\\'"; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    out += "\\u{";
                    if (byte >= 0x10) out += kHex[byte >> 4];
                    out += kHex[byte & 0xf];
                    out += '}';
                } else {
                    out += c;  // printable ASCII and UTF-8 bytes pass through
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace pinlift::tok
