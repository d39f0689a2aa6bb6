// Copies out of a scratch arena.
#include "tokens/scratch.hpp"

namespace pinlift::tok {

namespace {

// Building a Text from a view allocates new bytes in the text arena, whereas returning `text` only
// shares its pointer.
Text text_out_of(const Text& text, const mem::Arena& scratch) {
    return scratch.owns(text.data()) ? Text(text.view()) : text;
}

}  // namespace

TokenStream copy_out_of(const TokenStream& ts, const mem::Arena& scratch) {
    TokenStream out;
    out.reserve(ts.size());
    for (const TokenTree& t : ts) {
        if (t.is_group()) {
            // Groups are rebuilt through recursion because a text at any depth may live in the
            // scratch arena.
            out.push_back(TokenTree::group(t.delimiter, copy_out_of(t.stream, scratch), t.span, t.open_span));
        } else {
            out.push_back(t);
            // The pushed copy still points at the bytes of `t`, so its text is replaced
            // afterwards.
            out.back().text = text_out_of(t.text, scratch);
        }
    }
    return out;
}

MacroError copy_out_of(const MacroError& error, const mem::Arena& scratch) {
    MacroError out;
    out.messages.reserve(error.messages.size());
    for (const Message& m : error.messages) out.messages.push_back(Message{text_out_of(m.text, scratch), m.start, m.end});
    return out;
}

}  // namespace pinlift::tok
