// `self` and `Self` in a method: detecting their use, `mut` in patterns.
#pragma once

#include "syntax/ast.hpp"
#include "syntax/body.hpp"
#include "syntax/visit_mut.hpp"

namespace pinlift {

// Sets `found` at a receiver, at a type path whose first segment is `Self`, at an expression
// (kept as tokens) that uses `Self` (see has_self_in_block), or at a macro invocation (one
// without `fn` in its tokens) holding the identifier `Self`. `found` only ever goes from false
// to true.
class HasSelf : public syntax::VisitMut {
public:
    void visit_receiver(syntax::Receiver& node) override;
    void visit_expr_path(syntax::ExprPath& node) override;
    void visit_type_path(syntax::TypePath& node) override;
    void visit_expr(syntax::Expr& node) override;
    void visit_macro(syntax::Macro& node) override;

    bool found = false;
};

// Whether the signature has a receiver or uses `Self` anywhere; changes nothing.
bool has_self_in_sig(syntax::Signature& sig);
// Whether the block uses `Self` outside nested items: a path starting with `Self` other than
// the path of a struct literal or of a struct or tuple-struct pattern, or a `Self` in a macro
// invocation without `fn`. Changes nothing.
bool has_self_in_block(syntax::Block& block);
// Whether the identifier `Self` occurs in `tokens`, at any depth of groups.
bool has_self_in_token_stream(const tok::TokenStream& tokens);
// Whether the identifier `fn` occurs in `tokens`, at any depth of groups.
bool contains_fn(const tok::TokenStream& tokens);

// Records the `mut` of every identifier pattern that binds `mut`, keeping the last one met; an
// identifier pattern with `mut` is not entered further.
class HasMutPat : public syntax::VisitMut {
public:
    void visit_pat_ident(syntax::PatIdent& node) override;

    Opt<tok::Ident> mut_token;
};

// The `mut` of the last `mut` binding in the pattern (depth first, left to right), if any.
Opt<tok::Ident> mut_pat(syntax::Pat& pat);

}  // namespace pinlift
