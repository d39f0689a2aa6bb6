// The lexer: Rust source text to token trees as the compiler hands them to a procedural macro.
#include "tokens/lexer.hpp"

#include <algorithm>
#include <cstdio>

#include "tokens/unicode_ident.hpp"

namespace pinlift::tok {

// The call site and an index past the table both give the empty range {0, 0}, so a caller needs no
// check of its own. Other spans index `ranges` directly.
std::pair<uint32_t, uint32_t> SourceMap::range(Span span) const {
    if (span.is_call_site_location() || span.input_index() >= ranges.size()) return {0, 0};
    const std::pair<uint32_t, uint32_t> whole = ranges[span.input_index()];
    // A closing delimiter has no entry of its own: it is the last byte of the group's range, so a
    // group at [4, 9) closes at [8, 9). A group that never closed still has the empty range `open`
    // gave it, and the comparison keeps the subtraction away from it.
    if (span.is_closing() && whole.second > whole.first) return {whole.second - 1, whole.second};
    return whole;
}

SourceMap::LineCol SourceMap::line_col(size_t offset) const {
    offset = std::min(offset, text.size());
    LineCol at{1, 1};
    for (size_t i = 0; i < offset; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++at.line;
            at.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++at.column;  // count code points, not continuation bytes
        }
    }
    return at;
}

namespace {

constexpr size_t kMaxRawHashes = 255;
// Offsets and span indices are 32-bit, span indices 31-bit; every byte makes at most two ranges.
constexpr size_t kMaxSourceSize = size_t{1} << 29;
constexpr const char* kNulInCString = "null characters in C string literals are not supported";

// What a quoted literal holds, which decides the characters and escapes it may contain.
enum class Body : uint8_t { Char, Byte, Str, ByteStr, CStr };

bool holds_bytes(Body k) { return k == Body::Byte || k == Body::ByteStr; }
bool holds_one(Body k) { return k == Body::Char || k == Body::Byte; }

// The whitespace of Rust source within ASCII; the rest of Pattern_White_Space is multi-byte.
bool is_ascii_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The value of a character that is_hex_digit accepts.
unsigned hex_value(char c) { return static_cast<unsigned>(is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10); }

// Keywords that `r#` cannot make into identifiers.
bool forbidden_raw(std::string_view s) {
    return s == "crate" || s == "self" || s == "super" || s == "Self" || s == "_";
}

// The compiler reads source text with `\r\n` line ends as `\n`; literal and doc texts follow.
std::string without_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a `\r` directly before `\n` is dropped; any other is kept, so callers that forbid a
        // bare CR must check for it themselves.
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    }
    return out;
}

// A character for a message: as written, or escaped when it is a control character.
std::string describe_char(char32_t c, std::string_view written) {
    if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) return std::string(written);
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%X}", static_cast<unsigned>(c));
    return buf;
}

// One forward pass over the text. `next` picks a handler by the byte at `pos_`; a handler that
// succeeds leaves `pos_` just past what it read and pushes its tokens to the innermost open frame,
// and the first error ends the run. The text and the map are held by reference, so both must
// outlive the lexer, and an instance is meant for a single `run`.
class Lexer {
public:
    Lexer(std::string_view text, SourceMap& map) : src_(text), map_(map) {}

    Result<TokenStream> run() {
        // This comes before anything else because `add_range` narrows offsets to 32 bits without
        // checking them.
        if (src_.size() > kMaxSourceSize) return error(0, 0, "source text too large");
        skip_bom_and_shebang();
        // The top-level frame must be in place before the first token, since `push` writes to
        // `frames_.back()`.
        frames_.push_back(Frame{});
        while (pos_ < src_.size()) {
            Status s = next();
            if (!s.ok()) return std::move(s).error();
        }
        // Anything above the top-level frame is a group that never closed. Only the innermost is
        // reported: for `( [` the error points at the `[`.
        if (frames_.size() > 1) {
            const Frame& f = frames_.back();
            return error(f.begin, f.begin + 1, std::string("unclosed delimiter `") + src_[f.begin] + "`");
        }
        // Just one frame is left here, because `close` refuses to pop the top level.
        return std::move(frames_.back().tokens);
    }

private:
    // A group being read: its tokens so far, its delimiter and where it opened.
    struct Frame {
        TokenStream tokens;
        Delimiter delimiter = Delimiter::None;
        size_t begin = 0;
        // Kept as an index rather than a span because `close` must go back and write the end of
        // this range.
        uint32_t whole_index = 0;
        Span open;
    };

