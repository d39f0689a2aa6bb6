// Lifetimes of a rewritten signature: naming the elided ones, ordering the parameters, and bounding
// `impl Trait` arguments.
#pragma once

#include <utility>

#include "syntax/ast.hpp"
#include "syntax/visit_mut.hpp"
#include "tokens/str.hpp"

namespace pinlift {

// Names every elided lifetime of a signature's inputs `'life0`, `'life1`, ... (in place) and
// records every named lifetime met there. One collector per signature: numbering starts at 0
// and passes over the names in `taken`, lifetimes the user declared already.
// It acts on receivers, reference types and generic arguments only; lifetimes used as bounds
// (`dyn Tr + 'a`), declared by `for<'a>`, or inside macro invocations are left alone, and so
// are the elided ones of a callback's `Fn(..) -> R` or `fn(..) -> R`, which belong to its own
// implicit `for<..>`.
class CollectLifetimes {
public:
    CollectLifetimes() = default;
    explicit CollectLifetimes(List<tok::Text> taken) : taken_(std::move(taken)) {}

    // Creates `'lifeN` (N = the next number whose name is not taken) at `span` and records a copy.
    syntax::Lifetime next_lifetime(tok::Span span);
    // A written lifetime: `'_` becomes the next generated one; a named one is recorded.
    void visit_lifetime(syntax::Lifetime& lifetime);
    // The lifetime slot after a `&`: filled with a generated lifetime at the `&` when empty.
    void visit_opt_lifetime(const syntax::Punct& reference_token, Opt<syntax::Lifetime>& lifetime_slot);

    // The receiver hook: the short reference forms name their slot; `self: T` walks T.
    void visit_receiver(syntax::Receiver& receiver);
    // Walks a typed argument's type with the collector's hooks.
    void visit_type(syntax::Type& ty);

    List<syntax::Lifetime> generated;  // in creation order
    List<syntax::Lifetime> named;      // in visit order, repeats included

private:
    List<tok::Text> taken_;
    size_t next_index_ = 0;
};

// The names (without the apostrophe) of every lifetime the signature writes, declares or binds,
// and of the lifetime parameters of the enclosing trait or impl: what a generated name must avoid.
List<tok::Text> lifetimes_in_scope(const syntax::Generics& outer, syntax::Signature& sig);

// The name of the future's lifetime: `pinlift`, unless the trait or impl, the signature or its
// return type (`ret`, taken out of it) declares a lifetime so named (as a parameter, or in a
// `for<..>`); then the first of `pinlift1`, `pinlift2`, ... that none declares. A `'pinlift`
// that is used without a declaration is the future's, as a bound on the method may name it.
tok::Text future_lifetime_name(const syntax::Generics& outer, syntax::Signature& sig, syntax::Type& ret);

// Orders the signature's lifetime parameters by their first use in its inputs (receiver, then
// arguments left to right), those the inputs do not use after them in their written order; type
// and const parameters keep their order after the lifetimes. The `'pinlift` bounds make every
// lifetime parameter early-bound, and the compiler matches the early-bound lifetimes of a trait
// method and of its impl by position: ordered by use, a lifetime takes the same position on both
// sides whether each names it, elides it or names it otherwise.
void order_lifetime_params(syntax::Signature& sig);

// Puts `'pinlift` first in the bounds of every `impl Trait` it reaches, wrapping one that stands
// directly behind `&`, `*const`/`*mut` or a fn pointer's `->` in parentheses first. Expressions
// (array lengths, const arguments) are not entered.
class AddLifetimeToImplTrait : public syntax::VisitMut {
public:
    explicit AddLifetimeToImplTrait(tok::Text future = "pinlift") : future_(future) {}

    void visit_expr(syntax::Expr& node) override;
    void visit_type_ptr(syntax::TypePtr& node) override;
    void visit_type_bare_fn(syntax::TypeBareFn& node) override;
    void visit_type_reference(syntax::TypeReference& node) override;
    void visit_type_impl_trait(syntax::TypeImplTrait& node) override;

private:
    tok::Text future_;  // the name of the future's lifetime
};

// Wraps `ty` in parentheses at `span` when it is itself an `impl Trait` type; else nothing.
void parenthesize_impl_trait(syntax::Type& ty, tok::Span span);

}  // namespace pinlift
