// Detecting `self`/`Self` in signatures and bodies, renaming `self` to `__self`, finding `mut` bindings.
#include "receiver.hpp"

#include <string_view>

namespace pinlift {

namespace {

// Whether an identifier spelled `text` occurs in `tokens`, looking inside every group.
bool has_ident_in_token_stream(const tok::TokenStream& tokens, std::string_view text) {
    for (const tok::TokenTree& tree : tokens) {
        if (tree.is_group() && has_ident_in_token_stream(tree.stream, text)) return true;
        if (tree.is_ident() && tree.text == text) return true;
    }
    return false;
}

bool first_segment_is_self_type(const syntax::Path& path) {
    return !path.segments.empty() && path.segments[0].ident.text == "Self";
}

bool is_macro_rules(const syntax::Path& path) {
    return !path.leading_colon && path.segments.size() == 1 &&
           path.segments[0].ident.text == "macro_rules";
}

bool last_segment_is_select(const syntax::Path& path) {
    return !path.segments.empty() && path.segments[path.segments.size() - 1].ident.text == "select";
}

// Item macros whose bodies expand inside the method and so still refer to its `self`.
bool expands_in_place(const syntax::ItemMacro& item) {
    return is_macro_rules(item.mac.path) || last_segment_is_select(item.mac.path);
}

}  // namespace

// ---- HasSelf

// A nested item has its own `Self`, or none.
void HasSelf::visit_nested_item(syntax::NestedItem&) {}

void HasSelf::visit_receiver(syntax::Receiver&) { found = true; }

void HasSelf::visit_expr_path(syntax::ExprPath& node) {
    if (first_segment_is_self_type(node.path)) found = true;
    descend(*this, node);
}

void HasSelf::visit_type_path(syntax::TypePath& node) {
    if (first_segment_is_self_type(node.path)) found = true;
    descend(*this, node);
}

// A macro that defines a function may bind its own `Self`; the macro's path is never a use.
void HasSelf::visit_macro(syntax::Macro& node) {
    if (contains_fn(node.tokens)) return;
    if (has_self_in_token_stream(node.tokens)) found = true;
}

bool has_self_in_sig(syntax::Signature& sig) {
    HasSelf visitor;
    visitor.visit_signature(sig);
    return visitor.found;
}

bool has_self_in_block(syntax::Block& block) {
    HasSelf visitor;
    for (syntax::Stmt& stmt : block.stmts) visitor.visit_stmt(stmt);
    return visitor.found;
}

bool has_self_in_token_stream(const tok::TokenStream& tokens) {
    return has_ident_in_token_stream(tokens, "Self");
}

bool contains_fn(const tok::TokenStream& tokens) { return has_ident_in_token_stream(tokens, "fn"); }

// ---- ReplaceSelf

void ReplaceSelf::visit_nested_item(syntax::NestedItem& node) {
    syntax::ItemMacro* item = node.kind.get_if<syntax::ItemMacro>();
    if (item && expands_in_place(*item)) visit_macro(item->mac);
}

// Only a lone segment can be the value `self`; `self::m::f` names a module.
void ReplaceSelf::visit_path(syntax::Path& node) {
    if (node.segments.size() == 1) visit_ident(node.segments[0].ident);
    for (size_t i = 0; i < node.segments.size(); ++i) {
        syntax::visit_path_arguments(*this, node.segments[i]);
    }
}

void ReplaceSelf::visit_ident(tok::Ident& node) { prepend_underscore_to_self(node); }

// A macro that defines a function may have a `self` of its own, so it is left whole.
void ReplaceSelf::visit_macro(syntax::Macro& node) {
    if (contains_fn(node.tokens)) return;
    visit_token_stream(node.tokens);
}

// In place, group by group: copying each group's contents to rebuild it cost time and memory
// quadratic in the nesting depth.
bool ReplaceSelf::visit_token_stream(tok::TokenStream& tokens) {
    bool modified = false;
    for (tok::TokenTree& tree : tokens) {
        if (tree.is_group()) {
            modified |= visit_token_stream(tree.stream);
        } else if (tree.is_ident("self")) {
            tok::Ident ident = tree.as_ident();
            prepend_underscore_to_self(ident);
            tree = tok::TokenTree(ident);
            modified = true;
        }
    }
    return modified;
}

bool prepend_underscore_to_self(tok::Ident& ident) {
    if (ident.text != "self") return false;
    ident = tok::Ident{"__self", false, ident.span};
    return true;
}

// ---- HasMutPat

// The `mut` of `mut x @ sub` already marks the binding; what `sub` binds is not looked at.
void HasMutPat::visit_pat_ident(syntax::PatIdent& node) {
    if (node.mut_kw) {
        mut_token = *node.mut_kw;
        return;
    }
    descend(*this, node);
}

Opt<tok::Ident> mut_pat(syntax::Pat& pat) {
    HasMutPat visitor;
    visitor.visit_pat(pat);
    return visitor.mut_token;
}

}  // namespace pinlift
