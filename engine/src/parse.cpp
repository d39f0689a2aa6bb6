// Parse of the annotated item.
#include "parse.hpp"

#include "syntax/parse.hpp"

namespace pinlift {

namespace {

// Which grammar the item's first tokens select.
enum class Choice { Trait, Impl };

// The look-ahead over `pub`, `trait`, `impl`, looking past a leading `unsafe` on a fork so the
// real cursor still stands before it. An item beginning with `unsafe` starts a fresh list of
// expectations at the token after it.
Result<Choice> choose_kind(const syntax::Parser& input) {
    // A `$v:vis` forwarded by macro_rules stands where `pub` would: only a trait takes one.
    if (syntax::peek_visibility_group(input)) return Choice::Trait;
    syntax::Parser after_unsafe = input;
    syntax::Lookahead first(input);
    const bool is_unsafe = first.keyword("unsafe");
    if (is_unsafe) after_unsafe.bump();

    syntax::Lookahead second(after_unsafe);
    syntax::Lookahead& lookahead = is_unsafe ? second : first;
    if (lookahead.keyword("pub") || lookahead.keyword("trait")) return Choice::Trait;
    if (lookahead.keyword("impl")) return Choice::Impl;
    return lookahead.error();
}

Result<Item> parse_trait(syntax::Parser& input, List<syntax::Attribute> attrs) {
    PL_TRY(syntax::ItemTrait item, syntax::parse_item_trait(input));
    item.attrs = std::move(attrs);
    item.inner_attrs.clear();
    return Item{std::move(item)};
}

Result<Item> parse_impl(syntax::Parser& input, List<syntax::Attribute> attrs) {
    PL_TRY(syntax::ItemImpl item, syntax::parse_item_impl(input));
    // Checked only once the whole block parsed, so syntax errors in it are reported first.
    if (!item.trait_) return MacroError("expected a trait impl", tok::Span::call_site());
    item.attrs = std::move(attrs);
    item.inner_attrs.clear();
    return Item{std::move(item)};
}

}  // namespace

Result<Item> parse_item(syntax::Parser& input) {
    PL_TRY(List<syntax::Attribute> attrs, syntax::parse_outer_attributes(input));
    PL_TRY(Choice kind, choose_kind(input));
    if (kind == Choice::Trait) return parse_trait(input, std::move(attrs));
    return parse_impl(input, std::move(attrs));
}

}  // namespace pinlift
