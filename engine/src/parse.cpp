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

// Whether the rewriting may change the member: an `async fn`, or tokens kept with `async` among
// them (a body-less impl function).
bool may_be_rewritten(const syntax::TraitItem& member) {
    const syntax::TraitItemFn* f = member.kind.get_if<syntax::TraitItemFn>();
    return f && f->sig.async_kw;
}
bool may_be_rewritten(const syntax::ImplItem& member) {
    if (const syntax::ImplItemFn* f = member.kind.get_if<syntax::ImplItemFn>()) return f->sig.async_kw.has_value();
    const tok::TokenStream* tokens = member.kind.get_if<tok::TokenStream>();
    if (!tokens || member.unread) return false;
    for (const tok::TokenTree& t : *tokens) {
        if (t.is_ident("async")) return true;
    }
    return false;
}

// A member that does not read and ends in neither `;` nor braces is no member in any form of
// the language: one cut short while it is typed (`async fn ne`, a lone `pub`, `-> `). The
// compiler reported it when it parsed the item, before it called the attribute; written back,
// it would be reported again wherever the output cannot repeat the tokens around it. Left out,
// it changes no program that compiles: with it, the item never does.
bool is_cut_short(const tok::TokenStream& run) {
    const tok::TokenTree& last = run.back();
    return !last.is_punct(';') && !last.is_group(tok::Delimiter::Brace) && !last.is_group(tok::Delimiter::None);
}

// Members that do not read: one cut short is left out (its tokens emptied, it prints nothing).
// Another may be a member of a form the grammar does not know, and is written back for the
// compiler to read. It stays in its place when the member after it comes out as written or the
// item ends there, and otherwise goes after the last member that reads: the compiler's error
// on it then meets the token it met without the attribute, not a rewritten member's generated
// attributes, and an impl's members after it are not lost to the compiler's recovery.
template <class Member>
void place_unread(List<Member>& items) {
    size_t last_read = items.size();
    while (last_read > 0 && items[last_read - 1].unread) --last_read;
    tok::TokenStream moved;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].unread) continue;
        tok::TokenStream& tokens = items[i].kind.template get<tok::TokenStream>();
        if (!is_cut_short(tokens) && !(i + 1 < last_read && may_be_rewritten(items[i + 1]))) continue;
        if (!is_cut_short(tokens)) moved.append(tokens.begin(), tokens.end());
        tokens.clear();
    }
    if (moved.empty()) return;
    if (last_read == items.size()) {
        items.emplace_back().unread = true;
    } else {
        tok::TokenStream& after = items[last_read].kind.template get<tok::TokenStream>();
        moved.append(after.begin(), after.end());
    }
    items[last_read].kind = std::move(moved);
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

void place_unread_members(Item& item) {
    item.kind.visit([](auto& node) { place_unread(node.items); });
}

Result<Item> parse_item(syntax::Parser& input) {
    PL_TRY(List<syntax::Attribute> attrs, syntax::parse_outer_attributes(input));
    PL_TRY(Choice kind, choose_kind(input));
    if (kind == Choice::Trait) return parse_trait(input, std::move(attrs));
    return parse_impl(input, std::move(attrs));
}

}  // namespace pinlift
