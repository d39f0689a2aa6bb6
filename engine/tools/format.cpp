// The command line's token formatter.
#include "format.hpp"

#include <string_view>

#include "syntax/parser.hpp"
#include "tokens/lexer.hpp"

namespace pinlift::tools {

namespace {

using tok::Delimiter;
using tok::TokenTree;

bool is_list_group(const TokenTree& t) { return t.is_group(Delimiter::Parenthesis) || t.is_group(Delimiter::Bracket); }

// Names after which a `(` or `[` opens an argument list or index rather than standing apart.
bool is_name(const TokenTree& t) {
    return t.is_ident() && (t.raw || !syntax::is_keyword(t.text) || t.text == "self" || t.text == "Self");
}

// A keyword that can begin a path (`self::x`, `crate::x`); other keywords stand apart from a
// following `::` (`dyn ::core::Any`, `let ::x`).
bool is_path_segment(const TokenTree& t) { return is_name(t) || t.is_ident("crate") || t.is_ident("super"); }

// Whether a `&`, `*`, `!` or `-` after `previous` is a prefix operator.
bool is_prefix_position(const TokenTree* previous) {
    if (!previous) return true;
    if (previous->is_punct()) return true;
    return previous->is_ident() && !is_name(*previous) && !previous->is_ident("true") && !previous->is_ident("false") &&
           !previous->is_ident("crate") && !previous->is_ident("super");
}

class Formatter {
public:
    explicit Formatter(const tok::SourceMap* source) : source_(source) {}

    std::string take() {
        if (!out_.empty() && out_.back() != '\n') out_ += '\n';
        return std::move(out_);
    }

    void stream(const tok::TokenStream& s, Delimiter context) {
        previous_ = nullptr;
        before_previous_ = nullptr;
        const int outer_angles = angles_;
        angles_ = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (const size_t n = doc_comment_length(s, i)) {
                doc_comment(s[i]);
                i += n - 1;
                continue;
            }
            const TokenTree* next = i + 1 < s.size() ? &s[i + 1] : nullptr;
            tree(s[i], next, context);
        }
        angles_ = outer_angles;
    }

private:
    void tree(const TokenTree& t, const TokenTree* next, Delimiter context) {
        const bool starts_line = place(t, next);
        const TokenTree* previous = previous_;
        if (t.is_group()) {
            if (t.is_group(Delimiter::Brace)) in_where_ = false;
            const bool ends_attribute = in_attribute_ && t.is_group(Delimiter::Bracket);
            group(t);
            // A brace group ends its line, and so does an attribute's bracket group.
            break_pending_ = t.is_group(Delimiter::Brace) || ends_attribute;
            in_attribute_ = false;
            space_pending_ = true;
        } else {
            write(t);
            if (t.is_punct('#') && starts_line && next && (next->is_group(Delimiter::Bracket) || next->is_punct('!'))) {
                in_attribute_ = true;
            }
            const bool statement_level = context == Delimiter::Brace || context == Delimiter::None;
            if (t.is_ident("where")) in_where_ = true;
            if (t.is_punct(';')) in_where_ = false;
            const bool list_comma = context == Delimiter::Brace && angles_ == 0 && !in_where_ && t.is_punct(',');
            const bool separator = t.is_punct(';') || list_comma;
            break_pending_ = statement_level && separator && t.spacing == tok::Spacing::Alone;
            space_pending_ = space_after(t, previous) && !opens_angle_;
        }
        before_previous_ = previous_;
        previous_ = &t;
    }

    // The tokens of the `#[doc = ".."]` (or `#![doc = ".."]`) at `i` when the lexer made them of
    // a doc comment of the source text: all of them carry the comment's span. 0 otherwise.
    size_t doc_comment_length(const tok::TokenStream& s, size_t i) const {
        if (!source_ || !s[i].is_punct('#') || s[i].span.is_call_site_location()) return 0;
        const size_t bang = i + 1 < s.size() && s[i + 1].is_punct('!') ? 1 : 0;
        const size_t at = i + 1 + bang;
        if (at >= s.size() || !s[at].is_group(Delimiter::Bracket) || s[at].span != s[i].span) return 0;
        if (bang && s[i + 1].span != s[i].span) return 0;
        const std::string_view text = source_text(s[i].span);
        return text.starts_with("//") || text.starts_with("/*") ? at + 1 - i : 0;
    }

    std::string_view source_text(tok::Span span) const {
        const auto [begin, end] = source_->range(span);
        return std::string_view(source_->text).substr(begin, end - begin);
    }

    // A doc comment on a line of its own, as written.
    void doc_comment(const TokenTree& pound) {
        if (!at_line_start_) newline();
        indent();
        out_ += source_text(pound.span);
        at_line_start_ = false;
        break_pending_ = true;
        previous_ = nullptr;
        before_previous_ = nullptr;
    }

    // `<` after a name or `::` opens generic arguments or parameters, written without spaces;
    // a `>` closes them unless it ends `->` or `=>`.
    void track_angles(const TokenTree& t) {
        after_angle_close_ = closes_angle_;
        follows_colon_ = previous_ && previous_->is_punct(':') && before_previous_ && before_previous_->is_punct(':');
        // `::<`: the second `:` may come joint to the `<` (as the compiler hands it over) or alone.
        const bool after_path_sep =
            previous_ && previous_->is_punct(':') && (previous_->spacing == tok::Spacing::Alone || follows_colon_);
        opens_angle_ = t.is_punct('<') && previous_ && (previous_->is_ident() || after_path_sep);
        const bool ends_arrow = previous_ && previous_->spacing == tok::Spacing::Joint &&
                                (previous_->is_punct('-') || previous_->is_punct('='));
        closes_angle_ = t.is_punct('>') && angles_ > 0 && !ends_arrow;
        if (opens_angle_) ++angles_;
        if (closes_angle_) --angles_;
    }

