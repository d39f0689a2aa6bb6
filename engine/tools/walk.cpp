// Walking items with the nested-item grammar, and recognising their kinds.
#include "walk.hpp"

#include <string_view>

#include "syntax/parse.hpp"
#include "syntax/parser.hpp"

namespace pinlift::tools {

namespace {

// Only the attributes are kept in parsed form. The item itself is parsed just to check it and move
// the parser past it, so callers read its tokens back from the stream between `start` and `end`.
Result<WalkedItem> walk_one(syntax::Parser& p) {
    WalkedItem item;
    item.start = p.position();
    // `#!` opens an inner attribute, which doesn't belong to the item, so the loop stops there.
    while (p.peek_punct('#') && !p.peek_punct('!', 1)) {
        item.attr_positions.push_back(p.position());
        PL_TRY(syntax::Attribute attr, syntax::parse_attribute(p));
        item.attrs.push_back(std::move(attr));
    }
    PL_CHECK(syntax::parse_nested_item(p));
    item.end = p.position();
    return item;
}

// The bound is tested before the index, so callers may probe at or past `end`.
bool is_ident_at(const tok::TokenStream& s, size_t i, size_t end, std::string_view text) {
    return i < end && s[i].is_ident(text);
}

// Skips `pub` and `pub(...)`.
size_t skip_visibility(const tok::TokenStream& s, size_t i, size_t end) {
    if (!is_ident_at(s, i, end, "pub")) return i;
    ++i;
    if (i < end && s[i].is_group(tok::Delimiter::Parenthesis)) ++i;
    return i;
}

// Skips the qualifiers a function signature may carry before `fn`.
size_t skip_fn_qualifiers(const tok::TokenStream& s, size_t i, size_t end) {
    for (;;) {
        if (is_ident_at(s, i, end, "const") || is_ident_at(s, i, end, "async") || is_ident_at(s, i, end, "unsafe") ||
            is_ident_at(s, i, end, "safe")) {
            ++i;
        } else if (is_ident_at(s, i, end, "extern")) {
            ++i;
            if (i < end && s[i].is_literal()) ++i;
        } else {
            return i;
        }
    }
}

}  // namespace

// Items are visited as they are parsed, so when a later one fails, the visits before it have
// already happened.
Result<size_t> walk_items(const tok::TokenStream& stream, tok::Span end_span,
                          const std::function<void(WalkedItem&)>& visit) {
    syntax::Parser p(stream, end_span);
    PL_CHECK(syntax::parse_inner_attributes(p));
    const size_t first = p.position();
    while (!p.eof()) {
        PL_TRY(WalkedItem item, walk_one(p));
        visit(item);
    }
    return first;
}

HeadKind head_kind(const tok::TokenStream& s, size_t head, size_t end) {
    size_t i = skip_visibility(s, head, end);
    if (is_ident_at(s, i, end, "default")) ++i;
    // `unsafe` alone decides nothing, as it may also precede a trait or function; the next token
    // settles it.
    if (is_ident_at(s, i, end, "impl") || (is_ident_at(s, i, end, "unsafe") && is_ident_at(s, i + 1, end, "impl"))) {
        return HeadKind::Impl;
    }
    if (is_ident_at(s, i, end, "unsafe")) ++i;
    if (is_ident_at(s, i, end, "auto")) ++i;
    if (is_ident_at(s, i, end, "trait")) return HeadKind::Trait;
    if (is_ident_at(s, i, end, "mod")) return HeadKind::Mod;
    // For `pub const unsafe fn f() {}` the skip passes `const` and `unsafe` to reach `fn`; `const
    // X: u8 = 1;` stops at `X` and is Other.
    if (is_ident_at(s, skip_fn_qualifiers(s, i, end), end, "fn")) return HeadKind::Fn;
    return HeadKind::Other;
}

const tok::TokenTree* braced_body(const tok::TokenStream& s, size_t end) {
    // Only the last token is tested, so a braced struct matches too; `mod a;` gives null. The zero
    // test keeps `end - 1` from wrapping.
    if (end == 0 || !s[end - 1].is_group(tok::Delimiter::Brace)) return nullptr;
    return &s[end - 1];
}

}  // namespace pinlift::tools
