// The annotated item: a trait definition or a trait impl block, its parse and its printing.
#pragma once

#include <variant>

#include "syntax/ast.hpp"
#include "syntax/parser.hpp"
#include "tokens/result.hpp"

namespace pinlift {

struct Item {
    struct Trait {
        syntax::ItemTrait item;
    };
    struct Impl {
        syntax::ItemImpl item;
    };
    std::variant<Trait, Impl> kind;

    bool is_trait() const { return std::holds_alternative<Trait>(kind); }
    bool is_impl() const { return std::holds_alternative<Impl>(kind); }
};

// Parses a trait definition or a trait impl from `input`; tokens after the item are left unread.
Result<Item> parse_item(syntax::Parser& input);

// Appends the item's tokens: its outer attributes, head and body.
void print(const Item& item, tok::TokenStream& out);

}  // namespace pinlift
