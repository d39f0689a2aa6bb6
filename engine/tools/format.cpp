// The command line's token formatter.
#include "format.hpp"

#include "syntax/parser.hpp"

namespace pinlift::tools {

namespace {

class Formatter {
public:
    std::string take() {
        if (!out_.empty() && out_.back() != '\n') out_ += '\n';
        return std::move(out_);
    }

    void stream(const tok::TokenStream& s, tok::Delimiter context) {
        for (size_t i = 0; i < s.size(); ++i) {
            const tok::TokenTree* next = i + 1 < s.size() ? &s[i + 1] : nullptr;
            tree(s[i], next, context);
        }
    }

private:
    void tree(const tok::TokenTree& t, const tok::TokenTree* next, tok::Delimiter context) {
        place(t);
        const bool statement_level =
            context == tok::Delimiter::Brace || context == tok::Delimiter::None;
        if (t.is_group()) {
            group(t);
            if (t.is_group(tok::Delimiter::Brace)) {
                break_pending_ = true;
            } else if (attribute_pending_ && t.is_group(tok::Delimiter::Bracket)) {
                break_pending_ = true;
            }
            attribute_pending_ = false;
            space_pending_ = true;
        } else {
            write(t);
            if (t.is_punct('#') && at_line_start_before_) {
                attribute_pending_ =
                    next && (next->is_group(tok::Delimiter::Bracket) || next->is_punct('!'));
            } else if (!t.is_punct('!')) {
                attribute_pending_ = false;
            }
            const bool separator =
                t.is_punct(';') || (context == tok::Delimiter::Brace && t.is_punct(','));
            if (statement_level && separator) {
                break_pending_ = true;
            }
            space_pending_ = !(t.is_punct() && t.spacing == tok::Spacing::Joint) && !t.is_punct('.');
        }
        previous_ = &t;
    }

    void group(const tok::TokenTree& t) {
        switch (t.delimiter) {
            case tok::Delimiter::Parenthesis: inline_group(t, "(", ")"); break;
            case tok::Delimiter::Bracket: inline_group(t, "[", "]"); break;
            case tok::Delimiter::None: stream(t.stream, tok::Delimiter::Parenthesis); break;
            case tok::Delimiter::Brace: brace_group(t); break;
        }
    }

    void inline_group(const tok::TokenTree& t, const char* open, const char* close) {
        out_ += open;
        space_pending_ = false;
        break_pending_ = false;
        stream(t.stream, t.delimiter);
        break_pending_ = false;
        out_ += close;
    }

    void brace_group(const tok::TokenTree& t) {
        out_ += '{';
        if (t.stream.empty()) {
            out_ += '}';
            return;
        }
        ++indent_;
        newline();
        stream(t.stream, tok::Delimiter::Brace);
        --indent_;
        newline();
        indent();
        out_ += '}';
    }

    // Writes what separates `t` from the token before it.
    void place(const tok::TokenTree& t) {
        if (break_pending_ && !continues_line(t)) newline();
        break_pending_ = false;
        at_line_start_before_ = at_line_start_;
        if (at_line_start_) {
            indent();
        } else if (space_pending_ && !hugs_previous(t)) {
            out_ += ' ';
        }
        at_line_start_ = false;
    }

    // Tokens that stay on the line of a closing `}`.
    static bool continues_line(const tok::TokenTree& t) {
        return t.is_punct(',') || t.is_punct(';') || t.is_punct('.') || t.is_punct('?') ||
               t.is_punct(')') || t.is_ident("else");
    }

    // No space before separators, or between a name and its argument list.
    bool hugs_previous(const tok::TokenTree& t) const {
        if (t.is_punct(',') || t.is_punct(';') || t.is_punct('.') || t.is_punct('?')) return true;
        const bool list = t.is_group(tok::Delimiter::Parenthesis) || t.is_group(tok::Delimiter::Bracket);
        if (!previous_ || !list) return false;
        if (previous_->is_punct('!') || previous_->is_punct('#')) return true;
        return previous_->is_ident() && (previous_->raw || !syntax::is_keyword(previous_->text) ||
                                         previous_->is_ident("self") || previous_->is_ident("Self"));
    }

    void write(const tok::TokenTree& t) {
        if (t.is_ident() && t.raw) out_ += "r#";
        out_ += t.text;
    }

    void newline() {
        if (!out_.empty() && out_.back() != '\n') out_ += '\n';
        at_line_start_ = true;
        space_pending_ = false;
    }

    void indent() { out_.append(static_cast<size_t>(indent_) * 4, ' '); }

    std::string out_;
    int indent_ = 0;
    bool at_line_start_ = true;
    bool at_line_start_before_ = false;
    bool break_pending_ = false;
    bool space_pending_ = false;
    bool attribute_pending_ = false;
    const tok::TokenTree* previous_ = nullptr;
};

}  // namespace

std::string format_tokens(const tok::TokenStream& stream) {
    Formatter f;
    f.stream(stream, tok::Delimiter::None);
    return f.take();
}

}  // namespace pinlift::tools
