// Quasi-quote templates: read once, expanded at a span.
#include "tokens/quote.hpp"

#include "tokens/arena.hpp"
#include "tokens/invariant.hpp"

namespace pinlift::tok {

namespace {

// Template source is what the fixed fragments are made of: no literals, no comments, so no full
// lexer is needed to read it. Punctuation is joint when more punctuation follows it
// directly, as the compiler's lexer marks it (a lifetime's apostrophe is joint with its name and
// starts no operator), except before a placeholder, whose `#` is no token. False on anything else and on unbalanced
// delimiters.
class TemplateReader {
public:
    explicit TemplateReader(Str text) : text_(text) {}

    bool read(TokenStream& out) { return read_stream(out, '\0') && pos_ == text_.size(); }

private:
    bool read_stream(TokenStream& out, char close) {
        while (skip_space()) {
            const char c = text_[pos_];
            if (c == close) {
                ++pos_;
                return true;
            }
            if (!read_tree(c, out)) return false;
        }
        return close == '\0';
    }

    bool read_tree(char c, TokenStream& out) {
        if (c == '(' || c == '[' || c == '{') return read_group(c, out);
        if (is_ascii_ident_start(c)) {
            out.push_back(Ident{Text(word(pos_)), false, Span::call_site()});
            return true;
        }
        if (c == '#' && pos_ + 1 < text_.size() && is_ascii_ident_start(text_[pos_ + 1])) {
            const Str name = word(pos_ + 1);
            out.push_back(Ident{Text::concat({"#", name}), false, Span::call_site()});
            return true;
        }
        if (!is_punct_char(c)) return false;
        ++pos_;
        const bool lifetime = c == '\'' && pos_ < text_.size() && is_ascii_ident_start(text_[pos_]);
        out.push_back(Punct{c, lifetime || joint_follows() ? Spacing::Joint : Spacing::Alone, Span::call_site()});
        return true;
    }

    bool read_group(char open, TokenStream& out) {
        const char close = open == '(' ? ')' : open == '[' ? ']' : '}';
        const Delimiter delimiter = open == '('   ? Delimiter::Parenthesis
                                    : open == '[' ? Delimiter::Bracket
                                                  : Delimiter::Brace;
        ++pos_;
        TokenStream inner;
        if (!read_stream(inner, close)) return false;
        out.push_back(TokenTree::group(delimiter, std::move(inner), Span::call_site(), Span::call_site()));
        return true;
    }

    // The identifier starting at `from`; moves past it.
    Str word(size_t from) {
        size_t end = from + 1;
        while (end < text_.size() && is_ascii_ident_continue(text_[end])) ++end;
        pos_ = end;
        return text_.substr(from, end - from);
    }

    bool joint_follows() const {
        if (pos_ >= text_.size() || !is_punct_char(text_[pos_]) || text_[pos_] == '\'') return false;
        return !(text_[pos_] == '#' && pos_ + 1 < text_.size() && is_ascii_ident_start(text_[pos_ + 1]));
    }

    // False at the end of the text.
    bool skip_space() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n')) ++pos_;
        return pos_ < text_.size();
    }

    Str text_;
    size_t pos_ = 0;
};

const Interp* find(std::initializer_list<Interp> interps, Str name) {
    for (const Interp& in : interps) {
        if (in.name == name) return &in;
    }
    return nullptr;
}

bool is_hole(HoleNames holes, Str name) {
    for (Str hole : holes) {
        if (hole == name) return true;
    }
    return false;
}

// What a template expands with: the tokens of its placeholders, and the names kept as holes.
struct Fills {
    std::initializer_list<Interp> interps;
    HoleNames holes;
};

// Appends the expansion of `ts` to `out`; false on a placeholder that has no tokens.
bool expand_into(const TokenStream& ts, Span span, const Fills& fills, TokenStream& out) {
    out.reserve(out.size() + ts.size());
    for (const TokenTree& t : ts) {
        if (is_placeholder(t)) {
            const Str name = Str(t.text).substr(1);
            if (is_hole(fills.holes, name)) {
                out.push_back(t);
                continue;
            }
            const Interp* in = find(fills.interps, name);
            if (!in) return false;
            out.insert(out.end(), in->first, in->last);
        } else if (t.is_group()) {
            TokenStream inner;
            if (!expand_into(t.stream, span, fills, inner)) return false;
            out.push_back(TokenTree::group(t.delimiter, std::move(inner), span, span));
        } else {
            out.push_back(t);
            out.back().span = span;
        }
    }
    return true;
}

}  // namespace

bool is_placeholder(const TokenTree& t) { return t.is_ident() && !t.text.empty() && t.text[0] == '#'; }

bool read_template(Str text, TokenStream& out) { return TemplateReader(text).read(out); }

Template::Template(Str text) {
    valid_ = read_template(text, tokens_);
    PL_INVARIANT(valid_ && "template does not read");
}

TokenStream Template::expand(Span span, std::initializer_list<Interp> interps, HoleNames holes) const {
    TokenStream out;
    const bool expanded = valid_ && expand_into(tokens_, span, Fills{interps, holes}, out);
    PL_INVARIANT(expanded && "template did not read or names a placeholder without tokens");
    return out;
}

Template fixed_template(Str text) {
    return mem::make_permanent([&] { return Template(text); });
}

TokenStream quote(Span span, Str text, std::initializer_list<Interp> interps) {
    return Template(text).expand(span, interps);
}

bool splice(TokenStream& tokens, Str name, TokenStream&& contents) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        TokenTree& t = tokens[i];
        if (t.is_group() && splice(t.stream, name, std::move(contents))) return true;
        if (!is_placeholder(t) || Str(t.text).substr(1) != name) continue;
        tokens.erase(&t);
        tokens.insert_moved(tokens.begin() + i, std::move(contents));
        return true;
    }
    return false;
}

}  // namespace pinlift::tok
