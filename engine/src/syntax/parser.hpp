// The parse cursor: look-ahead, consumption, forks, errors and the nesting-depth bound.
#pragma once

#include <initializer_list>

#include "syntax/ast.hpp"
#include "tokens/result.hpp"
#include "tokens/str.hpp"

namespace pinlift::tok {
struct HoleNames;
}  // namespace pinlift::tok

namespace pinlift::syntax {

using pinlift::MacroError;
using pinlift::Result;
using pinlift::Status;

// Strict and reserved keywords of Rust 2021 (and `_`), which cannot be plain identifiers.
// `try` is left out: 2015-edition code uses it as a name (`try!(...)`), and no stable syntax
// needs it as a keyword.
bool is_keyword(Str text);

// Deepest nesting of expressions, types, patterns and blocks the parser enters. Deeper input
// fails with a "nesting too deep" error at the offending token.
inline constexpr int kMaxParseDepth = 256;
inline constexpr Str kNestingTooDeep = "nesting too deep";

// Whether `error` is the nesting bound's, which no recovery may hide.
bool is_nesting_error(const MacroError& error);

// A node that fills a `#name` hole of a template as the template is parsed: the grammar takes
// it where it reads the node's kind (a type, a block or block expression, statements among
// statements, bounds among bounds) and moves it in once, so a node already parsed is never
// printed and read again. See parse_template.
struct NodeHole {
    NodeHole(Str name, Type& node) : name(name), type(&node) {}
    NodeHole(Str name, Bounds& node) : name(name), bounds(&node) {}

    Str name;
    Type* type = nullptr;
    Bounds* bounds = nullptr;
    mutable int uses = 0;  // a template fills each hole once
};

// The names of `nodes`' holes, for Template::expand to keep; at most four.
tok::HoleNames hole_names(std::initializer_list<NodeHole> nodes, Str (&storage)[4]);

// Fails when a hole was not filled exactly once: its template names it where the grammar takes
// no node of its kind, or a parse that backtracked took it before.
Status expect_holes_taken(std::initializer_list<NodeHole> holes);

// A cursor over one token stream (the contents of one group, or a whole input). Cheap to copy:
// a copy is a fork that can advance independently; `advance_to` commits a fork.
class Parser {
public:
    // `end_span` is where "unexpected end of input" errors point: the enclosing group's span, or
    // the call site for a whole input.
    explicit Parser(const TokenStream& stream, Span end_span = Span::call_site());

    // A parser for tokens a rewrite built around nodes that already parsed within the bound: it
    // allows `levels` more nesting, so the levels the rewrite wraps around them cannot fail.
    static Parser with_headroom(const TokenStream& stream, int levels);

    // A parser for a template's tokens whose `#name` holes the `holes` fill (see NodeHole); it
    // also allows `levels` more nesting, as with_headroom.
    static Parser with_holes(const TokenStream& stream, int levels, std::initializer_list<NodeHole> holes);

    // A parser over the contents of `group`, sharing this parser's depth counter and holes.
    Parser nested(const TokenTree& group) const;

    // ---- position
    bool eof() const { return pos_ >= stream_->size(); }
    const TokenTree* peek(size_t n = 0) const { return pos_ + n < stream_->size() ? &(*stream_)[pos_ + n] : nullptr; }
    size_t position() const { return pos_; }
    const TokenStream& stream() const { return *stream_; }
    // The tokens consumed between `start` (a position of this stream) and now.
    TokenStream tokens_since(size_t start) const;
    void advance_to(const Parser& fork) { pos_ = fork.pos_; }
    // Moves to position `pos` of the stream; precondition: pos <= stream().size().
    void seek(size_t pos) { pos_ = pos; }
    // Consumes and returns the next token tree; precondition: !eof().
    const TokenTree& bump() { return (*stream_)[pos_++]; }