    std::string_view src_;
    SourceMap& map_;
    size_t pos_ = 0;
    std::vector<Frame> frames_;  // frames_[0] is the top level

    // Reading past the end gives NUL, so lookahead needs no bounds checks. A NUL byte in the text
    // looks the same, so loops that must tell the two apart compare against `src_.size()`.
    char at(size_t i) const { return i < src_.size() ? src_[i] : '\0'; }

    // The new entry's position is the span's index. Entries are only appended while lexing, so
    // spans already handed out keep their meaning, and the order of calls fixes the numbering.
    Span add_range(size_t begin, size_t end) {
        map_.ranges.emplace_back(static_cast<uint32_t>(begin), static_cast<uint32_t>(end));
        return Span::input(static_cast<uint32_t>(map_.ranges.size() - 1));
    }

    MacroError error(size_t begin, size_t end, std::string message) {
        // Callers may pass an end one past the text, as when a quote is its last byte, so the end
        // is clamped here. The error gets a range of its own, which lets the caller find its place
        // through the map.
        return MacroError(std::move(message), add_range(begin, std::min(end, src_.size())));
    }

    void push(TokenTree t) { frames_.back().tokens.push_back(std::move(t)); }

    // Decodes the code point at `i`; `len` is 0 on malformed UTF-8.
    char32_t decode(size_t i, size_t& len) const {
        const unsigned char c0 = static_cast<unsigned char>(at(i));
        // The lead byte gives the length: 110xxxxx starts two bytes, 1110xxxx three, 11110xxx
        // four. A continuation byte or anything from F8 up gives 0. Past the end of the text `at`
        // yields NUL and n is 1, which the bounds test below turns into `len` 0.
        size_t n = c0 < 0x80 ? 1 : (c0 >> 5) == 0x6 ? 2 : (c0 >> 4) == 0xE ? 3 : (c0 >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > src_.size()) {
            len = 0;
            return 0;
        }
        // The mask drops the length bits of the lead byte, leaving 0x1F for two bytes, 0x0F for
        // three and 0x07 for four. For C3 A9 that leaves 3, and (3 << 6) | 0x29 is 0xE9, `é`.
        char32_t cp = n == 1 ? c0 : c0 & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const unsigned char c = static_cast<unsigned char>(src_[i + k]);
            if ((c & 0xC0) != 0x80) {
                len = 0;
                return 0;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        len = n;
        return cp;
    }

    bool ident_start_at(size_t i) const {
        const char c = at(i);
        // `_` is tested apart because it may start an identifier here without being XID_Start.
        if (static_cast<unsigned char>(c) < 0x80) return c == '_' || is_xid_start(static_cast<unsigned char>(c));
        size_t len;
        const char32_t cp = decode(i, len);
        return len > 0 && is_xid_start(cp);
    }

    // End of the identifier characters from `i` on.
    size_t ident_end(size_t i) const {
        // Only continuation characters are tested, so the caller decides whether `i` may start a
        // name; `lifetime` relies on this to measure `'1x`. Malformed UTF-8 ends the identifier.
        while (i < src_.size()) {
            const char c = src_[i];
            if (static_cast<unsigned char>(c) < 0x80) {
                if (!is_xid_continue(static_cast<unsigned char>(c))) break;
                ++i;
                continue;
            }
            size_t len;
            const char32_t cp = decode(i, len);
            if (len == 0 || !is_xid_continue(cp)) break;
            i += len;
        }
        return i;
    }

    // A literal's suffix (`u8`, `f32`, any identifier) ends where this returns.
    size_t suffix_end(size_t i) const { return ident_start_at(i) ? ident_end(i) : i; }

    void skip_bom_and_shebang() {
        // Skipping the byte order mark moves only `pos_`, so ranges still count its three bytes.
        if (src_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        if (src_.substr(pos_, 2) != "#!") return;
        // `#![attr]` is an inner attribute, even with comments before its `[`.
        size_t i = pos_ + 2;
        // This looks ahead with `i` and leaves `pos_` alone: if a `[` turns up, the comments
        // passed over are lexed again in the normal way. `#!\n[x]` is therefore an attribute,
        // while `#!/bin/sh` stops at the `/` and is dropped as a shebang.
        while (i < src_.size()) {
            const char c = src_[i];
            if (is_ascii_whitespace(c)) {
                ++i;
            } else if (c == '/' && at(i + 1) == '/' && !line_doc_at(i)) {
                while (i < src_.size() && src_[i] != '\n') ++i;
            } else if (c == '/' && at(i + 1) == '*' && !block_doc_at(i)) {
                const size_t end = block_comment_end(i);
                // An unterminated comment leaves `i` on its `/`, so no `[` is found and the line
                // is skipped as a shebang.
                if (end == 0) break;
                i = end;
            } else {
                break;
            }
        }
        if (at(i) == '[') return;
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
    }

    // One token, comment or run of whitespace from pos_.
    Status next() {
        // Needs `pos_` inside the text, which the loop in `run` ensures. The order of the tests
        // matters: bytes that can open a comment, literal, lifetime or group are settled before
        // the general punctuation test sees them.
        const char c = src_[pos_];
        if (is_ascii_whitespace(c)) {
            ++pos_;
            return ok_status();
        }
        switch (c) {
            case '/':
                if (at(pos_ + 1) == '/') return line_comment();
                if (at(pos_ + 1) == '*') return block_comment();
                return punct();
            case '"': return quoted_string(pos_, pos_, Body::Str);
            case '\'': return quote_mark();
            case '(': return open(Delimiter::Parenthesis);
            case '[': return open(Delimiter::Bracket);
            case '{': return open(Delimiter::Brace);
            case ')': return close(Delimiter::Parenthesis);
            case ']': return close(Delimiter::Bracket);
            case '}': return close(Delimiter::Brace);
            default: break;
        }
        if (is_digit(c)) return number();
        if (is_punct_char(c)) return punct();
        if (ident_start_at(pos_)) return ident_or_prefixed();
        // What is left is whitespace outside ASCII, malformed UTF-8 or a character that starts no
        // token. Malformed input is reported as one byte, since it has no known length.
        size_t len;
        const char32_t cp = decode(pos_, len);
        if (len == 0) return error(pos_, pos_ + 1, "invalid UTF-8 in source text");
        if (is_pattern_whitespace(cp)) {
            pos_ += len;
            return ok_status();
        }
        return error(pos_, pos_ + len, "unknown start of token: " + describe_char(cp, src_.substr(pos_, len)));
    }

    Status punct() {
        // Each call takes one character, so a longer operator becomes several tokens tied by
        // spacing: `a += b` gives a joint `+` and then an alone `=`.
        const size_t p = pos_++;
        // Joint only before an operator character: not before a lifetime, char literal or comment.
        const char n = at(pos_);
        const bool comment = n == '/' && (at(pos_ + 1) == '/' || at(pos_ + 1) == '*');
        // A `/` counts as an operator character only when it does not open a comment: the `+` in
        // `+/ ` is joint, in `+//` alone.
        const bool joint = is_punct_char(n) && n != '\'' && !comment;
        push(Punct{src_[p], joint ? Spacing::Joint : Spacing::Alone, add_range(p, pos_)});
        return ok_status();
    }

    Status open(Delimiter d) {
        // `frames_` also holds the top level, so at this test its size is one more than the number
        // of open groups, and exactly `kMaxGroupDepth` groups may nest.
        if (frames_.size() > kMaxGroupDepth) return error(pos_, pos_ + 1, "nesting too deep");
        Frame f;
        f.delimiter = d;
        f.begin = pos_;
        add_range(pos_, pos_);  // the whole group; its end is set when it closes
        f.whole_index = static_cast<uint32_t>(map_.ranges.size() - 1);
        // The opening delimiter's range must follow the whole group's directly, and both must
        // precede those of the contents: that is the order in which the C ABI numbers input spans.
        f.open = add_range(pos_, pos_ + 1);
        frames_.push_back(std::move(f));
        ++pos_;
        return ok_status();
    }

    Status close(Delimiter d) {
        const std::string found(1, src_[pos_]);
        // Popping the top-level frame would leave `push` with nowhere to write.
        if (frames_.size() == 1) return error(pos_, pos_ + 1, "unexpected closing delimiter: `" + found + "`");
        if (frames_.back().delimiter != d)
            return error(pos_, pos_ + 1, "mismatched closing delimiter: `" + found + "`");
        ++pos_;
        // The frame is taken off before the push, so the finished group lands in its parent and
        // not in itself.
        Frame f = std::move(frames_.back());
        frames_.pop_back();
        // `pos_` is already past the closing delimiter, so the range includes it: `(a)` at offset
        // 0 becomes [0, 3), and `SourceMap::range` can find the `)` at its last byte.
        map_.ranges[f.whole_index].second = static_cast<uint32_t>(pos_);
        push(TokenTree::group(d, std::move(f.tokens), Span::input(f.whole_index), f.open));
        return ok_status();
    }

    // `///` and `//!` open doc comments, `////` a plain one.
    bool line_doc_at(size_t p) const { return (at(p + 2) == '/' && at(p + 3) != '/') || at(p + 2) == '!'; }
    // `/**` and `/*!` open doc comments, `/***` and `/**/` plain ones.
    bool block_doc_at(size_t p) const {
        return (at(p + 2) == '*' && at(p + 3) != '*' && at(p + 3) != '/') || at(p + 2) == '!';
    }

    Status line_comment() {
        const size_t p = pos_;
        size_t end = src_.find('\n', p);
        if (end == std::string_view::npos) end = src_.size();
        // The newline is left for `next` to read as whitespace.
        pos_ = end;
        if (!line_doc_at(p)) return ok_status();
        size_t text_end = end;
        // The `\r` of a `\r\n` line end belongs neither to the doc text nor to its span. The bound
        // keeps the three opening characters out of the test.
        if (text_end > p + 3 && src_[text_end - 1] == '\r') --text_end;
        // The text begins right after the three-character opener and keeps its leading space: `///
        // hi` gives ` hi`.
        return push_doc(at(p + 2) == '!', p + 3, text_end, p, text_end);
    }

    // The end of the (nested) block comment opening at `p`, or 0 when it is unterminated.
    size_t block_comment_end(size_t p) const {
        size_t depth = 1;
        size_t i = p + 2;
        while (i + 1 < src_.size()) {
            if (src_[i] == '/' && src_[i + 1] == '*') {
                ++depth;
                i += 2;
            } else if (src_[i] == '*' && src_[i + 1] == '/') {
                i += 2;
                if (--depth == 0) return i;
            } else {
                ++i;
            }
        }
        return 0;
    }

    Status block_comment() {
        const size_t p = pos_;
        const bool doc = block_doc_at(p);
        const size_t end = block_comment_end(p);
        if (end == 0) return error(p, p + 2, doc ? "unterminated block doc-comment" : "unterminated block comment");
        pos_ = end;
        if (!doc) return ok_status();
        return push_doc(at(p + 2) == '!', p + 3, end - 2, p, end);
    }

    // `#[doc = "text"]`, or `#![doc = "text"]` for an inner doc comment, all at the span of the
    // comment [begin, end); the text is [text_begin, text_end).
    Status push_doc(bool inner, size_t text_begin, size_t text_end, size_t begin, size_t end) {
        for (size_t i = text_begin; i < text_end; ++i) {
            // This runs on the source as written, before `without_crlf`, so that the error can
            // point at the exact byte.
            if (src_[i] == '\r' && at(i + 1) != '\n') return error(i, i + 1, "bare CR not allowed in doc-comment");
        }
        const std::string text = without_crlf(src_.substr(text_begin, text_end - text_begin));
        // One range serves all the tokens built below, whereas a written group would add two of
        // its own.
        const Span span = add_range(begin, end);
        push(Punct{'#', Spacing::Alone, span});
        if (inner) push(Punct{'!', Spacing::Alone, span});
        TokenStream attr;
        attr.push_back(Ident{"doc", false, span});
        attr.push_back(Punct{'=', Spacing::Alone, span});
        attr.push_back(Literal{string_literal(text), span});
        push(TokenTree::group(Delimiter::Bracket, std::move(attr), span, span));
        return ok_status();
    }

    void push_literal(size_t begin, size_t end) {
        // The token's text keeps its prefix and suffix but has `\r\n` turned into `\n`, while the
        // range covers the source bytes, so the two lengths can differ.
        push(Literal{without_crlf(src_.substr(begin, end - begin)), add_range(begin, end)});
        pos_ = end;
    }

    // A `"`-quoted string whose quote is at `quote`; the literal starts at `begin` (its prefix).
    Status quoted_string(size_t begin, size_t quote, Body kind) {
        size_t i = quote + 1;
        while (i < src_.size()) {
            const char c = src_[i];
            if (c == '"') {
                // The contents are checked only once the closing quote is known, so a string that
                // never ends is reported as unterminated whatever it holds.
                PL_CHECK(check_body(quote + 1, i, kind, false));
                push_literal(begin, suffix_end(i + 1));
                return ok_status();
            }
            // A backslash takes the next byte with it, so `\"` does not close the string while the
            // quote after `\\` does. If that byte begins a longer character, the bytes left over
            // are continuation bytes and cannot be mistaken for a quote or backslash.
            i += c == '\\' ? 2 : 1;
        }
        const char* what = kind == Body::Str       ? "unterminated double quote string"
                           : kind == Body::ByteStr ? "unterminated double quote byte string"
                                                   : "unterminated C string";
        return error(begin, quote + 1, what);
    }

    // A raw string whose `#`s or quote start at `i`; the literal starts at `begin`.
    Status raw_string(size_t begin, size_t i, Body kind) {
        const size_t hashes_begin = i;
        while (at(i) == '#') ++i;
        const size_t hashes = i - hashes_begin;
        if (hashes > kMaxRawHashes) {
            return error(begin, i, "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols");
        }
        if (at(i) != '"') {
            return error(i, i + 1, "found invalid character; only `#` is allowed in raw string delimitation");
        }
        size_t from = i + 1;
        while (true) {
            const size_t q = src_.find('"', from);
            if (q == std::string_view::npos) return error(begin, i + 1, "unterminated raw string");
            size_t k = 0;
            while (k < hashes && at(q + 1 + k) == '#') ++k;
            // A quote with too few `#`s after it is content: in `r#"a"b"#` the quote before `b` is
            // passed over and the last one closes. `#`s beyond the opening count are not consumed.
            if (k == hashes) {
                PL_CHECK(check_body(i + 1, q, kind, true));
                push_literal(begin, suffix_end(q + 1 + hashes));
                return ok_status();
            }
            from = q + 1;
        }
    }

    // From the quote at `quote`: the end of a one-character literal (`'a'`, `'\n'`, `'\u{1F600}'`),
    // or 0 when none closes there. An escape runs to the next quote on its line.
    size_t char_literal_end(size_t quote) const {
        size_t i = quote + 1;
        if (at(i) != '\\') {
            size_t len;
            decode(i, len);
            // Exactly one code point must stand before the closing quote, so `'ab'` gives 0, as
            // does the lifetime `'a`.
            return len > 0 && at(i + len) == '\'' ? i + len + 1 : 0;
        }
        // Skips the backslash and the character after it, so the escaped quote in `'\''` is not
        // taken for the closing one.
        i += 2;
        while (i < src_.size() && src_[i] != '\'' && src_[i] != '\n') ++i;
        return at(i) == '\'' ? i + 1 : 0;
    }

    // Checks the characters and escapes between a literal's quotes, as the compiler does when it
    // lexes: unknown or malformed escapes, bare CR, non-ASCII bytes, NUL in C strings.
    Status check_body(size_t i, size_t end, Body kind, bool raw) {
        const size_t begin = i;
        while (i < end) {
            const char c = src_[i];
            size_t len;
            decode(i, len);
            // At least one byte, so that the loop moves on even where the UTF-8 is malformed.
            len = std::max<size_t>(len, 1);
            // Reaching a second item means the literal holds too much, whether the first was a
            // plain character or an escape: `'\nab'` fails at the `a`. The reported range takes in
            // both quotes.
            if (holds_one(kind) && i > begin) {
                return error(begin - 1, end + 1, "character literal may only contain one codepoint");
            }
            if (c == '\\' && !raw) {
                PL_CHECK(check_escape(i, end, kind));
                // `check_escape` has already moved `i` past the whole escape.
                continue;
            }
            if (holds_one(kind) && (c == '\n' || c == '\t' || c == '\r')) {
                return error(i, i + 1,
                             std::string("character constant must be escaped: `") +
                                 (c == '\n'   ? "\\n"
                                  : c == '\t' ? "\\t"
                                              : "\\r") +
                                 "`");
            }
            // A `\r\n` pair passes because `push_literal` later turns it into `\n`.
            if (c == '\r' && at(i + 1) != '\n') {
                return error(
                    i, i + 1,
                    raw ? "bare CR not allowed in raw string" : "bare CR not allowed in string, use `\\r` instead");
            }
            if (holds_bytes(kind) && static_cast<unsigned char>(c) >= 0x80) {
                const char* what = raw                  ? "non-ASCII character in raw byte string literal"
                                   : kind == Body::Byte ? "non-ASCII character in byte literal"
                                                        : "non-ASCII character in byte string literal";
                return error(i, i + len, what);
            }
            // This concerns a NUL byte in the source. In a raw C string `\0` is just two ordinary
            // characters and passes.
            if (kind == Body::CStr && c == '\0') return error(i, i + 1, kNulInCString);
            i += len;
        }
        return ok_status();
    }

    // One escape at the backslash `i`; moves `i` past it.
    Status check_escape(size_t& i, size_t end, Body kind) {
        const size_t b = i;
        const char e = at(i + 1);
        // Moves past the backslash and its letter, so the hex and Unicode helpers start at the
        // first digit or the `{`. The scans that find a literal's end never take the byte after a
        // backslash as the closing quote, so the letter lies before `end`.
        i += 2;
        switch (e) {
            case 'n':
            case 'r':
            case 't':
            case '\\':
            case '\'':
            case '"': return ok_status();
            case '0':
                if (kind == Body::CStr) return error(b, i, kNulInCString);
                return ok_status();
            case 'x': return check_hex_escape(b, i, end, kind);
            case 'u': return check_unicode_escape(b, i, end, kind);
            case '\n':
            case '\r':
                // In strings a backslash at the end of a line continues it, and the whitespace
                // that follows is skipped, further newlines included. A `\r` counts only with its
                // `\n`; one-character literals have no continuation and get the error below.
                if (!holds_one(kind) && (e == '\n' || at(i) == '\n')) {
                    while (i < end && (src_[i] == ' ' || src_[i] == '\t' || src_[i] == '\n' || src_[i] == '\r')) ++i;
                    return ok_status();
                }
                return error(b + 1, b + 2,
                             e == '\n' ? "unknown character escape: `\\n`" : "unknown character escape: `\\r`");
            default: {
                size_t len;
                // Decoding the whole character keeps a multi-byte one intact in the message, where
                // cutting after one byte would break its UTF-8.
                decode(b + 1, len);
                len = std::max<size_t>(len, 1);
                const std::string what = holds_bytes(kind) ? "unknown byte escape: `" : "unknown character escape: `";
                return error(b + 1, b + 1 + len, what + std::string(src_.substr(b + 1, len)) + "`");
            }
        }
    }

    // `\xHH`: two hex digits, at most 7F outside byte and C strings, never 00 in a C string.
    Status check_hex_escape(size_t b, size_t& i, size_t end, Body kind) {
        unsigned value = 0;
        for (int k = 0; k < 2; ++k, ++i) {
            // In `"\x4"` the closing quote is at `end`, so the missing digit is caught here
            // instead of the quote being read as one.
            if (i >= end) return error(b, i, "numeric character escape is too short");
            const char c = src_[i];
            if (!is_hex_digit(c)) {
                return error(i, i + 1, std::string("invalid character in numeric character escape: `") + c + "`");
            }
            value = value * 16 + hex_value(c);
        }
        // `"\x7F"` passes and `"\x80"` does not, while `b"\x80"` and `c"\x80"` are both accepted.
        if (value > 0x7F && !holds_bytes(kind) && kind != Body::CStr) return error(b, i, "out of range hex escape");
        if (value == 0 && kind == Body::CStr) return error(b, i, kNulInCString);
        return ok_status();
    }

    // `\u{H..}`: one to six hex digits (with `_` after the first) naming a Unicode scalar value.
    Status check_unicode_escape(size_t b, size_t& i, size_t end, Body kind) {
        if (holds_bytes(kind)) return error(b, i, "unicode escape in byte string");
        if (at(i) != '{') return error(b, i, "incorrect unicode escape sequence");
        ++i;
        uint32_t value = 0;
        size_t digits = 0;
        for (;; ++i) {
            if (i >= end) return error(b, i, "unterminated unicode escape");
            const char c = src_[i];
            if (c == '}') break;
            if (c == '_') {
                if (digits == 0) return error(i, i + 1, "invalid start of unicode escape: `_`");
                continue;
            }
            if (!is_hex_digit(c)) {
                return error(i, i + 1, std::string("invalid character in unicode escape: `") + c + "`");
            }
            // All digits are counted but only the first six enter the value, so a long run cannot
            // overflow it; the count is judged after the `}`.
            if (++digits <= 6) value = value * 16 + hex_value(c);
        }
        // Steps over the `}` first, so the errors below cover the whole escape.
        ++i;
        if (digits == 0) return error(b, i, "empty unicode escape");
        if (digits > 6) return error(b, i, "overlong unicode escape");
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return error(b, i, "invalid unicode character escape");
        if (value == 0 && kind == Body::CStr) return error(b, i, kNulInCString);
        return ok_status();
    }

    // `'` opens a char literal (`'a'`, `'\n'`) or a lifetime or label (`'a`, `'r#a`).
    Status quote_mark() {
        const size_t p = pos_;
        if (at(p + 1) == '\'') return error(p, p + 2, "empty character literal");
        // A closed character literal wins over a lifetime: `'a'` is a literal, and `'a` becomes a
        // lifetime only because no quote follows the one character. A backslash can start no
        // lifetime, so it goes straight to the literal path.
        if (at(p + 1) != '\\' && char_literal_end(p) == 0) {
            const bool raw = at(p + 1) == 'r' && at(p + 2) == '#' && ident_start_at(p + 3);
            const size_t name = raw ? p + 3 : p + 1;
            // A digit is let through so that `lifetime` can give its more exact error for `'1x`.
            if (ident_start_at(name) || is_digit(at(name))) return lifetime(p, name, raw);
        }
        const size_t end = char_literal_end(p);
        if (end == 0) return error(p, p + 1, "unterminated character literal");
        PL_CHECK(check_body(p + 1, end - 1, Body::Char, false));
        push_literal(p, suffix_end(end));
        return ok_status();
    }

    Status lifetime(size_t p, size_t name, bool raw) {
        const size_t end = ident_end(name);
        // `'ab'` arrives here because it is no valid character literal; the quote after the name
        // shows that one was meant.
        if (at(end) == '\'') return error(p, end + 1, "character literal may only contain one codepoint");
        if (is_digit(src_[name])) return error(p, end, "lifetimes cannot start with a number");
        // Both tokens carry the span of the whole lifetime, as the compiler gives them.
        const Span span = add_range(p, end);
        push(Punct{'\'', Spacing::Joint, span});
        push(Ident{std::string(src_.substr(name, end - name)), raw, span});
        pos_ = end;
        return ok_status();
    }

    // `b'x'`: the quote is at `quote`.
    Status byte_char(size_t begin, size_t quote) {
        const size_t end = char_literal_end(quote);
        if (end == 0) return error(begin, quote + 1, "unterminated byte constant");
        PL_CHECK(check_body(quote + 1, end - 1, Body::Byte, false));
        push_literal(begin, suffix_end(end));
        return ok_status();
    }

    // Identifiers, raw identifiers and the literals with a letter prefix (`b"`, `r#"`, `cr"`, `b'`).
    Status ident_or_prefixed() {
        const size_t p = pos_;
        const size_t end = ident_end(p);
        const std::string_view word = src_.substr(p, end - p);
        const char next = at(end);
        const bool raw_prefix = word == "r" || word == "br" || word == "cr";
        // `r#` is ambiguous until the next character: a quote or another `#` makes a raw string,
        // and a name makes a raw identifier, handled below. `br#x` and `cr#x` match neither and
        // end in the unknown-prefix error.
        if (raw_prefix && (next == '"' || (next == '#' && (at(end + 1) == '"' || at(end + 1) == '#')))) {
            return raw_string(p, end, word == "r" ? Body::Str : word == "br" ? Body::ByteStr : Body::CStr);
        }
        if (word == "r" && next == '#' && ident_start_at(end + 1)) return raw_ident(p, end + 1);
        if (word == "b" && next == '"') return quoted_string(p, end, Body::ByteStr);
        if (word == "c" && next == '"') return quoted_string(p, end, Body::CStr);
        if (word == "b" && next == '\'') return byte_char(p, end);
        // The quote or `#` must touch the word to make it a prefix: `a#` is an error, `a #` is two
        // tokens.
        if (next == '"' || next == '\'' || next == '#') {
            return error(p, end, "prefix `" + std::string(word) + "` is unknown");
        }
        push(Ident{std::string(word), false, add_range(p, end)});
        pos_ = end;
        return ok_status();
    }

    Status raw_ident(size_t p, size_t name) {
        const size_t end = ident_end(name);
        const std::string text(src_.substr(name, end - name));
        if (forbidden_raw(text)) return error(p, end, "`" + text + "` cannot be a raw identifier");
        // The name is stored without `r#` and the flag records it, while the range covers the
        // prefix too.
        push(Ident{text, true, add_range(p, end)});
        pos_ = end;
        return ok_status();
    }

    // Digits and `_` from `i` on; `any` tells whether a digit (not only `_`) was seen.
    size_t digits_end(size_t i, bool hex, bool& any) const {
        any = false;
        while (i < src_.size()) {
            const char c = src_[i];
            if (c == '_') {
                ++i;
            } else if (hex ? is_hex_digit(c) : is_digit(c)) {
                any = true;
                ++i;
            } else {
                break;
            }
        }
        return i;
    }

    // Integer and float literals, with the compiler's rules for `1.`, `1..2`, `1.foo` and `x.0.1`.
    Status number() {
        const size_t p = pos_;
        int base = 10;
        size_t i = p + 1;
        bool any = true;
        if (src_[p] == '0' && (at(i) == 'b' || at(i) == 'o' || at(i) == 'x')) {
            base = at(i) == 'b' ? 2 : at(i) == 'o' ? 8 : 16;
            // For bases 2 and 8 this accepts any decimal digit; the loop near the end of this
            // method rejects the wrong ones, so it can point at the exact digit. In base 16 `e` is
            // a digit, so `0x1e3` has no exponent.
            i = digits_end(i + 1, base == 16, any);
            if (!any) return error(p, i, "no valid digits found for number");
        } else {
            i = digits_end(i, false, any);
        }
        bool is_float = false;
        bool empty_exponent = false;
        // The dot is taken only when neither another dot nor a name follows: `1..2` and `1.foo`
        // keep `1` as an integer, `1.` alone is a float. Since nothing before the number is
        // considered, `x.0.1` yields `x`, `.` and the single literal `0.1`.
        if (at(i) == '.' && at(i + 1) != '.' && !ident_start_at(i + 1)) {
            is_float = true;
            ++i;
            if (is_digit(at(i))) {
                i = digits_end(i, false, any);
                if (at(i) == 'e' || at(i) == 'E') i = exponent_end(i, empty_exponent);
            }
        } else if (at(i) == 'e' || at(i) == 'E') {
            is_float = true;
            i = exponent_end(i, empty_exponent);
        }
        const size_t end = suffix_end(i);
        // Reported only after the suffix is measured, so that the range covers all of `1em`, whose
        // `e` is read as an exponent without digits.
        if (empty_exponent) return error(p, end, "expected at least one digit in exponent");
        if (is_float && base != 10) {
            const char* name = base == 2 ? "binary" : base == 8 ? "octal" : "hexadecimal";
            return error(p, end, std::string(name) + " float literal is not supported");
        }
        if (base == 2 || base == 8) {
            // Starts after the two-character prefix and stops before the suffix: `0b12` fails at
            // the `2`, while the digits in `0b1u32`'s suffix are not looked at.
            for (size_t k = p + 2; k < i; ++k) {
                if (is_digit(src_[k]) && src_[k] - '0' >= base) {
                    return error(k, k + 1, "invalid digit for a base " + std::to_string(base) + " literal");
                }
            }
        }
        push_literal(p, end);
        return ok_status();
    }

    // After the `e` at `i`: an optional sign and the exponent's digits.
    size_t exponent_end(size_t i, bool& empty) const {
        ++i;
        if (at(i) == '+' || at(i) == '-') ++i;
        bool any;
        i = digits_end(i, false, any);
        // Underscores alone do not count as digits: `1e_` and `1e+` are empty, `1e_5` is not.
        empty = !any;
        return i;
    }
};

}  // namespace

Result<TokenStream> lex(std::string_view text, SourceMap& map) {
    // The lexer reads this copy, not the caller's text, so the offsets in `ranges` and the text
    // they refer to stay together in the map.
    map.text = std::string(text);
    // Spans from an earlier run with the same map lose their meaning here, so use a separate map
    // for each text whose spans are still needed.
    map.ranges.clear();
    return Lexer(map.text, map).run();
}

}  // namespace pinlift::tok
