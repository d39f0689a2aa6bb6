// Quasi-quote templates: lexing once, marking placeholders, expanding at a span.
#include "tokens/quote.hpp"

#include <cassert>

#include "tokens/lexer.hpp"

namespace pinlift::tok {

namespace {

bool is_placeholder(const TokenTree& t) { return t.is_ident() && !t.text.empty() && t.text[0] == '#'; }

// Folds each `#` `name` pair into one placeholder identifier, at every nesting level. The
// punctuation before a placeholder loses its joint spacing: it was joint with the `#`.
void mark_placeholders(TokenStream& ts) {
    TokenStream out;
    out.reserve(ts.size());
    for (size_t i = 0; i < ts.size(); ++i) {
        TokenTree& t = ts[i];
        if (t.is_group()) mark_placeholders(t.stream);
        if (t.is_punct('#') && i + 1 < ts.size() && ts[i + 1].is_ident() && !ts[i + 1].raw) {
            if (!out.empty() && out.back().is_punct()) out.back().spacing = Spacing::Alone;
            TokenTree mark = std::move(ts[++i]);
            mark.text.insert(0, 1, '#');
            out.push_back(std::move(mark));
        } else {
            out.push_back(std::move(t));
        }
    }
    ts = std::move(out);
}

const Interp* find(std::initializer_list<Interp> interps, std::string_view name) {
    for (const Interp& in : interps) {
        if (in.name == name) return &in;
    }
    return nullptr;
}

// Appends the expansion of `ts` to `out`; false on a placeholder that has no tokens.
bool expand_into(const TokenStream& ts, Span span, std::initializer_list<Interp> interps, TokenStream& out) {
    for (const TokenTree& t : ts) {
        if (is_placeholder(t)) {
            const Interp* in = find(interps, std::string_view(t.text).substr(1));
            if (!in) return false;
            out.insert(out.end(), in->first, in->last);
        } else if (t.is_group()) {
            TokenStream inner;
            if (!expand_into(t.stream, span, interps, inner)) return false;
            out.push_back(TokenTree::group(t.delimiter, std::move(inner), span, span));
        } else {
            out.push_back(t);
            out.back().span = span;
        }
    }
    return true;
}

}  // namespace

Template::Template(std::string_view text) {
    SourceMap map;
    Result<TokenStream> lexed = lex(text, map);
    assert(lexed.ok() && "template does not lex");
    if (!lexed.ok()) return;
    tokens_ = std::move(lexed).value();
    mark_placeholders(tokens_);
    valid_ = true;
}

TokenStream Template::expand(Span span, std::initializer_list<Interp> interps) const {
    TokenStream out;
    const bool expanded = valid_ && expand_into(tokens_, span, interps, out);
    assert(expanded && "template did not lex or names a placeholder without tokens");
    if (!expanded) return {};
    return out;
}

TokenStream quote(Span span, std::string_view text, std::initializer_list<Interp> interps) {
    return Template(text).expand(span, interps);
}

}  // namespace pinlift::tok
