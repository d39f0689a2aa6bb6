// Token trees and spans: the engine's model of a procedural-macro token stream.
#pragma once

#include <cstdint>

#include "tokens/inlining.hpp"
#include "tokens/invariant.hpp"
#include "tokens/list.hpp"
#include "tokens/opt.hpp"
#include "tokens/str.hpp"
#include "tokens/text.hpp"

namespace pinlift::tok {

// A span is a 32-bit handle the host resolves. Low 29 bits, the location: 0 is the call site,
// k > 0 is entry k - 1 of the host's table of input spans. Bit 29: the closing delimiter of the
// group at that entry. The two high bits choose how names resolve there: bit 31 with mixed-site
// hygiene, bit 30 as the macro's own tokens at the call site; neither, as the input token does.
class Span {
public:
    constexpr Span() = default;
    static constexpr Span call_site() { return Span(); }
    static constexpr Span input(uint32_t index) { return Span(index + 1); }
    static constexpr Span from_bits(uint32_t bits) { return Span(bits); }

    // Same location, mixed-site resolution (`x.resolved_at(Span::mixed_site())`).
    constexpr Span mixed_site_at() const { return Span(place() | kMixed); }
    // Same location, call-site resolution (`Span::call_site().located_at(x)`): diagnostics
    // point at the user's token while the token stays the macro's own, which lints and
    // suggestions treat as generated.
    constexpr Span call_site_at() const { return is_call_site_location() ? Span() : Span(place() | kCallSite); }
    // The closing delimiter of the group this span is the input span of; any other span as it is.
    constexpr Span closing() const { return is_input() ? Span(bits_ | kClosing) : *this; }

    constexpr bool is_call_site_location() const { return location() == 0; }
    constexpr bool is_mixed_site() const { return (bits_ & kMixed) != 0; }
    constexpr bool is_call_site_resolution() const { return (bits_ & kCallSite) != 0; }
    constexpr bool is_closing() const { return (bits_ & kClosing) != 0; }
    // An input token's own span, resolved as that token is: what an input tree carries.
    constexpr bool is_input() const { return !is_call_site_location() && (bits_ & ~kLocation) == 0; }
    // Index into the input table; meaningful only when !is_call_site_location().
    constexpr uint32_t input_index() const { return location() - 1; }
    constexpr uint32_t bits() const { return bits_; }

    // Locations are 29 bits: the host numbers fewer input spans than this.
    static constexpr uint32_t kMaxLocation = (1u << 29) - 1;

    friend constexpr bool operator==(Span a, Span b) { return a.bits_ == b.bits_; }
    friend constexpr bool operator!=(Span a, Span b) { return a.bits_ != b.bits_; }

private:
    static constexpr uint32_t kMixed = 0x80000000u;
    static constexpr uint32_t kCallSite = 0x40000000u;
    static constexpr uint32_t kClosing = 0x20000000u;
    static constexpr uint32_t kLocation = kClosing - 1;
    constexpr explicit Span(uint32_t bits) : bits_(bits) {}
    constexpr uint32_t location() const { return bits_ & kLocation; }
    // Where the span points, without how names resolve there.
    constexpr uint32_t place() const { return bits_ & (kLocation | kClosing); }
    uint32_t bits_ = 0;
};

enum class Spacing : uint8_t { Alone, Joint };
enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };

struct Ident {
    Text text;
    bool raw = false;  // written `r#text`
    Span span;
};

struct Punct {
    char ch = '\0';
    Spacing spacing = Spacing::Alone;
    Span span;
};

}  // namespace pinlift::tok

namespace pinlift {

// An optional punctuation token takes no more room than the token: absent is the character 0,
// which no punctuation token has. Most nodes and every list entry carry one.
template <>
class Opt<tok::Punct, false> : public OptAccess<Opt<tok::Punct, false>, tok::Punct> {
public:
    PL_INLINE Opt() = default;
    PL_INLINE Opt(None) {}
    PL_INLINE Opt(const tok::Punct& value) : value_(value) { PL_INVARIANT(value_.ch != '\0'); }
    PL_INLINE Opt& operator=(None) {
        reset();
        return *this;
    }

    PL_INLINE bool has_value() const { return value_.ch != '\0'; }
    PL_INLINE void reset() { value_ = tok::Punct{}; }

    template <class... A>
    tok::Punct& emplace(A&&... args) {
        *this = Opt(tok::Punct(std::forward<A>(args)...));
        return value_;
    }

private:
    friend OptAccess<Opt, tok::Punct>;
    PL_INLINE tok::Punct* held() { return &value_; }
    PL_INLINE const tok::Punct* held() const { return &value_; }

    tok::Punct value_;
};

}  // namespace pinlift

