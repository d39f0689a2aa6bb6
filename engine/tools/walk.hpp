// Walking the items of a source file or module body, and recognising item kinds by their head.
#pragma once

#include <functional>
#include <vector>

#include "syntax/ast.hpp"
#include "tokens/result.hpp"

namespace pinlift::tools {

struct WalkedItem {
    size_t start = 0;  // position of the item's first token, its attributes included
    size_t end = 0;    // one past its last token
    List<syntax::Attribute> attrs;
    List<size_t> attr_positions;                              // where each attribute's `#` stands
    size_t head() const { return start + 2 * attrs.size(); }  // first token after the attributes
};

// Calls `visit` for every item of `stream` in order, after the inner attributes at its front; the
// visit may keep the item by moving it. Returns the position of the first item, or the grammar's
// error for what is not an item.
Result<size_t> walk_items(const tok::TokenStream& stream, tok::Span end_span,
                          const std::function<void(WalkedItem&)>& visit);

enum class HeadKind { Trait, Impl, Mod, Fn, Other };

// What kind of item begins at `head` (after its attributes) and ends before `end`.
HeadKind head_kind(const tok::TokenStream& stream, size_t head, size_t end);

// The braced body of an inline module or a function with a body, or null.
const tok::TokenTree* braced_body(const tok::TokenStream& stream, size_t end);

}  // namespace pinlift::tools