    static bool space_after(const TokenTree& t, const TokenTree* previous) {
        if (t.is_punct() && t.spacing == tok::Spacing::Joint) return false;
        if (t.is_punct('.')) return false;
        if (t.is_punct(':') && previous && previous->is_punct(':')) return false;  // after `::`
        if (t.is_punct('#')) return false;
        const bool prefix_capable = t.is_punct('&') || t.is_punct('*') || t.is_punct('!') || t.is_punct('-');
        return !(prefix_capable && is_prefix_position(previous));
    }

    void group(const TokenTree& t) {
        switch (t.delimiter) {
            case Delimiter::Parenthesis: inline_group(t, '(', ')'); break;
            case Delimiter::Bracket: inline_group(t, '[', ']'); break;
            case Delimiter::None: inline_group(t, '\0', '\0'); break;
            case Delimiter::Brace: brace_group(t); break;
        }
    }

    void inline_group(const TokenTree& t, char open, char close) {
        if (open) out_ += open;
        space_pending_ = false;
        stream(t.stream, t.delimiter == Delimiter::None ? Delimiter::Parenthesis : t.delimiter);
        break_pending_ = false;
        if (close) out_ += close;
    }

    void brace_group(const TokenTree& t) {
        out_ += '{';
        if (t.stream.empty()) {
            out_ += '}';
            return;
        }
        ++indent_;
        newline();
        stream(t.stream, Delimiter::Brace);
        --indent_;
        newline();
        indent();
        at_line_start_ = false;
        out_ += '}';
    }

    // Writes what separates `t` from the token before it; true when `t` starts a line.
    bool place(const TokenTree& t, const TokenTree* next) {
        track_angles(t);
        if (break_pending_ && !continues_line(t)) newline();
        break_pending_ = false;
        const bool starts_line = at_line_start_;
        if (at_line_start_) {
            indent();
        } else if (separates_puncts(t) || (space_pending_ && !hugs_previous(t, next))) {
            out_ += ' ';
        }
        at_line_start_ = false;
        return starts_line;
    }

    // A punctuation written alone keeps a space before the next one, which it would join; a
    // lifetime's `'` joins nothing before it.
    bool separates_puncts(const TokenTree& t) const {
        if (t.is_punct(',') || t.is_punct(';')) return false;
        if (closes_angle_ && after_angle_close_) return false;  // `Vec<Vec<u8>>`
        return t.is_punct() && !t.is_punct('\'') && previous_ && previous_->is_punct() &&
               previous_->spacing == tok::Spacing::Alone;
    }

    // Tokens that stay on the line of a closing `}`.
    static bool continues_line(const TokenTree& t) {
        return t.is_punct(',') || t.is_punct(';') || t.is_punct('.') || t.is_punct('?') || t.is_ident("else");
    }

    // No space before separators, before `:` (unless it follows a `:` it would join), around
    // generic angle brackets, between a macro's name and its `!`, or between a name and its
    // argument list.
    bool hugs_previous(const TokenTree& t, const TokenTree* next) const {
        if (t.is_punct(',') || t.is_punct(';') || t.is_punct('.') || t.is_punct('?')) return true;
        if (opens_angle_ || closes_angle_) return true;
        if (t.is_punct('!') && next && next->is_group() && previous_ && is_name(*previous_)) return true;
        if (t.is_punct(':')) {
            const bool leading_path_sep =
                t.spacing == tok::Spacing::Joint && previous_ && previous_->is_ident() && !is_path_segment(*previous_);
            return previous_ && !previous_->is_punct(':') && !leading_path_sep;
        }
        if (!previous_ || !is_list_group(t)) return false;
        const bool lifetime = before_previous_ && before_previous_->is_punct('\'');  // `&'a (u8, u8)`
        return previous_->is_punct('!') || previous_->is_punct('#') || (is_name(*previous_) && !lifetime) ||
               (previous_->is_punct('>') && after_angle_close_);
    }

    void write(const TokenTree& t) {
        if (t.is_ident() && t.raw) out_ += "r#";
        out_ += t.text;
    }

    void newline() {
        if (!out_.empty() && out_.back() != '\n') out_ += '\n';
        at_line_start_ = true;
        space_pending_ = false;
    }

    void indent() { out_.append(static_cast<size_t>(indent_) * 4, ' '); }

    const tok::SourceMap* source_;
    std::string out_;
    int indent_ = 0;
    bool at_line_start_ = true;
    bool break_pending_ = false;
    bool space_pending_ = false;
    bool in_attribute_ = false;
    int angles_ = 0;  // generic angle brackets open in the current group
    bool opens_angle_ = false;
    bool closes_angle_ = false;
    bool after_angle_close_ = false;
    bool follows_colon_ = false;  // the `:` before this token is the second of a `::`
    bool in_where_ = false;       // between `where` and the item's body or `;`
    const TokenTree* previous_ = nullptr;
    const TokenTree* before_previous_ = nullptr;
};

}  // namespace

std::string format_tokens(const tok::TokenStream& stream, const tok::SourceMap* source) {
    Formatter f(source);
    f.stream(stream, Delimiter::None);
    return f.take();
}

}  // namespace pinlift::tools
