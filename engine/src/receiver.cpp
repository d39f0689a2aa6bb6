// Detecting `self`/`Self` in signatures and bodies, finding `mut` bindings.
#include "receiver.hpp"

#include "tokens/str.hpp"

namespace pinlift {

namespace {

// Whether an identifier spelled `text` occurs in `tokens[begin..end)`, looking inside every group.
bool has_ident_in(const tok::TokenStream& tokens, size_t begin, size_t end, Str text) {
    for (size_t i = begin; i < end; ++i) {
        const tok::TokenTree& tree = tokens[i];
        if (tree.is_group() && has_ident_in(tree.stream, 0, tree.stream.size(), text)) return true;
        if (tree.is_ident() && tree.text == text) return true;
    }
    return false;
}

bool has_ident_in_token_stream(const tok::TokenStream& tokens, Str text) {
    return has_ident_in(tokens, 0, tokens.size(), text);
}

bool first_segment_is_self_type(const syntax::Path& path) {
    return !path.segments.empty() && path.segments[0].ident.text == "Self";
}

}  // namespace

// ---- HasSelf

// `Self` in a body's tokens, as the grammar would count it: not in the path of a struct literal
// or pattern, not in nested items, and in a macro's tokens only when they define no function.
class SelfInTokens : public syntax::BodyVisitor {
public:
    void visit_ident(const tok::TokenStream& tokens, size_t i, syntax::Place place) override {
        if (tokens[i].is_ident("Self") && !syntax::begins_struct_path(tokens, i, place)) found();
    }
    void visit_macro(const tok::TokenStream& tokens, size_t bang) override {
        const tok::TokenStream& inner = tokens[bang + 1].stream;
        if (!contains_fn(inner) && has_self_in_token_stream(inner)) found();
    }
    void visit_macro_definition(const tok::TokenStream& tokens, size_t start, size_t end) override {
        if (!has_ident_in(tokens, start, end, "fn") && has_ident_in(tokens, start, end, "Self")) found();
    }

private:
    void found() { done = true; }
};

void HasSelf::visit_receiver(syntax::Receiver&) { found = true; }

void HasSelf::visit_expr_path(syntax::ExprPath& node) {
    if (first_segment_is_self_type(node.path)) found = true;
    descend(*this, node);
}

void HasSelf::visit_type_path(syntax::TypePath& node) {
    if (first_segment_is_self_type(node.path)) found = true;
    descend(*this, node);
}

void HasSelf::visit_expr(syntax::Expr& node) {
    SelfInTokens walk;
    syntax::walk_expr(node.tokens, walk);
    if (walk.done) found = true;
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
    SelfInTokens walk;
    syntax::walk_stmts(block.stmts, walk);
    return walk.done;
}

bool has_self_in_token_stream(const tok::TokenStream& tokens) { return has_ident_in_token_stream(tokens, "Self"); }

bool contains_fn(const tok::TokenStream& tokens) { return has_ident_in_token_stream(tokens, "fn"); }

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
