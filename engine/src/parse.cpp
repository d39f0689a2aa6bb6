// Parse of the annotated item.
#include "parse.hpp"

#include "syntax/parse.hpp"
#include "verbatim.hpp"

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

// Whether the rewriting changes the member: an `async fn`, with a body or without.
bool is_rewritten(const syntax::TraitItem& member) {
    const syntax::TraitItemFn* f = member.kind.get_if<syntax::TraitItemFn>();
    return f && f->sig.async_kw;
}
bool is_rewritten(const syntax::ImplItem& member) {
    if (const syntax::ImplItemFn* f = member.kind.get_if<syntax::ImplItemFn>()) return f->sig.async_kw.has_value();
    const tok::TokenStream* tokens = member.kind.get_if<tok::TokenStream>();
    if (!tokens || member.unread) return false;
    Result<VerbatimFn> f = syntax::parse_all(*tokens, parse_verbatim_fn);
    return f.ok() && f->signature.async_kw;
}

// A member that does not read goes where the compiler's error on it meets the same token as
// without the attribute, as far as that can be: in its place when the member after it comes
// out as written or the item ends there; otherwise after the last member that reads. Before a
// rewritten member the compiler would meet the generated attributes, and an impl's members
// after the error would be lost to its recovery.
template <class Member>
void place_unread_members(List<Member>& items) {
    size_t last_read = items.size();
    while (last_read > 0 && items[last_read - 1].unread) --last_read;
    List<Member> placed;
    List<Member> moved;
    placed.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const bool move = items[i].unread && i + 1 < last_read && is_rewritten(items[i + 1]);
        (move ? moved : placed).push_back(std::move(items[i]));
        if (i + 1 == last_read) placed.append(moved.begin(), moved.end());
    }
    items = std::move(placed);
}

Result<Item> parse_trait(syntax::Parser& input, List<syntax::Attribute> attrs) {
    PL_TRY(syntax::ItemTrait item, syntax::parse_item_trait(input));
    item.attrs = std::move(attrs);
    item.inner_attrs.clear();
    place_unread_members(item.items);
    return Item{std::move(item)};
}

Result<Item> parse_impl(syntax::Parser& input, List<syntax::Attribute> attrs) {
    PL_TRY(syntax::ItemImpl item, syntax::parse_item_impl(input));
    // Checked only once the whole block parsed, so syntax errors in it are reported first.
    if (!item.trait_) return MacroError("expected a trait impl", tok::Span::call_site());
    item.attrs = std::move(attrs);
    item.inner_attrs.clear();
    place_unread_members(item.items);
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
