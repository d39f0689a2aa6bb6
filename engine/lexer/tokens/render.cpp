// Plain-text rendering of tokens, for diagnostics, tests and the command line.
#include "tokens/render.hpp"

namespace pinlift::tok {

namespace {

// An invisible group gives an empty string here and in close_text, so its trees print with nothing
// to mark where the group begins or ends.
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

// Appends to `out` and calls itself for a group's trees, so recursion goes as deep as the groups
// nest.
void append(const TokenStream& ts, std::string& out) {
    bool glue = true;  // no space before the first token, nor after joint punctuation
    for (const TokenTree& t : ts) {
        if (!glue) out += ' ';
        // Cleared before the switch, so only joint punctuation sets it again: `a`, a joint `:`, a
        // lone `:` and `b` print as `a :: b`.
        glue = false;
        switch (t.kind) {
            case TokenTree::Kind::Ident:
                // The raw mark is a flag apart from the text; without this, `r#type` would print
                // as the keyword `type`.
                if (t.raw) out += "r#";
                out += t.text.view();
                break;
            case TokenTree::Kind::Punct:
                out += t.text.view();
                glue = t.spacing == Spacing::Joint;
                break;
            case TokenTree::Kind::Literal: out += t.text.view(); break;
            case TokenTree::Kind::Group:
                out += open_text(t.delimiter);
                // The nested call starts with its own `glue` set, so no space follows the opening
                // delimiter: `f` and a group holding `x` print as `f (x)`.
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

}  // namespace pinlift::tok