namespace pinlift::tok {

struct Literal {
    Text text;  // exact source text, suffix included (`1u8`, `r#"x"#`, `b'a'`, `-1`)
    Span span;
};

struct TokenTree;
using TokenStream = List<TokenTree>;

#if defined(_MSC_VER) && !defined(__clang__)
#define PL_PACKED_MEMBER [[msvc::no_unique_address]]
#else
#define PL_PACKED_MEMBER [[no_unique_address]]
#endif

// One flat node for all four kinds: cheap to build and to copy, no variant machinery. The text
// comes first and lends the small fields its padding: a large output is mostly these nodes.
struct TokenTree {
    enum class Kind : uint8_t { Ident, Punct, Literal, Group };

    PL_PACKED_MEMBER Text text;  // identifier or literal text; for punctuation the one character
    Kind kind = Kind::Punct;
    bool raw = false;                       // identifier only
    Spacing spacing = Spacing::Alone;       // punctuation only
    Delimiter delimiter = Delimiter::None;  // group only
    Span span;                              // for a group: the whole group, both delimiters included
    Span open_span;                         // group only: the opening delimiter
    TokenStream stream;                     // group only

    TokenTree() = default;
    TokenTree(const Ident& i) : text(i.text), kind(Kind::Ident), raw(i.raw), span(i.span) {}
    TokenTree(const Punct& p) : text(Text::of_char(p.ch)), kind(Kind::Punct), spacing(p.spacing), span(p.span) {}
    TokenTree(const Literal& l) : text(l.text), kind(Kind::Literal), span(l.span) {}
    static TokenTree group(Delimiter d, TokenStream s, Span span, Span open) {
        TokenTree t;
        t.kind = Kind::Group;
        t.delimiter = d;
        t.stream = std::move(s);
        t.span = span;
        t.open_span = open;
        return t;
    }

    bool is_ident() const { return kind == Kind::Ident; }
    bool is_punct() const { return kind == Kind::Punct; }
    bool is_literal() const { return kind == Kind::Literal; }
    bool is_group() const { return kind == Kind::Group; }
    bool is_ident(Str s) const { return kind == Kind::Ident && !raw && text == s; }
    bool is_punct(char c) const { return kind == Kind::Punct && text[0] == c; }
    bool is_group(Delimiter d) const { return kind == Kind::Group && delimiter == d; }
    char punct_char() const { return text.empty() ? '\0' : text[0]; }

    Ident as_ident() const { return Ident{text, raw, span}; }
    Punct as_punct() const { return Punct{punct_char(), spacing, span}; }
    Literal as_literal() const { return Literal{text, span}; }
};

#if !defined(_MSC_VER) || defined(__clang__)
static_assert(sizeof(TokenTree) <= 32, "the small fields share the text's padding");
#endif

// The characters a punctuation token can be: what the compiler's `Punct::new` accepts.
bool is_punct_char(char c);

namespace detail {
// ASCII identifier characters: 1 may start an identifier, 2 may only continue one.
struct IdentChars {
    uint8_t kind[256];
    constexpr uint8_t operator[](uint8_t c) const { return kind[c]; }
};
inline constexpr IdentChars kAsciiIdentChars = [] {
    IdentChars table{};
    for (int c = 'a'; c <= 'z'; ++c) table.kind[c] = 1;
    for (int c = 'A'; c <= 'Z'; ++c) table.kind[c] = 1;
    for (int c = '0'; c <= '9'; ++c) table.kind[c] = 2;
    table.kind[static_cast<uint8_t>('_')] = 1;
    return table;
}();
}  // namespace detail

// Whether `c` can start an ASCII identifier (a letter or `_`), and continue one (a digit too).
inline bool is_ascii_ident_start(char c) { return detail::kAsciiIdentChars[static_cast<uint8_t>(c)] == 1; }
inline bool is_ascii_ident_continue(char c) { return detail::kAsciiIdentChars[static_cast<uint8_t>(c)] != 0; }

// Token-for-token equality, spans included when `with_spans`.
bool equal(const TokenStream& a, const TokenStream& b, bool with_spans = true);
bool equal(const TokenTree& a, const TokenTree& b, bool with_spans = true);

// `text` as a Rust string literal, quotes included, escaped as the compiler escapes the texts it
// turns into literals (doc comments): `\\`, `"`, `'`, `\n`, `\r`, `\t`, `\0`, other control
// characters as `\u{..}`; everything else, UTF-8 included, as it is.
Text string_literal(Str text);

// The number of token trees in `ts`, each group counted once and its contents counted too.
size_t count_tokens(const TokenStream& ts);

// Deepest group nesting that the lexer and the wire decoder accept. Deeper input is refused
// before it is built, so no recursive walk over tokens (copy, print, encode) can exhaust the stack.
inline constexpr size_t kMaxGroupDepth = 2048;

}  // namespace pinlift::tok
