// Quasi-quote templates: Rust source with `#name` placeholders, expanded to tokens at one span.
#pragma once

#include <initializer_list>

#include "tokens/str.hpp"
#include "tokens/token.hpp"

namespace pinlift::tok {

// The tokens that fill one `#name` placeholder. They are borrowed, not copied, so an Interp is
// only valid within the expression that builds it (`t.expand(span, {{"ret", ret}})`).
struct Interp {
    Interp(Str name, const TokenStream& tokens)
        : name(name), first(tokens.data()), last(tokens.data() + tokens.size()) {}
    Interp(Str name, const TokenTree& token) : name(name), first(&token), last(&token + 1) {}

    Str name;
    const TokenTree* first;
    const TokenTree* last;
};

// Names of placeholders that Template::expand keeps as they are: the holes the syntax layer fills
// with nodes.
struct HoleNames {
    const Str* names = nullptr;
    size_t count = 0;

    const Str* begin() const { return names; }
    const Str* end() const { return names + count; }
};

// A template is read once, when it is built; keep it in a function-local `static const`.
// `#` followed by an identifier is a placeholder; any other `#` (as in `#[must_use]`) is a token.
class Template {
public:
    explicit Template(Str text);

    // The template's tokens, each at `span` (groups at both of their spans), with every
    // placeholder replaced by its tokens, which keep their own spans; a placeholder named in
    // `holes` is kept as it is, for the syntax layer to fill with a node. A template that did not
    // read or a placeholder without tokens is a programming error: an internal invariant.
    TokenStream expand(Span span, std::initializer_list<Interp> interps = {}, HoleNames holes = {}) const;

private:
    TokenStream tokens_;  // a placeholder is an identifier whose text is `#name`
    bool valid_ = false;
};

// A placeholder as read_template gives it: the identifier `#name`.
bool is_placeholder(const TokenTree& t);

// Moves `contents` into `tokens` in place of the placeholder `#name` (one Template::expand kept
// as a hole), at any depth of groups: a large run, such as a body, goes in without a copy.
// False when there is no such placeholder.
bool splice(TokenStream& tokens, Str name, TokenStream&& contents);

// Reads template source into `out`: identifiers, lifetimes, punctuation and groups, each
// placeholder as one identifier `#name`, every span the call site. False on anything else (a
// literal, a comment, unbalanced delimiters).
bool read_template(Str text, TokenStream& out);

// A template for a function-local static, built in an arena that outlives every expansion.
Template fixed_template(Str text);

// One-shot expansion, for tests and rarely used templates.
TokenStream quote(Span span, Str text, std::initializer_list<Interp> interps = {});

}  // namespace pinlift::tok
