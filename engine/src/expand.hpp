// The expansion: every `async fn` of a trait or impl block rewritten to return a boxed future, and
// the printing of the rewritten item.
#pragma once

#include "parse.hpp"
#include "syntax/ast.hpp"

namespace pinlift {

// Where a rewritten method stands and what travels with it: the enclosing item's parts, the
// `?Send` choice, the lints the item expects, and whether the method has a body. A small value
// of borrowed references, passed by copy; the item it points into does not change shape while
// its members are rewritten.
struct Context {
    enum class Kind { Trait, Impl };

    static Context trait(const syntax::Generics& generics, const syntax::Bounds& supertraits,
                         const List<tok::Text>& expected_lints, bool is_local) {
        return Context{Kind::Trait, &generics, &supertraits, nullptr, &expected_lints, is_local, false};
    }
    static Context impl(const syntax::Generics& generics, const List<tok::Text>& impl_trait_types,
                        const List<tok::Text>& expected_lints, bool is_local) {
        return Context{Kind::Impl, &generics, nullptr, &impl_trait_types, &expected_lints, is_local, false};
    }

    // The same context for the methods of an item whose `async fn`s with a macro attribute carry
    // the helper attribute with `args`, reached by `invoked_as` (see deferred.hpp): none when
    // `args` is empty.
    Context deferring(const tok::TokenStream& args, const tok::TokenStream& invoked_as) const {
        Context context = *this;
        context.deferral_args = &args;
        context.invoked_as = &invoked_as;
        return context;
    }

    // The same context for a method that has a body.
    Context with_body() const {
        Context context = *this;
        context.has_body = true;
        return context;
    }

    // The lifetime parameters of the trait's or impl's generics that `used` names, each once,
    // in declaration order.
    List<const syntax::LifetimeParam*> lifetimes(const List<syntax::Lifetime>& used) const;

    Kind kind;
    const syntax::Generics* generics;
    const syntax::Bounds* supertraits;        // Trait only
    const List<tok::Text>* impl_trait_types;  // Impl only: `type X = impl ...;` names
    const List<tok::Text>* expected_lints;    // what the item's `#[expect(..)]` names: `clippy::x`
    bool is_local;                            // `#[pinlift(?Send)]`: no Send or Sync bound
    bool has_body;                            // a default method, an impl method with its body
    // What the helper attribute of a method with a macro attribute carries; none when the
    // item's methods are all rewritten here.
    const tok::TokenStream* deferral_args = nullptr;
    // The path the item's attribute was written with, which the helper attribute takes; empty
    // or none: `::pinlift::__method`.
    const tok::TokenStream* invoked_as = nullptr;
};

// What `expand` throws if a rewritten fragment does not read back as Rust: a bug, reported with
// the parser's message rather than as broken output.
struct ExpansionError {
    MacroError error;
};

// Whether the `async fn`s of an item that have a macro attribute are left as written for the
// helper attribute to rewrite after it (the item's own expansion), or rewritten like any other
// (the helper's expansion, once the macro ran).
enum class Deferral { MacroAttributed, Never };

// Rewrites `item` and returns its tokens; throws only ExpansionError. The item's members are
// used up: only its tokens are left afterwards.
// `invoked_as` is the path the attribute was written with, for the helper attribute (see
// deferred.hpp); empty, the helper is reached as `::pinlift::__method`.
tok::TokenStream expand(Item& item, bool is_local, Deferral deferral = Deferral::MacroAttributed,
                        const tok::TokenStream& invoked_as = {});

// Appends the item's tokens: its outer attributes, head and body.
void print(const Item& item, tok::TokenStream& out);

// Whether the compiler the expansion is for warns by itself of an unused boxed future, as
// rustc does from 1.76 on ("futures do nothing unless you `.await` or poll them"). build.rs
// asks the compiler and says so; a build that is not told writes for such a compiler.
#ifndef PINLIFT_COMPILER_WARNS_OF_UNUSED_FUTURES
#define PINLIFT_COMPILER_WARNS_OF_UNUSED_FUTURES 1
#endif
constexpr bool kCompilerWarnsOfUnusedFutures = PINLIFT_COMPILER_WARNS_OF_UNUSED_FUTURES;

// `#[allow(...)]` for a rewritten method with a body, and for a trait method without one.
syntax::Attribute lint_suppress_with_body();
syntax::Attribute lint_suppress_without_body();

// The signature of an `async fn` (it must still carry `async`) rewritten to return
// `Pin<Box<dyn Future<Output = T> + Send + 'pinlift>>`; `has_self`: the method uses `self` or
// `Self`, so `Self` must outlive the future.
void transform_sig(Context context, syntax::Signature& sig, bool has_self);

// The where-clause of `slot`, an empty one (`where` at the call site) stored there first if none.
syntax::WhereClause& where_clause_or_default(Opt<syntax::WhereClause>& slot);

// The body of an `async fn` (read from its signature as written) moved into
// `Box::pin(async move { ... })`.
void transform_block(Context context, syntax::Signature& sig, syntax::Block& block);

// `__argI` at the pattern's location, resolved at the mixed site: the name a pattern argument
// takes in the signature and is destructured from in the body.
tok::Ident positional_arg(size_t i, const syntax::Pat& pat);

// Every `impl Trait` in `ty` becomes `_` (at the `impl`'s span).
void replace_impl_trait_with_infer(syntax::Type& ty);

// Whether `ty` names `Self::X` for an associated type X that the impl block defines as
// `impl Trait`; always false in a trait.
bool contains_associated_type_impl_trait(Context context, syntax::Type& ty);

}  // namespace pinlift