    // ---- look-ahead, never consuming. n counts token trees.
    // A non-raw identifier; inline, so the keyword's length is a constant and most tokens fail
    // on it before any byte is compared.
    bool peek_keyword(Str kw, size_t n = 0) const {
        const TokenTree* t = peek(n);
        return t && t->is_ident(kw);
    }
    bool peek_ident(size_t n = 0) const;      // an identifier that is not a keyword (raw ok)
    bool peek_any_ident(size_t n = 0) const;  // any identifier, keywords included
    bool peek_punct(char c, size_t n = 0) const {
        const TokenTree* t = peek(n);
        return t && t->is_punct(c);
    }
    // A run of joint punctuation spelled `op` starting n trees ahead (`::`, `->`, `..=`). The last
    // character may be joint or alone.
    bool peek_op(Str op, size_t n = 0) const;
    // `'` joint with an identifier, or an invisible group holding just that (`$lt:lifetime`).
    bool peek_lifetime(size_t n = 0) const;
    // The token trees the lifetime at n takes: 2, 1 in an invisible group, 0 if there is none.
    size_t lifetime_width(size_t n = 0) const;
    bool peek_literal(size_t n = 0) const;
    bool peek_group(tok::Delimiter d, size_t n = 0) const;
    // An invisible group, as macro_rules passes a fragment (`$t:ty`, `$b:block`, ...).
    bool peek_invisible(size_t n = 0) const { return peek_group(tok::Delimiter::None, n); }

    // The node of kind T (Type, Bounds) that fills the hole the next token
    // names, consumed with the token; null when it names no such hole (always, outside a
    // template).
    template <class T>
    T* take_hole() {
        return depth_->holes.size() == 0 ? nullptr : take_named_hole<T>();
    }

    // ---- consumption
    Result<Ident> parse_keyword(Str kw);  // "expected `kw`"
    Opt<Ident> parse_optional_keyword(Str kw);
    Result<Ident> parse_ident();        // not a keyword; "expected identifier"
    Result<Ident> parse_any_ident();    // keywords allowed
    Result<Punct> parse_punct(char c);  // "expected `c`"
    Opt<Punct> parse_optional_punct(char c);
    Result<Op> parse_op(Str op);  // "expected `op`"
    Opt<Op> parse_optional_op(Str op);
    Result<Lifetime> parse_lifetime();  // "expected lifetime"; keeps its group
    Result<Literal> parse_literal();    // "expected literal"
    // The next group with delimiter `d`; its Delim goes to `delim`, its contents to a nested parser.
    Result<Parser> parse_group(tok::Delimiter d, Delim& delim);

    // ---- errors
    // "MESSAGE" at the next token (a group's opening delimiter), or
    // "unexpected end of input, MESSAGE" at the end span when nothing is left.
    MacroError error(Str message) const;
    // "expected WHAT" in the same way.
    MacroError expected(Str what) const;
    // Fails with "unexpected token" when anything is left.
    Status expect_end() const;
    Span end_span() const { return end_span_; }
    // The span of the next token (a group's opening delimiter), or the end span.
    Span peek_span() const;

    // ---- nesting depth
    // Enters one level of recursion; fails with "nesting too deep" at the next token beyond the
    // bound. Pair with leave(), or use DepthGuard.
    Status enter();
    void leave() { --depth_->level; }

private:
    // The nesting depth and the template's holes, shared by a parser, its forks and the parsers
    // of its groups; it lives in the current arena, so copying a parser copies four words.
    struct Depth {
        int level = 0;
        std::initializer_list<NodeHole> holes;
    };

    Parser(const TokenStream* stream, Span end_span, Depth* depth);

    template <class T>
    T* take_named_hole();

    const TokenStream* stream_;
    size_t pos_ = 0;
    Span end_span_;
    Depth* depth_;
};

// RAII pairing of Parser::enter/leave:
//   DepthGuard guard(p); PL_CHECK(guard.status());
class DepthGuard {
public:
    explicit DepthGuard(Parser& p) : p_(p), status_(p.enter()) {}
    ~DepthGuard() {
        if (status_.ok()) p_.leave();
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    const Status& status() const { return status_; }

private:
    Parser& p_;
    Status status_;
};

// A set of alternatives tried at one token; each failed test records what it wanted, and
// error() reports them all: "expected A", "expected A or B", "expected one of: A, B, C".
class Lookahead {
public:
    explicit Lookahead(const Parser& p) : p_(p) {}
    bool keyword(Str kw);  // records "`kw`"
    bool punct(char c);    // records "`c`"
    bool ident();          // records "identifier"
    bool lifetime();       // records "lifetime"
    MacroError error() const;

private:
    const Parser& p_;
    List<tok::Text> expected_;
};

// Builds a delimited group token from its Delim and printed contents.
TokenTree make_group(const Delim& delim, TokenStream contents);

}  // namespace pinlift::syntax
