// The annotated item: a trait definition or a trait impl block, and its parse.
#pragma once

#include "syntax/ast.hpp"
#include "syntax/parser.hpp"
#include "tokens/result.hpp"

namespace pinlift {

PINLIFT_NODE_KINDS(ItemKind, syntax::ItemTrait, syntax::ItemImpl);
struct Item {
    ItemKind kind;

    bool is_trait() const { return kind.is<syntax::ItemTrait>(); }
    bool is_impl() const { return kind.is<syntax::ItemImpl>(); }
};

// Parses a trait definition or a trait impl from `input`; tokens after the item are left unread.
// A member the grammar cannot read is kept as its tokens, marked unread.
Result<Item> parse_item(syntax::Parser& input);

// Leaves out the unread members cut short, and moves another away from before a member the
// rewriting changes, so that the compiler reports each error in them once (see parse.cpp).
void place_unread_members(Item& item);

}  // namespace pinlift
